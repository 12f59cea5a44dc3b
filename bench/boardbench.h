#pragma once
// The board's figures: start and memory against a bare Qt window, a step to pixels, the route
// setting beyond its lamp test, the processor share while a name scrolls and while idle, and the
// fare data file's load time by its size.
#include "benchtable.h"

class QElapsedTimer;
class QWidget;

namespace kzbench {

// Runs events until the window (or any widget in it) has painted and no paint is pending, or a
// second has passed; the time since `since` at the end of the last paint.
double untilPainted(QWidget &w, const QElapsedTimer &since);
// Processor share (percent of one core) while the event loop runs for ms.
double cpuShareDuring(int ms);

// Runs `kazami --exit-when-shown` and this bench's own bare window as processes.
void addStartFigures(Table &table, const QString &kazamiExe, const QString &bareExe, int runs);
// In this process (a QApplication must exist).
void addBoardFigures(Table &table, int runs);
void addFareLoadFigures(Table &table, int runs);
void addTicketFigures(Table &table, const QString &plugin, int runs);
// The LCD board (lcdbench.cpp): a step to its pixels at two sizes, the processor between page turns.
void addLcdFigures(Table &table, int runs);

} // namespace kzbench
