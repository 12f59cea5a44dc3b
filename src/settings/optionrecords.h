#pragma once
// The records of the settings file and its byte layout. Records hold the values exactly as the file
// does (Int16 checks, options and list positions, Int32 colours 0x00BBGGRR, texts in Unicode), with
// arrays indexed by the control index they mirror; the file order is the layout's, not the index's.
#include "settings/consoleport.h"

#include <QByteArray>
#include <QString>

#include <array>

namespace kz {

class OptionValues;

struct PathInfo {
    std::array<QString, 2> Text2;               // 0 fare folder, 1 announcement folder
    bool operator==(const PathInfo &) const = default;
};

struct PanelInfo {
    qint16 Check1 = 0;
    std::array<qint32, 3> Command5{};           // label colours OFF, ON1, ON2
    qint16 Combo2 = 0;
    qint16 Check2 = 0;
    std::array<qint16, 8> Option3{};            // file order 0, 1, 7, 6, 3, 2, 4, 5
    std::array<QString, 3> txtSelectPanel;
    bool operator==(const PanelInfo &) const = default;
};

struct DegitInfo {                              // 32 bytes, no texts
    std::array<qint32, 3> Command8{};           // back, unlit, lit
    std::array<qint16, 5> Check3{};             // file order 0, 4, 1, 2, 3 (interleaved with Combo4)
    std::array<qint16, 5> Combo4{};
    bool operator==(const DegitInfo &) const = default;
};

struct ChimeiInfo {                             // 12 bytes, no texts
    std::array<qint32, 2> Command9{};
    qint16 Combo3 = -1;
    qint16 Check4 = 0;
    bool operator==(const ChimeiInfo &) const = default;
};

struct SoundInfo {
    std::array<QString, 11> txtSelectSound;     // index 2 is unused and never stored
    std::array<qint16, 4> Option2{};
    std::array<qint16, 2> Option6{};
    std::array<qint16, 2> Option7{};
    qint16 Combo1 = 0;
    bool operator==(const SoundInfo &) const = default;
};

struct SeirikenInfo {
    qint16 chkUseSeiriPrev = 0;
    QString txtSeiriPlgDir;
    std::array<qint16, 3> Option4{};            // the dialog's ticket-date mode
    QString Label10;                            // fixed ticket date "yyyy/mm/dd"
    bool operator==(const SeirikenInfo &) const = default;
};

// Records 1 to 6 of the file: every option of the options dialog.
struct OptionInfo {
    PathInfo path;
    PanelInfo panel;
    DegitInfo degit;
    ChimeiInfo chimei;
    SoundInfo sound;
    SeirikenInfo seiriken;
    bool operator==(const OptionInfo &) const = default;
};

// Panel window position in twips.
struct FormInfo {
    qint32 Left = 0;
    qint32 Top = 0;
    bool operator==(const FormInfo &) const = default;
};

// The colour chooser's seventeen custom colours (the companion's CustomColours).
using CustColors = std::array<qint32, 17>;

struct DegitCellInfo {
    qint16 Shift = 0;
    qint16 ZeroMode = 0;
    qint16 FillZero = 0;
    bool operator==(const DegitCellInfo &) const = default;
};
// Cells 1 to 40 at positions 0 to 39.
using DegitCells = std::array<DegitCellInfo, 40>;

// Everything the settings file holds, in memory.
struct SettingsRecords {
    OptionInfo option;
    CtrlDataInfo ctrl;
    FormInfo form;
    CustColors cust{};
    DegitCells cells{};
};

namespace settingslayout {

constexpr qint16 kCellCount = 40;
// Longest text the file stores; a longer one is cut at a character boundary. It stays within the
// signed range of the 16-bit count, so any reader of the count agrees on it.
constexpr int kMaxTextBytes = 32767;

// The file's bytes for the records, in the layout's order (little-endian, no gaps).
QByteArray encode(const SettingsRecords &records);

// Only records 1 to 6, the options: a file of these alone loads the options and leaves the console,
// the windows' places, the custom colours and the cells as they are.
QByteArray encodeOptions(const OptionInfo &options);

// Reads bytes over records. Each record (and each of the forty cell elements) is taken only when
// the bytes hold it whole; a record cut off by the end of the data, and everything after it, keep
// the values the records held before. The cell count is read and dropped. Returns true when the
// data held the whole layout.
bool decode(const QByteArray &bytes, SettingsRecords &records);

// True when the bytes are plainly no settings file (a text, a picture): a text of the layout holds
// a control byte, or a check box or option button of the panel's record a value none ever has.
// The layout has no signature; a file cut short is judged by what it holds.
bool isForeign(const QByteArray &bytes);

// A text as the file stores it: the 16-bit byte count, then the code-page-932 bytes.
QByteArray encodeText(const QString &text);

} // namespace settingslayout

// Records 1 to 6 from the options, and back. SetOptionInfo sets the options in the file's order,
// re-applying the backlight once the panel options are in; a list position outside its list
// raises KzError 380 and leaves the later options as they were.
OptionInfo GetOptionInfo(const OptionValues &values);
void SetOptionInfo(OptionValues &values, const OptionInfo &info, BacklightPort *backlight);

} // namespace kz
