#pragma once
// What the settings need of the operator console, which lives above them.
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

class ConsolePort {
public:
    virtual ~ConsolePort() = default;
    // 0 OFF, 1 ON1, 2 otherwise.
    virtual int currentBacklightState() const = 0;
    // Returns true when the console's backlight button `state` is selected (for SetProp's colour).
    virtual bool backlightSelected(int state) const = 0;
    virtual void ApplyBacklight(int state) = 0;
    virtual void GetCtrlDataInfo(CtrlDataInfo &info) = 0;
    virtual void SetCtrlDataInfo(const CtrlDataInfo &info) = 0; // may throw KzError
    // The ticket preview area: the picture's size in pixels and the company list (Combo1).
    virtual void setPreviewSize(int width, int height) = 0;
    virtual void clearCompanies() = 0;
    virtual void addCompanies(const QStringList &names) = 0;
};

} // namespace kz
