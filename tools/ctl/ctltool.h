#pragma once
// kazami-ctl: drives a running カザミ from the command line over the session bus. Everything here
// runs without a window; tests call run() with their own board and clock.
#include <QIODevice>
#include <QStringList>

#include <functional>

namespace kz::ctl {

class Board;
class DriveTime;
class Interrupt;
struct PollTiming;

enum ExitStatus { ExitOk = 0, ExitRefused = 1, ExitUsage = 2 };

struct Ports {
    std::function<Board &()> board; // reached only by a command that needs it
    DriveTime &time;
    Interrupt &interrupt;
    const PollTiming *timing = nullptr; // follow's and record's polling; the defaults when none
};

// The command line without the program name. Text goes out as UTF-8.
int run(const QStringList &args, const Ports &ports, QIODevice &out, QIODevice &err);

} // namespace kz::ctl
