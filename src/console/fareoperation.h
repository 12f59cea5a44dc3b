#pragma once
// Route entry, route setting, showing a stop and stepping: the console's fare operation, the
// model of the board. It holds its state itself, changes it only by its commands, tells of each
// change by a signal, and reaches the board through the BoardDisplay port, so that it runs in
// tests with neither a window nor a widget.
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "sound/soundport.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <array>

namespace kz {

class BoardDisplay;
class Clock;
class KzError;
class MessageBoxes;
class OptionValues;
class Waits;
namespace preview { class TicketDrawer; }

// What the operation last gave a fare cell.
struct ShownCell {
    enum class Kind { Blank, Lit, Fare, Text };
    Kind kind = Kind::Blank;
    qint16 fare = 0;  // Kind::Fare
    QString text;     // Kind::Text
    bool operator==(const ShownCell &o) const { return kind == o.kind && fare == o.fare && text == o.text; }
};

class FareOperation : public QObject, public TapeGroup {
    Q_OBJECT
public:
    static constexpr int kCells = 40;
    static constexpr int kRouteDigits = 5;
    static constexpr int kSectionDigits = 3;

    // The ports: the board, sounds, announcements, message boxes, the waits, the clock and the
    // ticket drawing.
    FareOperation(FareData &data, const OptionValues &options, BoardDisplay &board, SoundPort &sound, TapePort &tape,
                  MessageBoxes &boxes, Waits &waits, const Clock &clock, preview::TicketDrawer &tickets,
                  QObject *parent = nullptr);
    ~FareOperation() override;

    // ---- commands ----

    // Keypad (keys 0..9, 10 "系統", 11 "区間") and digit lists (digit -1 for none).
    void keyClick(int i);
    void routeListClick(int i, int digit);
    void sectionListClick(int i, int digit);
    // mode 1 takes the keypad displays, mode 0 the digit lists ("リセット").
    void SetRoute(int mode);
    // Types route and section on the keypad and sets the route, as the console's keys and
    // "リセット" do. False, and nothing done, when either holds anything but digits.
    bool typeRoute(const QString &route, const QString &section);
    // Shows record n (1..301). Throws KzError (6 for a doubled fare out of range, 9 for n).
    void DispData(int n);
    // 0 back, 1 forward ("データ戻し", "データ送り").
    void StepData(int direction);
    void stepForward() { StepData(1); }
    void stepBack() { StepData(0); }
    // The console's switches.
    void setDisplayClear(bool on);
    void setNightFare(bool on);
    void setCompany(int index); // position in the company list, -1 none; the shown stop's ticket redrawn
    void setPreviewSize(const QSize &size);

    // The announcement group's buttons: "送り" and "戻し" step the announcements and, when the line
    // asks for it, the stop as "データ送り" and "データ戻し" do; "■" stops, "調整" adjusts the voice.
    void tapeNextClick();
    void tapeBackClick();
    void tapeStopClick();
    void tapeSetClick(QObject *owner);

    // TapeGroup
    void tapeGroupEnable(bool on) override;
    void tapeButtonsEnable(bool on) override;
    void tapeCaption(const QString &caption) override;

    // ---- state ----

    // The entry: keypad displays, the key's target (-1 route, 0 section), the lists' digits.
    QString routeDisplay() const { return m_routeDisplay; }   // Label2(0)
    QString sectionDisplay() const { return m_sectionDisplay; } // Label2(2)
    int keyTarget() const { return m_keyTarget; }
    int routeListDigit(int i) const;   // -1 none, also outside 0..4
    int sectionListDigit(int i) const; // -1 none, also outside 0..2

    // The route set: its text, its section, the record of the stop shown (1..301) and its name.
    QString route() const { return m_data.state.RouteText; }
    int section() const { return m_data.state.Section; }
    int stopRecord() const { return m_data.state.CurrentIndex + 1; }
    QString currentStopName() const; // record 1 before any route
    // What the board shows now: the route and section of the last route set whose data loaded,
    // the record last displayed (0 before any, and during the lamp test) and the name line.
    QString boardRoute() const { return m_boardRoute; }
    int boardSection() const { return m_boardSection; }
    int boardRecord() const { return m_boardRecord; }
    QString boardStopName() const { return m_boardStopName; }
    QString routeSetDate() const { return m_routeSetDate; }
    // Records the table holds from the last load (what stepping stays within).
    int recordsHeld() const { return m_recordsHeld; }
    // Cell 1..40 as last given to the board (blank outside).
    ShownCell cell(int i) const;
    // The lamp test of a route setting is under way (the board waits).
    bool lampTestRunning() const { return m_lampTest; }

    bool nightFare() const { return m_nightFare; }
    bool displayClear() const { return m_displayClear; }
    int company() const { return m_company; }

    // Enabled states of the console's controls that this logic switches.
    struct Enables {
        bool entryFrames = true;   // Frame1(0), Frame1(1)
        bool stepping = false;     // Command2(0), Command2(1)
        bool displayClear = false; // Check1
        bool tapeGroup = false;    // grpM_Tape
        bool tapeButtons = false;  // cmdTapeNext, cmdTapeBack, cmdTapeStop, cmdTapeSet
        bool frame6 = true;        // Frame6
    };
    const Enables &enables() const { return m_enables; }
    QString tapeGroupCaption() const { return m_tapeCaption; }

    // The ticket preview picture.
    const QImage &preview() const { return m_preview; }

signals:
    void entryChanged(); // displays, list selections
    void enablesChanged();
    void previewChanged();
    // A stop is on the board: its record (1..301), after its name went out.
    void stopShown(int record);
    void lampTestChanged(bool running);
    void nightFareChanged(bool on);
    void displayClearChanged(bool on);

private:
    void lampTest();
    void showFares(const FareRecord &rec);
    void showInformation(const FareRecord &rec, int n);
    void drawTicket(const FareRecord &rec, int n);
    void showRecordReporting(int n); // DispData with its error shown in a box
    void reportStepError(const KzError &e);
    void playStepSound();
    void setFare(int cell, qint16 value);
    void showStopName(const QString &name);
    void setCellText(int cell, const QString &text);
    void resetCells(bool lit);
    void setTapeGroupEnabled(bool on);
    QString todayText() const;

    FareData &m_data;
    const OptionValues &m_options;
    BoardDisplay &m_board;
    SoundPort &m_sound;
    TapePort &m_tape;
    MessageBoxes &m_boxes;
    Waits &m_waits;
    const Clock &m_clock;
    preview::TicketDrawer &m_tickets;

    int m_keyTarget = 0;
    QString m_routeDisplay;
    QString m_sectionDisplay;
    std::array<int, kRouteDigits> m_routeList{-1, -1, -1, -1, -1};
    std::array<int, kSectionDigits> m_sectionList{-1, -1, -1};
    QString m_routeSetDate;
    bool m_nightFare = false;
    bool m_displayClear = false;
    int m_company = -1;
    Enables m_enables;
    std::array<ShownCell, kCells> m_cells{};
    QImage m_preview;
    int m_recordsHeld = 0;
    QString m_boardRoute;
    int m_boardSection = 0;
    int m_boardRecord = 0;
    QString m_boardStopName;
    bool m_inDisplay = false;
    bool m_lampTest = false;
    QString m_tapeCaption = QStringLiteral("音合使用不可");
};

} // namespace kz
