#pragma once
// The port between the board's service and the program: the console's procedures and what the
// board shows. The program implements it over its fare operation; tests stand in a fake.
#include <QString>
#include <QStringList>

namespace kz::bus {

class BoardControl {
public:
    virtual ~BoardControl() = default;

    // The console's buttons that the service presses.
    enum class Command { SetRoute, Forward, Back, Clear, NightFare, Backlight, TapeNext, TapeBack, TapeStop };

    // Why the command's button could not be pressed now: an error name of boardbus.h and a
    // Japanese message; an empty error when it could. `later` when the console is in the middle
    // of a display (a repaint pass): the call waits for its end instead of being refused.
    struct Refusal {
        QString error;
        QString message;
        bool later = false;
        bool refused() const { return !error.isEmpty(); }
    };
    virtual Refusal refusal(Command command) const = 0;

    // The buttons' procedures, sounds, waits and announcements included; each returns once it has
    // run. A procedure that fails tells BoardService::reportFailure before the console shows it.
    virtual void setRoute(const QString &route, int section) = 0;
    virtual void step(int direction) = 0; // 0 back, 1 forward
    virtual void setDisplayClear(bool on) = 0;
    virtual void setNightFare(bool on) = 0;
    virtual void setBacklight(int state) = 0; // 0 OFF, 1 ON1, 2 ON2
    virtual void tapeNext() = 0;
    virtual void tapeBack() = 0;
    virtual void tapeStop() = 0;
    // How late the bus runs (seconds, negative early), as a follower of the real bus tells it;
    // not a button: taken at any time, and only the LCD board shows it.
    virtual void setDelay(int seconds) = 0;

    // What the board and the console show now.
    struct State {
        QString route;        // as entered, leading zeros kept; empty before any route
        int section = 0;
        int stop = 0;         // record shown, 1-based; 0 before any route
        QString stopName;
        QStringList fares;    // the forty cells as they read, blank cells empty
        bool busy = false;    // the console takes no input (lamp test, a sound waited for, a dialog)
        int stops = 0;        // records of the route held
        bool displayClear = false;
        bool nightFare = false;
        int backlight = 0;
        bool announcements = false; // the announcement buttons can be pressed
        int delay = 0;        // seconds, as last set
    };
    virtual State state() const = 0;
};

} // namespace kz::bus
