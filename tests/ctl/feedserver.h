#pragma once
// A small HTTP server of the test's own on 127.0.0.1: answers each request with the next reply of
// its script (a message, a status, garbage, or a connection closed without a word) and keeps the
// requests, so that a test sees what the client asked and what the board showed at each request.
#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>

namespace kztest {

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray headers; // extra header lines, each ended by \r\n
    bool close = false; // close the connection without an answer
    bool silent = false; // keep the connection open and never answer
};

class FeedServer : public QObject {
public:
    QList<HttpReply> script;
    HttpReply after{503, "no more", {}, false}; // once the script is done
    QList<QByteArray> requests;
    std::function<void()> onRequest; // called as a request comes, before it is answered
    // When set, requests with the same key (the client's clock, say) take the same reply: a
    // client that sends a request again at once (Qt does, once, when a connection closes) is
    // still answered as one fetch.
    std::function<qint64()> key;

    bool listen()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                s->setParent(this);
                auto *buffer = new QByteArray;
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
                    *buffer += s->readAll();
                    if (!buffer->contains("\r\n\r\n")) return;
                    const QByteArray request = *buffer;
                    buffer->clear();
                    answer(s, request); // may close the socket, and the buffer with it
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
                    delete buffer;
                    s->deleteLater();
                });
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const QString &path = QStringLiteral("/vehicle_positions.pb")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int served() const { return m_fetches; }

private:
    void answer(QTcpSocket *s, const QByteArray &request)
    {
        requests << request;
        const qint64 k = key ? key() : qint64(requests.size());
        if (m_fetches == 0 || k != m_lastKey) {
            ++m_fetches;
            m_lastKey = k;
            if (onRequest) onRequest();
        }
        const HttpReply r = m_fetches <= script.size() ? script.at(m_fetches - 1) : after;
        if (r.close) {
            s->abort();
            return;
        }
        if (r.silent) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : r.status == 304 ? " Not Modified" : " Failed") + "\r\n";
        out += "Content-Type: application/x-protobuf\r\nConnection: close\r\n";
        if (r.status != 304) out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        out += r.headers + "\r\n";
        if (r.status != 304) out += r.body;
        s->write(out);
        s->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_fetches = 0;
    qint64 m_lastKey = 0;
};

} // namespace kztest
