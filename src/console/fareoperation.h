#pragma once
// Route entry, route setting, showing a stop and stepping: the console's fare operation, kept
// apart from its window so that it runs in tests without one.
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "sound/soundport.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <array>

namespace kz {

class Form1;
class KzError;
class MessageBoxes;
class OptionValues;
class Waits;
namespace preview { class TicketDrawer; }

class FareOperation : public QObject, public TapeGroup {
    Q_OBJECT
public:
    // The ports: sounds, announcements, message boxes, the waits and the ticket drawing.
    FareOperation(FareData &data, OptionValues &options, Form1 &panel, SoundPort &sound, TapePort &tape,
                  MessageBoxes &boxes, Waits &waits, preview::TicketDrawer &tickets, QObject *parent = nullptr);
    ~FareOperation() override;

    // Keypad (keys 0..9, 10 "系統", 11 "区間") and digit lists (digit -1 for none).
    void keyClick(int i);
    void routeListClick(int i, int digit);
    void sectionListClick(int i, int digit);
    static constexpr int kRouteDigits = 5;
    static constexpr int kSectionDigits = 3;

    // mode 1 takes the keypad displays, mode 0 the digit lists.
    void SetRoute(int mode);
    // Shows record n (1..301). Throws KzError (6 for a doubled fare out of range, 9 for n).
    void DispData(int n);
    // 0 back, 1 forward.
    void StepData(int direction);
    // The display-clear switch.
    void setDisplayClear(bool on);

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
    QString tapeGroupCaption() const { return m_tapeCaption; }

    // Console state read and written by the console window.
    qint16 KeyTarget = 0;
    QString routeDisplay;   // Label2(0)
    QString sectionDisplay; // Label2(2)
    std::array<int, kRouteDigits> routeList{-1, -1, -1, -1, -1};
    std::array<int, kSectionDigits> sectionList{-1, -1, -1};
    QString RouteSetDate;
    bool nightFare = false;    // console Check2
    bool displayClear = false; // console Check1
    qint16 companyIndex = -1;  // console Combo1

    // Enabled states of the console's controls that this logic switches.
    struct Enables {
        bool entryFrames = true; // Frame1(0), Frame1(1)
        bool stepping = false;   // Command2(0), Command2(1)
        bool displayClear = false; // Check1
        bool tapeGroup = false;  // grpM_Tape
        bool tapeButtons = false; // cmdTapeNext, cmdTapeBack, cmdTapeStop, cmdTapeSet
        bool frame6 = true;      // Frame6
    } enables;
    void setTapeGroupEnabled(bool on);

    // The ticket preview picture.
    const QImage &preview() const { return m_preview; }
    void setPreviewSize(const QSize &size);

    // Name of the record CurrentIndex + 1 (record 1 before any route).
    QString currentStopName() const;

    // Records the table holds from the last load (what stepping stays within).
    int recordsHeld() const { return m_recordsHeld; }

signals:
    void entryChanged();   // displays, list selections
    void enablesChanged();
    void previewChanged();

private:
    void showRecordReporting(int n); // DispData with its error shown in a box
    void reportStepError(const KzError &e);
    void playSound(int index, const QString &slot, bool sync);

    FareData &m_data;
    OptionValues &m_options;
    Form1 &m_panel;
    SoundPort &m_sound;
    TapePort &m_tape;
    MessageBoxes &m_boxes;
    Waits &m_waits;
    preview::TicketDrawer &m_tickets;
    QImage m_preview;
    int m_recordsHeld = 0;
    bool m_inDisplay = false;
    QString m_tapeCaption = QStringLiteral("音合使用不可");
};

} // namespace kz
