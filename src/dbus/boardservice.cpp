#include "dbus/boardservice.h"

#include "dbus/boardbus.h"

#include <QDBusConnectionInterface>
#include <QTimer>

namespace kz::bus {

using Command = BoardControl::Command;

BoardService::BoardService(BoardControl &control, QObject *parent)
    : QObject(parent), m_control(control), m_adaptor(new BoardAdaptor(this))
{
}

BoardService::~BoardService()
{
    // Calls still waiting their turn hear that they will not run.
    for (Queued &q : m_queue)
        q.connection.send(q.call.createErrorReply(error::kBusy, QStringLiteral("カザミが終了するため押せません。")));
    m_queue.clear();
    if (!m_registered) return;
    m_connection.unregisterObject(kPath);
    m_connection.unregisterService(kService);
}

bool BoardService::registerOn(const QDBusConnection &connection, QString *message)
{
    auto fail = [&](const QString &why) {
        if (message) *message = why;
        return false;
    };
    if (!connection.isConnected())
        return fail(QStringLiteral("セッションバスに接続できません（%1）。").arg(connection.lastError().message()));
    m_connection = connection;
    if (!m_connection.registerObject(kPath, this, QDBusConnection::ExportAdaptors))
        return fail(QStringLiteral("オブジェクト %1 を登録できません。").arg(kPath));
    // Never queued and never replaced: the board that holds the name keeps it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
        kService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_connection.unregisterObject(kPath);
        return fail(reply.isValid() ? QStringLiteral("%1 は別のカザミが使っています。").arg(kService)
                                    : QStringLiteral("%1 を登録できません（%2）。").arg(kService, reply.error().message()));
    }
    m_registered = true;
    m_sent = properties();
    return true;
}

void BoardService::press(Command command, std::function<void()> run)
{
    if (!calledFromDBus()) {
        if (!m_control.refusal(command).refused()) run();
        boardChanged();
        return;
    }
    // A call sent before the previous one was answered comes in while that one still runs (in the
    // repaint of its display): it waits its turn, in order, rather than being refused.
    if (m_queue.empty()) {
        const BoardControl::Refusal refusal = m_control.refusal(command);
        if (refusal.refused()) {
            sendErrorReply(refusal.error, refusal.message);
            return;
        }
        if (!refusal.later && m_pending.empty()) {
            // Answered once the procedure has run (the lamp test takes its three seconds), or at
            // once when it fails, before the console's message box waits for the operator.
            setDelayedReply(true);
            m_pending.push_back({connection(), message()});
            run();
            Pending done = std::move(m_pending.back());
            m_pending.pop_back();
            // The properties go out before the reply, so that a client's cache is right by then.
            boardChanged();
            if (!done.answered) done.connection.send(done.call.createReply());
            drain();
            return;
        }
    }
    setDelayedReply(true);
    m_queue.push_back({connection(), message(), command, std::move(run)});
}

void BoardService::drain()
{
    while (!m_queue.empty() && m_pending.empty()) {
        const BoardControl::Refusal refusal = m_control.refusal(m_queue.front().command);
        if (refusal.later) return; // inputTaken() comes at the display's end
        Queued call = std::move(m_queue.front());
        m_queue.pop_front();
        if (refusal.refused()) {
            call.connection.send(call.call.createErrorReply(refusal.error, refusal.message));
            continue;
        }
        m_pending.push_back({call.connection, call.call});
        call.run();
        Pending done = std::move(m_pending.back());
        m_pending.pop_back();
        boardChanged();
        if (!done.answered) done.connection.send(done.call.createReply());
    }
}

void BoardService::inputTaken()
{
    boardChanged();
    if (m_queue.empty() || m_drainScheduled) return;
    // After the handler that displayed has returned.
    m_drainScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_drainScheduled = false;
        drain();
    });
}

QVariantMap BoardService::properties() const
{
    const BoardControl::State s = m_control.state();
    return {
        {QStringLiteral("Route"), s.route},
        {QStringLiteral("Section"), s.section},
        {QStringLiteral("Stop"), s.stop},
        {QStringLiteral("StopName"), s.stopName},
        {QStringLiteral("Fares"), s.fares},
        {QStringLiteral("Busy"), s.busy},
        {QStringLiteral("StopCount"), s.stops},
        {QStringLiteral("DisplayClear"), s.displayClear},
        {QStringLiteral("NightFareOn"), s.nightFare},
        {QStringLiteral("BacklightState"), s.backlight},
        {QStringLiteral("Announcements"), s.announcements},
        {QStringLiteral("Delay"), s.delay},
    };
}

void BoardService::boardChanged()
{
    if (!m_registered) return;
    const QVariantMap now = properties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_sent.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
    m_sent = now;
    if (changed.isEmpty()) return;
    QDBusMessage signal = QDBusMessage::createSignal(kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal.setArguments({kInterface, changed, QStringList()});
    m_connection.send(signal);
}

void BoardService::reportFailure(const QString &text)
{
    // An empty list means no bus call started the procedure. An entry already answered keeps its
    // first error, as a call may have only one reply.
    if (m_pending.empty() || m_pending.back().answered) return;
    Pending &p = m_pending.back();
    p.answered = true;
    p.connection.send(p.call.createErrorReply(error::kFailed, text));
}

void BoardService::stopShown(int stop, const QString &name)
{
    boardChanged();
    emit m_adaptor->StopChanged(stop, name);
}

void BoardService::refuseArguments(const QString &text)
{
    if (calledFromDBus()) sendErrorReply(error::kInvalidArgs, text);
}

void BoardService::SetRoute(const QString &route, int section)
{
    if (!isRouteText(route))
        return refuseArguments(QStringLiteral("系統は1〜5桁の数字で指定してください（「%1」）。").arg(route.left(20)));
    if (section < 0 || section > kMaxSection)
        return refuseArguments(QStringLiteral("区間は0〜%1で指定してください（%2）。").arg(kMaxSection).arg(section));
    press(Command::SetRoute, [this, route, section] { m_control.setRoute(route, section); });
}

void BoardService::Forward() { press(Command::Forward, [this] { m_control.step(1); }); }
void BoardService::Back() { press(Command::Back, [this] { m_control.step(0); }); }
void BoardService::Clear(bool on) { press(Command::Clear, [this, on] { m_control.setDisplayClear(on); }); }
void BoardService::NightFare(bool on) { press(Command::NightFare, [this, on] { m_control.setNightFare(on); }); }

void BoardService::Backlight(int state)
{
    if (state < 0 || state > 2)
        return refuseArguments(QStringLiteral("バックライトは 0（OFF）、1（ON1）、2（ON2）で指定してください（%1）。").arg(state));
    press(Command::Backlight, [this, state] { m_control.setBacklight(state); });
}

void BoardService::TapeNext() { press(Command::TapeNext, [this] { m_control.tapeNext(); }); }
void BoardService::TapeBack() { press(Command::TapeBack, [this] { m_control.tapeBack(); }); }
void BoardService::TapeStop() { press(Command::TapeStop, [this] { m_control.tapeStop(); }); }

void BoardService::SetDelay(int seconds)
{
    // A day either way: a larger figure is a broken clock, not a delay.
    if (seconds < -86400 || seconds > 86400)
        return refuseArguments(QStringLiteral("遅れは -86400〜86400 秒で指定してください（%1）。").arg(seconds));
    // No button: taken at once, in the lamp test or a display too.
    m_control.setDelay(seconds);
    boardChanged();
}

} // namespace kz::bus
