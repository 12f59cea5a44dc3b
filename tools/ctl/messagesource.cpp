/*
 * Hands out raw message bytes one call at a time and leaves reading them as messages to the
 * caller, who reports back through accept() or refuse(). HTTP polling turns on two times: fetch()
 * notes when it asked in m_requested and sets m_due one interval later, then a max-age or failed()
 * may move m_due, and the following next() waits for it. The file and folder sources share
 * readMessageFile(), which applies the same byte limit as the HTTP body. A folder must be opened
 * before its first next(), because open() builds the sorted list that next() walks.
 */
#include "messagesource.h"

#include "interrupt.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kz::ctl {
namespace {

// The seconds of max-age in a Cache-Control value; -1 without one.
qint64 maxAgeOf(const QByteArray &cacheControl)
{
    // The first directive that decides ends the search: "public, max-age=60" skips "public" and
    // gives 60. A max-age that is not a plain non-negative number is passed over like an unknown
    // directive.
    for (QByteArray part : cacheControl.split(',')) {
        part = part.trimmed().toLower();
        if (part == "no-cache" || part == "no-store") return 0;
        if (part.startsWith("max-age=")) {
            bool ok = false;
            const qint64 v = part.mid(8).toLongLong(&ok);
            if (ok && v >= 0) return v;
        }
    }
    return -1;
}

} // namespace

// The clock and the interrupt are kept by reference, so both must outlive the source.
HttpSource::HttpSource(const QUrl &url, const PollTiming &timing, DriveTime &time, Interrupt &interrupt)
    : m_url(url), m_timing(timing), m_time(time), m_interrupt(interrupt)
{
    // A redirect to plain HTTP from HTTPS is refused.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// m_due is invalid until the first fetch, so the first call asks at once. Later calls wait for the
// due time, or only for the deadline when the request would fall on or after it: due at 75 s with
// a deadline at 60 s, the wait stops at 60 s and the result is End, with no further request.
Fetched HttpSource::next()
{
    if (m_due.isValid()) {
        if (m_deadline.isValid() && m_due >= m_deadline) {
            if (!m_time.waitUntil(m_deadline)) return {Fetched::Interrupted, {}, {}};
            return {Fetched::End, {}, {}};
        }
        if (!m_time.waitUntil(m_due)) return {Fetched::Interrupted, {}, {}};
    }
    return fetch();
}

void HttpSource::failed(qint64 retryAfterMs)
{
    // With the default timing the first failure gives 15 s × 2 = 30 s, the second 60 s, and later
    // ones stay at the 60 s cap. Capping the exponent at 20 keeps the doubled value bounded
    // however long the server stays down.
    ++m_failures;
    const double doubled = double(m_timing.intervalMs) * std::pow(2.0, std::min(m_failures, 20));
    const qint64 wait = std::min<qint64>(std::max<qint64>(qint64(doubled), retryAfterMs), m_timing.maxBackoffMs);
    // Counted from the start of the request, so time spent waiting for a timeout is part of the
    // back-off. The lower bound matters when the interval is longer than maxBackoffMs: a failure
    // must not make polling faster.
    m_due = m_requested.addMSecs(std::max<qint64>(wait, m_timing.intervalMs));
}

// fetch() leaves m_failures alone on a 2xx answer, so a server that keeps sending unreadable
// bodies backs off further each time until accept() resets the count. The call to failed() also
// replaces a due time that the bad answer's max-age had set.
void HttpSource::refuse()
{
    // What came was no message: neither its ETag nor its date tells anything about the next one.
    m_etag.clear();
    m_lastModified.clear();
    failed();
}

double HttpSource::retryIn() const
{
    // The due time may have passed already, for example after a 30 s timeout with a 30 s back-off;
    // zero is given then, not a negative wait.
    return std::max<qint64>(0, m_time.now().msecsTo(m_due)) / 1000.0;
}

Fetched HttpSource::fetch()
{
    m_requested = m_time.now();
    // A provisional due time: a 304 or a 2xx without a usable max-age keeps it, and the failure
    // paths overwrite it.
    m_due = m_requested.addMSecs(m_timing.intervalMs);
    QNetworkRequest request(m_url);
    request.setTransferTimeout(m_timing.timeoutMs);
    request.setRawHeader("Accept", "application/x-protobuf, application/octet-stream;q=0.9, */*;q=0.1");
    request.setRawHeader("User-Agent", "kazami-ctl");
    if (!m_etag.isEmpty()) request.setRawHeader("If-None-Match", m_etag);
    if (!m_lastModified.isEmpty()) request.setRawHeader("If-Modified-Since", m_lastModified);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

    const qint64 limit = realtime::Limits().bytes;
    QNetworkReply *reply = m_network.get(request);
    QByteArray body;
    bool tooLarge = false;
    QEventLoop loop;
    // Collecting the body as it arrives lets the limit stop a transfer midway. The abort makes the
    // reply finish, which ends the loop below.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > limit) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&m_interrupt, &Interrupt::raisedNow, &loop, &QEventLoop::quit);
    // A quit() sent before exec() has no effect, so both conditions are tested first; otherwise an
    // interrupt raised earlier would leave the loop waiting for the reply.
    if (!reply->isFinished() && !m_interrupt.raised()) loop.exec();
    if (!reply->isFinished()) {
        // abort() emits signals at once, and the handlers refer to locals of this function. They
        // are cut off first, so that an interrupted fetch handles no more data.
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        reply->abort();
        reply->deleteLater();
        return {Fetched::Interrupted, {}, {}};
    }
    // A reply that timed out or failed is closed already: reading it would only print Qt's warning.
    if (!tooLarge && reply->isOpen()) body += reply->readAll();
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Size is judged before status, since a reply aborted for its size may already carry a 200.
    // The second test covers bytes picked up by the last readAll().
    if (tooLarge || body.size() > limit) {
        failed();
        return {Fetched::Failed, {}, QStringLiteral("応答が大きすぎます（%1 バイトを超えています）").arg(limit)};
    }
    // The validators stay as they are, because the body they describe is still the current one.
    if (status == 304) {
        m_failures = 0;
        return {Fetched::Unchanged, {}, {}};
    }
    if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError) {
        // A missing header yields an empty value, which also drops the validator of the previous
        // body; the next request then goes out without that condition.
        m_etag = reply->rawHeader("ETag");
        m_lastModified = reply->rawHeader("Last-Modified");
        // With the default timing, max-age=60 moves the next request to 60 s after this one,
        // max-age=5 leaves it at 15 s, and max-age=3600 is cut to 300 s.
        const qint64 maxAge = maxAgeOf(reply->rawHeader("Cache-Control"));
        if (maxAge > 0)
            m_due = m_requested.addMSecs(std::max(m_timing.intervalMs, std::min(maxAge * 1000, m_timing.maxAgeMs)));
        return {Fetched::Message, body, {}};
    }
    if (status != 0) {
        bool ok = false;
        // Only the form in seconds is understood; an HTTP date fails the conversion and counts as
        // 0, leaving the plain back-off. The bound of 86400 keeps the product small, and failed()
        // still applies maxBackoffMs.
        const qint64 retryAfter = reply->rawHeader("Retry-After").trimmed().toLongLong(&ok);
        failed(ok && retryAfter > 0 ? std::min<qint64>(retryAfter, 86400) * 1000 : 0);
        const QString reason = QString::fromLatin1(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray()).left(80);
        return {Fetched::Failed, {}, QStringLiteral("サーバーが HTTP %1%2 を返しました").arg(status).arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason)};
    }
    // Status 0 means that no HTTP answer came, so the text is built from the network error.
    failed();
    QString why = reply->errorString();
    switch (reply->error()) {
    case QNetworkReply::RemoteHostClosedError: why = QStringLiteral("サーバーが何も返さずに接続を閉じました"); break;
    case QNetworkReply::ConnectionRefusedError: why = QStringLiteral("サーバーに接続できません（接続を拒否されました）"); break;
    case QNetworkReply::HostNotFoundError: why = QStringLiteral("サーバー「%1」が見つかりません").arg(m_url.host()); break;
    // Qt ends a request that exceeds its transfer timeout with OperationCanceledError, hence the
    // shared message. The aborts made above have returned before this point.
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: why = QStringLiteral("%1 秒待っても応答がありません").arg(m_timing.timeoutMs / 1000.0); break;
    case QNetworkReply::SslHandshakeFailedError: why = QStringLiteral("TLS の接続に失敗しました（%1）").arg(reply->errorString()); break;
    default: why = QStringLiteral("通信に失敗しました（%1）").arg(reply->errorString()); break;
    }
    return {Fetched::Failed, {}, why};
}

bool readMessageFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile f(path);
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("「%1」はファイルではありません").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("「%1」を開けません（%2）").arg(path, f.errorString());
        return false;
    }
    // One byte more than the limit is asked for: getting it proves the file too large without
    // reading the rest.
    const qint64 limit = realtime::Limits().bytes;
    *bytes = f.read(limit + 1);
    if (bytes->size() > limit) {
        *error = QStringLiteral("「%1」が大きすぎます（%2 バイトを超えています）").arg(path).arg(limit);
        return false;
    }
    // A failed read can look like an empty or short file, so the error state is checked before the
    // bytes are accepted.
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("「%1」を読めません（%2）").arg(path, f.errorString());
        return false;
    }
    return true;
}

Fetched FileSource::next()
{
    if (m_done) return {Fetched::End, {}, {}};
    // Set before reading, so an unreadable file gives Failed once and then End.
    m_done = true;
    Fetched f;
    QString error;
    if (!readMessageFile(m_path, &f.bytes, &error)) return {Fetched::Failed, {}, error};
    f.kind = Fetched::Message;
    f.text = m_path;
    return f;
}

FolderSource::FolderSource(const QString &folder, double speed, DriveTime &time)
    : m_folder(folder), m_speed(speed), m_time(time)
{
}

// Call it once: it appends to m_files. At most 12 digits are accepted, so the time always fits a
// qint64.
bool FolderSource::open(QString *error)
{
    static const QRegularExpression name(QStringLiteral("^([0-9]{1,12})\\.pb$"));
    const QDir dir(m_folder);
    if (!dir.exists()) {
        *error = QStringLiteral("フォルダー「%1」がありません。").arg(m_folder);
        return false;
    }
    for (const QString &f : dir.entryList(QDir::Files | QDir::Readable, QDir::NoSort)) {
        const auto m = name.match(f);
        if (m.hasMatch()) m_files.emplace_back(m.captured(1).toLongLong(), f);
    }
    // Sorting the numbers puts 9.pb before 10.pb, which sorting by name would not. Equal times,
    // such as 7.pb and 007.pb, fall back to the name.
    std::sort(m_files.begin(), m_files.end());
    if (m_files.empty()) {
        *error = QStringLiteral("フォルダー「%1」に記録（kazami-ctl record が書く <時刻>.pb）がありません。").arg(m_folder);
        return false;
    }
    return true;
}

Fetched FolderSource::next()
{
    if (m_next >= m_files.size()) return {Fetched::End, {}, {}};
    // The index moves on before the wait and the read, so a file that was interrupted or
    // unreadable is not given again.
    const auto &[when, file] = m_files[m_next++];
    if (!m_start.isValid()) {
        m_start = m_time.now();
    } else {
        // Offsets are taken from the first file, not the previous one, so delays do not add up.
        // Files 1000 and 1030 at speed 2 lie 30 × 1000 / 2 = 15000 ms apart. The cap below keeps a
        // tiny speed from producing a value that a qint64 cannot hold.
        const double ms = double(when - m_files.front().first) * 1000.0 / m_speed;
        if (!m_time.waitUntil(m_start.addMSecs(qint64(std::llround(std::min(ms, 1e15)))))) return {Fetched::Interrupted, {}, {}};
    }
    Fetched f;
    QString error;
    const QString path = QDir(m_folder).filePath(file);
    if (!readMessageFile(path, &f.bytes, &error)) return {Fetched::Failed, {}, error};
    f.kind = Fetched::Message;
    f.text = file;
    return f;
}

} // namespace kz::ctl
