#pragma once
// The program's object graph: the three windows and the program-wide data, built once and handed
// to each other by reference; the start in its order and the orderly end.
#include <QString>

#include <memory>

namespace kz {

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
