#pragma once
// Ctrl-C as kazami-ctl handles it: the first one ends the wait in progress so that the command
// stops cleanly between two steps; a second one ends the program the usual way.
#include <QObject>

namespace kz::ctl {

class Interrupt : public QObject {
    Q_OBJECT
public:
    bool raised() const { return m_raised; }
    void raise();
    // Routes SIGINT and SIGTERM here (the program's main only).
    void installSignals();

signals:
    void raisedNow();

private:
    bool m_raised = false;
};

} // namespace kz::ctl
