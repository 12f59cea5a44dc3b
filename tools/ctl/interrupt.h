#pragma once
// What ends a waiting command at once: Ctrl-C (the first one ends the wait or the call in progress
// so that the command stops cleanly; a second one ends the program the usual way), or the end of
// カザミ seen on the bus.
#include <QObject>

namespace kz::ctl {

class Interrupt : public QObject {
    Q_OBJECT
public:
    enum Reason { None, CtrlC, BoardGone };
    bool raised() const { return m_reason != None; }
    Reason reason() const { return m_reason; }
    void raise() { raiseFor(CtrlC); }
    // The first reason is kept.
    void raiseFor(Reason why);
    // Routes SIGINT and SIGTERM here (the program's main only).
    void installSignals();

signals:
    void raisedNow();

private:
    Reason m_reason = None;
};

} // namespace kz::ctl
