/*
 * Sends requests to the board over D-Bus and turns what comes back, or fails to, into an Answer
 * with a message for the user. call() and properties() first check the connection, then hand a
 * message to send(), which waits for the reply in a nested event loop. An invalid message from
 * send() means that the interrupt ended the wait; other replies go through answerOf(). state()
 * reads through properties(), and waitForStop() joins a state() read with a StopChanged
 * subscription. The Interrupt is shared by these waits: the service watcher and send() raise it
 * when the board ends, so whichever wait is running ends too.
 */
#include "boardclient.h"

#include "dbus/boardbus.h"
#include "interrupt.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

namespace kz::ctl {
namespace {

// A route setting waits out its lamp test, a step its sound: far less than this.
constexpr int kCallTimeoutMs = 60000;

Answer notRunning()
{
    return {Answer::NotRunning,
            QStringLiteral("カザミが起動していません（セッションバスに %1 がありません）。").arg(bus::kService)};
}

// Sorts a reply by its error name. A message that is not an error counts as Ok, even an invalid
// one, so callers must filter out the empty result of send() first.
Answer answerOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ErrorMessage) return {};
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return notRunning();
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return {Answer::Refused, QStringLiteral("カザミが応答しません。")};
    if (name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return {Answer::NotRunning, QStringLiteral("セッションバスとの接続が切れました。")};
    // Tested before the prefix below, so that an argument error becomes BadArguments (a usage
    // error for the command line) whatever prefix its name has.
    if (name == bus::error::kInvalidArgs) return {Answer::BadArguments, reply.errorMessage()};
    if (name.startsWith(bus::kInterface + QLatin1String(".Error."))) return {Answer::Refused, reply.errorMessage()};
    // Something owns the name but answers with an error outside the board's own set, for example
    // an unknown method.
    return {Answer::Refused,
            QStringLiteral("%1 は カザミの運賃表示器ではないようです（%2: %3）。").arg(bus::kService, name, reply.errorMessage())};
}

// Returns true with *a untouched, or false with *a filled in, ready to be returned by the caller.
bool connected(const QDBusConnection &c, Answer *a)
{
    if (c.isConnected()) return true;
    // libdbus's reason is English and about its own means ("autolaunch", "$DISPLAY"): said here
    // from what is missing.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString why;
    // The address variable wins when it is set; the runtime directory is blamed only without it.
    // Both values are cut to 200 characters to keep the message readable.
    if (!address.isEmpty())
        why = QStringLiteral("DBUS_SESSION_BUS_ADDRESS の「%1」に届きません").arg(address.left(200));
    else if (runtime.isEmpty())
        why = QStringLiteral("DBUS_SESSION_BUS_ADDRESS も XDG_RUNTIME_DIR もありません");
    else
        why = QStringLiteral("DBUS_SESSION_BUS_ADDRESS がなく、%1/bus にも届きません").arg(runtime.left(200));
    *a = {Answer::NotRunning,
          QStringLiteral("セッションバスに接続できません（%1）。カザミを動かしているデスクトップのセッションから実行してください。").arg(why)};
    return false;
}

} // namespace

// Receives StopChanged for one wait.
class StopReceiver : public QObject {
    Q_OBJECT
public:
    int wanted = 0;
    // Remembers the match after the signal has passed, so that waitForStop() can tell why its loop
    // ended.
    bool seen = false;
signals:
    void reached();
public slots:
    // waitForStop() names this slot by the string onStopChanged(int, QString), so a changed
    // signature here must be changed there too, or the connection fails at run time.
    void onStopChanged(int stop, const QString &)
    {
        if (stop != wanted) return;
        seen = true;
        emit reached();
    }
};

Answer interrupted(const Interrupt &interrupt)
{
    if (interrupt.reason() == Interrupt::BoardGone) return {Answer::NotRunning, QStringLiteral("カザミが終了しました。")};
    return {Answer::Interrupted, QStringLiteral("中断しました。")};
}

BusBoard::BusBoard(const QDBusConnection &connection, Interrupt &interrupt)
    : m_connection(connection), m_interrupt(interrupt)
{
    // Without a bus there is nothing to watch; the calls report the missing connection themselves
    // through connected().
    if (!m_connection.isConnected()) return;
    m_watcher = std::make_unique<QDBusServiceWatcher>(bus::kService, m_connection, QDBusServiceWatcher::WatchForUnregistration);
    // The lambda uses this, which is sound because the watcher is owned by this object and its
    // connections go with it.
    QObject::connect(m_watcher.get(), &QDBusServiceWatcher::serviceUnregistered, &m_interrupt,
                     [this] { m_interrupt.raiseFor(Interrupt::BoardGone); });
}

// Defined here because unique_ptr needs the complete QDBusServiceWatcher to delete it, and the
// header only declares that class.
BusBoard::~BusBoard() = default;

// Returns the reply, error replies included, or a default-made message (type InvalidMessage) when
// the interrupt ended the wait or the board has gone.
QDBusMessage BusBoard::send(const QDBusMessage &message)
{
    // Once the interrupt is raised nothing more is sent, so a sequence of calls stops at the next
    // one.
    if (m_interrupt.raised()) return {};
    QDBusPendingCallWatcher pending(m_connection.asyncCall(message, kCallTimeoutMs));
    if (!pending.isFinished()) {
        QEventLoop loop;
        QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        QObject::connect(&m_interrupt, &Interrupt::raisedNow, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A reply that came with the interrupt is still the board's answer.
    if (!pending.isFinished()) return {};
    const QDBusMessage reply = pending.reply();
    const QString error = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
    // A board that answered before and now has no name or no object has ended (its object goes
    // first as it ends, then its name): told as its end, whichever the call met.
    if (m_answered && (error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                       error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                       error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject"))) {
        m_interrupt.raiseFor(Interrupt::BoardGone);
        return {};
    }
    // Error replies do not count. Until a call has succeeded, a missing name is left to
    // answerOf(), which says that the board is not running instead of that it ended.
    if (reply.type() == QDBusMessage::ReplyMessage) m_answered = true;
    return reply;
}

// Ok means only that the method returned without an error; values in the reply are dropped.
Answer BusBoard::call(const QString &method, const QVariantList &args)
{
    Answer a;
    if (!connected(m_connection, &a)) return a;
    QDBusMessage msg = QDBusMessage::createMethodCall(bus::kService, bus::kPath, bus::kInterface, method);
    msg.setArguments(args);
    const QDBusMessage reply = send(msg);
    if (reply.type() == QDBusMessage::InvalidMessage) return interrupted(m_interrupt);
    return answerOf(reply);
}

// Writes *out only on success.
Answer BusBoard::properties(QVariantMap *out)
{
    Answer a;
    if (!connected(m_connection, &a)) return a;
    QDBusMessage msg = QDBusMessage::createMethodCall(bus::kService, bus::kPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    msg.setArguments({bus::kInterface});
    const QDBusMessage reply = send(msg);
    if (reply.type() == QDBusMessage::InvalidMessage) return interrupted(m_interrupt);
    a = answerOf(reply);
    if (!a.ok()) return a;
    if (reply.arguments().isEmpty()) return {Answer::Refused, QStringLiteral("カザミの答えが読めません。")};
    const QVariant v = reply.arguments().first();
    QVariantMap map;
    // QtDBus hands over a nested map still marshalled as a QDBusArgument, which has to be streamed
    // out; a plain map is taken as it is.
    if (v.canConvert<QDBusArgument>()) qvariant_cast<QDBusArgument>(v) >> map;
    else map = v.toMap();
    // The values of GetAll are D-Bus variants. Unwrapping them here lets state() use toInt(),
    // toString() and the like directly.
    for (auto it = map.begin(); it != map.end(); ++it)
        if (it->canConvert<QDBusVariant>()) *it = qvariant_cast<QDBusVariant>(*it).variant();
    *out = map;
    return a;
}

Answer BusBoard::state(BoardState *out)
{
    QVariantMap p;
    const Answer a = properties(&p);
    if (!a.ok()) return a;
    // A property absent from the map gives an empty or zero value, not an error. On failure *out
    // keeps what it had.
    out->route = p.value(QStringLiteral("Route")).toString();
    out->section = p.value(QStringLiteral("Section")).toInt();
    out->stop = p.value(QStringLiteral("Stop")).toInt();
    out->stopName = p.value(QStringLiteral("StopName")).toString();
    out->fares = p.value(QStringLiteral("Fares")).toStringList();
    out->busy = p.value(QStringLiteral("Busy")).toBool();
    out->stopCount = p.value(QStringLiteral("StopCount")).toInt();
    out->displayClear = p.value(QStringLiteral("DisplayClear")).toBool();
    out->nightFare = p.value(QStringLiteral("NightFareOn")).toBool();
    out->backlight = p.value(QStringLiteral("BacklightState")).toInt();
    out->announcements = p.value(QStringLiteral("Announcements")).toBool();
    out->delay = p.value(QStringLiteral("Delay")).toInt();
    return a;
}

Answer BusBoard::waitForStop(int stop, int timeoutMs)
{
    Answer a;
    if (!connected(m_connection, &a)) return a;
    // Listening first, then looking: a stop shown in between is not missed.
    StopReceiver receiver;
    receiver.wanted = stop;
    m_connection.connect(bus::kService, bus::kPath, bus::kInterface, QStringLiteral("StopChanged"), &receiver,
                         SLOT(onStopChanged(int, QString)));
    QEventLoop loop;
    QObject::connect(&receiver, &StopReceiver::reached, &loop, &QEventLoop::quit);
    QObject::connect(&m_interrupt, &Interrupt::raisedNow, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    BoardState now;
    a = state(&now);
    if (a.ok() && now.stop != stop && !m_interrupt.raised()) {
        // Started only after the state has been read, so that call does not use up the timeout. A
        // negative timeout starts no timer.
        if (timeoutMs >= 0) timer.start(timeoutMs);
        loop.exec();
        // Checked before the interrupt: a stop that was reached counts even if the interrupt came
        // with it.
        if (receiver.seen) a = {};
        else if (m_interrupt.raised()) a = interrupted(m_interrupt);
        else a = {Answer::TimedOut, QStringLiteral("%1秒待ちましたが、停留所 %2 になりませんでした（いまは %3）。")
                                        .arg(timeoutMs / 1000.0).arg(stop).arg(now.stop)};
    } else if (a.ok() && now.stop != stop) {
        // The state was read, but the interrupt came meanwhile and the stop is not the wanted one,
        // so there is no wait to start.
        a = interrupted(m_interrupt);
    }
    // Reached on success and failure alike, since nothing returns after the subscription. The
    // arguments must match those of connect() for the subscription to be found.
    m_connection.disconnect(bus::kService, bus::kPath, bus::kInterface, QStringLiteral("StopChanged"), &receiver,
                            SLOT(onStopChanged(int, QString)));
    return a;
}

} // namespace kz::ctl

#include "boardclient.moc"
