#pragma once
// What the program asks of the desktop beyond its own windows, through a port so that tests see
// the request instead of a window moving or a file manager opening.
#include <QString>

class QWidget;

namespace kz {

class Desktop {
public:
    virtual ~Desktop() = default;
    // The window system moves the window with the pointer (a press on a borderless surface).
    virtual void startSystemMove(QWidget &window) = 0;
    // Opens a folder in the file manager.
    virtual void openFolder(const QString &path) = 0;
};

class QtDesktop final : public Desktop {
public:
    void startSystemMove(QWidget &window) override;
    void openFolder(const QString &path) override;
};

} // namespace kz
