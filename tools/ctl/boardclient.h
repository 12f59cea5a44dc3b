#pragma once
// The board as kazami-ctl reaches it: method calls and properties of jp.kazami.Board1 on the
// session bus, and the wait for a stop.
#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class QDBusServiceWatcher;

namespace kz::ctl {

class Interrupt;

// What the board answered.
struct Answer {
    enum Kind {
        Ok,
        Refused,      // the board refused (its button disabled, busy) or the procedure failed
        NotRunning,   // no board on the bus, or no bus
        BadArguments, // the board found the arguments wrong
        Interrupted,  // Ctrl-C while waiting
        TimedOut,
    };
    Kind kind = Ok;
    QString message;
    bool ok() const { return kind == Ok; }
};

// The board's properties, as read at one moment.
struct BoardState {
    QString route;
    int section = 0;
    int stop = 0;
    QString stopName;
    QStringList fares;
    bool busy = false;
    int stopCount = 0;
    bool displayClear = false;
    bool nightFare = false;
    int backlight = 0;
    bool announcements = false;
    int delay = 0; // seconds
};

// What a board offers a client; the drive uses it, tests stand in a fake.
class Board {
public:
    virtual ~Board() = default;
    // A method of the interface with its arguments.
    virtual Answer call(const QString &method, const QVariantList &args = {}) = 0;
    virtual Answer state(BoardState *out) = 0;
    // Until the board shows record stop. timeoutMs < 0 waits without end; Ctrl-C ends the wait.
    virtual Answer waitForStop(int stop, int timeoutMs) = 0;
};

// The board on a bus connection (the session bus in the program).
// A call waits for its reply in an event loop that Ctrl-C and the end of カザミ end at once; the
// end of カザミ raises the interrupt (BoardGone), so that any wait of the command ends with it.
class BusBoard final : public Board {
public:
    BusBoard(const QDBusConnection &connection, Interrupt &interrupt);
    ~BusBoard() override;
    Answer call(const QString &method, const QVariantList &args = {}) override;
    Answer state(BoardState *out) override;
    Answer waitForStop(int stop, int timeoutMs) override;

    // The properties as the bus gives them (for the JSON of status).
    Answer properties(QVariantMap *out);

private:
    QDBusMessage send(const QDBusMessage &message);

    QDBusConnection m_connection;
    Interrupt &m_interrupt;
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
    bool m_answered = false; // the board has answered a call
};

// What the interrupt ended, for messages: 「中断しました」 or 「カザミが終了しました」.
Answer interrupted(const Interrupt &interrupt);

} // namespace kz::ctl
