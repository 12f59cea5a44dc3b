#pragma once
// What the settings need of the operator console, which lives above them: its state kept in the
// settings file, the backlight (whose state the console's backlight owns), and the ticket preview
// area that the plug-in description sizes and fills.
#include <QStringList>

namespace kz {

// Console state kept in the settings file (22 bytes there).
struct CtrlDataInfo {
    qint16 EntryFrame = 0;   // 1
    qint32 HScroll0 = 1;     // 2 scroll speed bar
    qint32 HScroll1 = 0;     // 3 scroll interval bar
    qint16 Check2 = 0;       // 4 night fare
    qint16 Check4 = 0;       // 5 ticket preview area open
    qint32 Left = 0;         // 6 console position, twips
    qint32 Top = 0;          // 7
};

// The console's state, read for the settings file and set from it.
class ConsoleState {
public:
    virtual ~ConsoleState() = default;
    virtual void GetCtrlDataInfo(CtrlDataInfo &info) = 0;
    virtual void SetCtrlDataInfo(const CtrlDataInfo &info) = 0; // may throw KzError
};

// The backlight: its state (0 OFF, 1 ON1, 2 ON2) and applying a state to the panel (its picture and
// the ticket-number colour), again after the panel options change.
class BacklightPort {
public:
    virtual ~BacklightPort() = default;
    virtual int backlightState() const = 0;
    virtual void ApplyBacklight(int state) = 0;
    void reapply() { ApplyBacklight(backlightState()); }
};

// The console's ticket preview area: the picture's size in pixels and the company list (Combo1).
class PreviewArea {
public:
    virtual ~PreviewArea() = default;
    virtual void setPreviewSize(int width, int height) = 0;
    virtual void clearCompanies() = 0;
    virtual void addCompanies(const QStringList &names) = 0;
};

} // namespace kz
