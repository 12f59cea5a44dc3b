#pragma once
// Where follow and record take GTFS-Realtime messages from: an operator's URL polled over HTTP(S),
// one file, or a folder of recorded messages replayed in their own time.
#include "drive.h"
#include "realtime/realtime.h"

#include <QByteArray>
#include <QDateTime>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

namespace kz::ctl {

class Interrupt;

struct Fetched {
    enum Kind {
        Message,     // new bytes (not yet read as a message)
        Unchanged,   // the server said nothing changed (304)
        Failed,      // the fetch failed: text says how; the source goes on trying
        End,         // a file or recording is over, or the deadline came
        Interrupted, // Ctrl-C or the end of カザミ came first
    };
    Kind kind = End;
    QByteArray bytes;
    QString text;
};

class MessageSource {
public:
    virtual ~MessageSource() = default;
    // Waits as the source's timing says, then fetches.
    virtual Fetched next() = 0;
    // The last bytes were no message: the next fetch backs off as after a failure.
    virtual void refuse() {}
    // The last bytes were a message: a back-off ends.
    virtual void accept() {}
    // Polled again and again (a feed that stops changing is stale), or played once.
    virtual bool live() const = 0;
    // Seconds until the next fetch, for messages after a failure.
    virtual double retryIn() const { return 0; }
};

struct PollTiming {
    qint64 intervalMs = 15000;
    qint64 maxBackoffMs = 60000; // a failing server is asked again at most this far apart
    qint64 maxAgeMs = 300000;    // the longest Cache-Control max-age waited for
    int timeoutMs = 30000;       // one request
};

// GET every interval with If-None-Match / If-Modified-Since; Cache-Control max-age (and
// Retry-After on a failure) put the next request later; failures back off, doubling, to at most
// maxBackoffMs. The body is bounded by the message's byte limit.
class HttpSource final : public MessageSource {
public:
    HttpSource(const QUrl &url, const PollTiming &timing, DriveTime &time, Interrupt &interrupt);
    Fetched next() override;
    void refuse() override;
    void accept() override { m_failures = 0; }
    bool live() const override { return true; }
    double retryIn() const override;
    // The wait for the next request ends here with End (record --for).
    void setDeadline(const QDateTime &deadline) { m_deadline = deadline; }

private:
    Fetched fetch();
    void failed(qint64 retryAfterMs = 0);

    QUrl m_url;
    PollTiming m_timing;
    DriveTime &m_time;
    Interrupt &m_interrupt;
    QNetworkAccessManager m_network;
    QByteArray m_etag;
    QByteArray m_lastModified;
    QDateTime m_requested;
    QDateTime m_due;
    QDateTime m_deadline;
    int m_failures = 0;
};

// One message file: given once.
class FileSource final : public MessageSource {
public:
    explicit FileSource(const QString &path) : m_path(path) {}
    Fetched next() override;
    bool live() const override { return false; }

private:
    QString m_path;
    bool m_done = false;
};

// A folder that record wrote: the files <feed time>.pb in the order of their times, each given
// when its time comes after the first one's, sped up `speed` times.
class FolderSource final : public MessageSource {
public:
    FolderSource(const QString &folder, double speed, DriveTime &time);
    // False with a Japanese message when the folder holds no recorded message.
    bool open(QString *error);
    Fetched next() override;
    bool live() const override { return false; }

private:
    QString m_folder;
    double m_speed;
    DriveTime &m_time;
    std::vector<std::pair<qint64, QString>> m_files; // feed time, file name
    std::size_t m_next = 0;
    QDateTime m_start;
};

// Reads a whole file of at most the message's byte limit; false with a Japanese message.
bool readMessageFile(const QString &path, QByteArray *bytes, QString *error);

} // namespace kz::ctl
