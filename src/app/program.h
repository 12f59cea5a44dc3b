#pragma once
// The program's object graph: the three windows and the program-wide data, built once and handed
// to each other by reference; the start in its order and the orderly end.
#include "board/boardsettings.h"

#include <QString>

#include <memory>
#include <optional>

class QWidget;

namespace kz {

class Boards;
class Form1;
class frmCtl;
class MessageBoxes;

class Program {
public:
    // settingsFile: the settings file to read at start and write at the end; empty for the usual one.
    explicit Program(const QString &settingsFile = QString());
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The board to show at start (the saved one when not given) and full screen on screen n
    // (-1 the board's own screen); before start().
    void chooseBoard(std::optional<BoardSettings::Style> style, std::optional<int> fullScreen);
    // The window of the board chosen (the LCD's made now when it is the one).
    QWidget &boardWindow();
    Boards &boards();

    // Runs the panel's start-up: cells, option defaults, console, placement, saved settings.
    void start();
    // The orderly end without the question (signals).
    void endWithoutAsking();

    frmCtl &console();
    Form1 &panel();
    MessageBoxes &messageBoxes();
    bool ending() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

// Routes SIGTERM, SIGINT and SIGHUP to the orderly end of the program.
void installTerminationSignals(Program &program);

} // namespace kz
