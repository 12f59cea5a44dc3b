/*
 * Turns bus calls into presses of the console's buttons and sends back exactly one answer for
 * each. A slot with a limited argument checks it first, then press() asks the control whether the
 * button is refused, runs the procedure and replies when it returns. m_pending links a running
 * call to reportFailure(), which may answer it early with an error. registerOn() has to succeed
 * before clients can reach the object by its name.
 */
#include "dbus/boardservice.h"

#include "dbus/boardbus.h"

#include <QDBusConnectionInterface>

namespace kz::bus {

using Command = BoardControl::Command;

BoardService::BoardService(BoardControl &control, QObject *parent) : QObject(parent), m_control(control) {}

BoardService::~BoardService()
{
    // Set only at the end of registerOn(), so a service that failed to get the name does not try
    // to give it up here.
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
    // The object goes up before the name is requested, so a client that sees the name appear finds
    // the object already there.
    if (!m_connection.registerObject(kPath, this,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                         QDBusConnection::ExportAllProperties))
        return fail(QStringLiteral("オブジェクト %1 を登録できません。").arg(kPath));
    // Never queued and never replaced: the board that holds the name keeps it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_connection.interface()->registerService(
        kService, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the request itself failed; a valid one with another value means the
    // name is taken. Either way the object is withdrawn again.
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        m_connection.unregisterObject(kPath);
        return fail(reply.isValid() ? QStringLiteral("%1 は別のカザミが使っています。").arg(kService)
                                    : QStringLiteral("%1 を登録できません（%2）。").arg(kService, reply.error().message()));
    }
    m_registered = true;
    return true;
}

template <typename Run> void BoardService::press(Command command, Run run)
{
    const BoardControl::Refusal refusal = m_control.refusal(command);
    if (refusal.refused()) {
        // An error reply needs a bus call to answer; for a direct C++ call the refusal just ends
        // the press.
        if (calledFromDBus()) sendErrorReply(refusal.error, refusal.message);
        return;
    }
    if (!calledFromDBus()) {
        run();
        return;
    }
    // Answered once the procedure has run (the lamp test takes its three seconds), or at once
    // when it fails, before the console's message box waits for the operator.
    setDelayedReply(true);
    // The connection and message are kept for the reply sent after run(). If another call arrives
    // while run() waits, its entry is pushed and popped within that wait, so back() is this call's
    // entry again afterwards.
    m_pending.push_back({connection(), message()});
    run();
    Pending done = std::move(m_pending.back());
    m_pending.pop_back();
    if (!done.answered) done.connection.send(done.call.createReply());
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

void BoardService::stopShown(int stop, const QString &name) { emit StopChanged(stop, name); }

void BoardService::refuseArguments(const QString &text)
{
    if (calledFromDBus()) sendErrorReply(error::kInvalidArgs, text);
}

void BoardService::SetRoute(const QString &route, int section)
{
    // Arguments are checked before the button's state, so a bad route gives InvalidArgs even while
    // the console is busy. The message quotes at most 20 characters of it.
    if (!isRouteText(route))
        return refuseArguments(QStringLiteral("系統は1〜5桁の数字で指定してください（「%1」）。").arg(route.left(20)));
    if (section < 0 || section > kMaxSection)
        return refuseArguments(QStringLiteral("区間は0〜%1で指定してください（%2）。").arg(kMaxSection).arg(section));
    // Capturing by reference is sound because press() runs the lambda before it returns.
    press(Command::SetRoute, [&] { m_control.setRoute(route, section); });
}

void BoardService::Forward() { press(Command::Forward, [&] { m_control.step(1); }); }
void BoardService::Back() { press(Command::Back, [&] { m_control.step(0); }); }
void BoardService::Clear(bool on) { press(Command::Clear, [&] { m_control.setDisplayClear(on); }); }
void BoardService::NightFare(bool on) { press(Command::NightFare, [&] { m_control.setNightFare(on); }); }

void BoardService::Backlight(int state)
{
    if (state < 0 || state > 2)
        return refuseArguments(QStringLiteral("バックライトは 0（OFF）、1（ON1）、2（ON2）で指定してください（%1）。").arg(state));
    press(Command::Backlight, [&] { m_control.setBacklight(state); });
}

void BoardService::TapeNext() { press(Command::TapeNext, [&] { m_control.tapeNext(); }); }
void BoardService::TapeBack() { press(Command::TapeBack, [&] { m_control.tapeBack(); }); }
void BoardService::TapeStop() { press(Command::TapeStop, [&] { m_control.tapeStop(); }); }

} // namespace kz::bus
