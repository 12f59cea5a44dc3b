#pragma once
// The operator console "集中操作盤": route entry, stepping, display clear, backlight, the strip's
// scroll settings and night fare, the options and version buttons, the ticket preview area. Its
// close request is the only way the program ends.
#include "settings/consoleport.h"

#include <QWidget>

#include <array>

class QButtonGroup;
class QComboBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QPushButton;
class QScrollBar;

namespace kz {

class Backlight;
class Clock;
class FareOperation;
class Form1;
class MessageBoxes;
class TapePort;
namespace companion { class Dialogs; }

// The options dialog, which the composition root builds when it is first asked for.
class OptionsDialogSource {
public:
    virtual ~OptionsDialogSource() = default;
    virtual QDialog &optionsDialog() = 0;
};

// The program's orderly end, which the console's close request starts (built in app/).
class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual bool ending() const = 0;
    virtual void orderlyEnd() = 0;
};

class frmCtl : public QWidget, public ConsoleState, public PreviewArea {
    Q_OBJECT
public:
    // optionsDialog: the dialog shown by "設定...", which stays disabled without one.
    frmCtl(FareOperation &op, Backlight &backlight, Form1 &panel, TapePort &tape, MessageBoxes &boxes,
           companion::Dialogs &dialogs, ProgramEnd &end, const Clock &clock,
           OptionsDialogSource *optionsDialog = nullptr, QWidget *parent = nullptr);
    ~frmCtl() override;

    // The console's load handler: panel title, keypad shapes, speech engine.
    void load();

    // Close request: asks, then starts the program's orderly end.
    void requestClose();
    // The console's part of the end: the keypad keys' shapes are released.
    void releaseKeypadShapes();

    void SwitchEntryFrame(int i);
    qint16 EntryFrame() const { return m_entryFrame; }
    int frontEntryFrame() const; // 1 keypad in front, 0 lists in front

    // ConsoleState
    void GetCtrlDataInfo(CtrlDataInfo &info) override;
    void SetCtrlDataInfo(const CtrlDataInfo &info) override;
    // PreviewArea
    void setPreviewSize(int width, int height) override;
    void clearCompanies() override;
    void addCompanies(const QStringList &names) override;

    // Controls, by their names, for the program and the tests.
    QPushButton *CommandButton1(int i) const { return m_keys[static_cast<size_t>(i)]; }
    QPushButton *Command1(int i) const { return m_set[static_cast<size_t>(i)]; }
    QPushButton *Command2(int i) const { return m_step[static_cast<size_t>(i)]; }
    QPushButton *Check1() const { return m_check1; }
    QPushButton *Check2() const { return m_check2; }
    QPushButton *Check4() const { return m_check4; }
    // The backlight buttons OFF, ON1, ON2 (the options dialog's Option4 is the ticket date).
    QPushButton *Option4(int i) const { return m_backlight[static_cast<size_t>(i)]; }
    QPushButton *Command4() const { return m_command4; } // "設定..."
    // "ﾊﾞｰｼﾞｮﾝ" (the options dialog's Command8 are the cell colour buttons).
    QPushButton *Command8() const { return m_command8; }
    QScrollBar *HScroll1(int i) const { return m_scroll[static_cast<size_t>(i)]; }
    QLabel *Label1(int i) const { return m_scrollLabel[static_cast<size_t>(i)]; }
    // The digit lists, made on the first call if the lists' frame has not been in front yet.
    QListWidget *List2(int i);
    QListWidget *List3(int i);
    QGroupBox *grpM_Tape() const { return m_tapeGroup; }
    QLabel *Label4() const { return m_previewCaption; }
    QLabel *picSeirikenPrev() const { return m_preview; }
    QComboBox *Combo1() const { return m_companies; }
    QMenu *MnuHide() const { return m_menu; }
    QAction *MnuHideCopy() const { return m_copy; }
    bool keypadShaped() const;

    // The version box text, with the year of its copyright line.
    static QString versionText(int year);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void buildEntryFrames();
    void buildKeypad(QFrame *keypad);
    void buildLists(QFrame *lists);
    void ensureDigitLists();
    void buildStepping();
    void buildTapeGroup();
    void buildBacklight();
    void buildScrollSettings();
    void buildButtons();
    void buildPreviewArea();
    void refreshEntry();
    void refreshEnables();
    void onScrollChanged(int index);
    void onSettings();
    void onVersion();
    void onPreviewToggle(bool on);
    void onCopyPreview();
    void showPreview();

    FareOperation &m_op;
    Backlight &m_backlightLogic;
    Form1 &m_panel;
    TapePort &m_tape;
    MessageBoxes &m_boxes;
    companion::Dialogs &m_dialogs;
    ProgramEnd &m_end;
    const Clock &m_clock;
    OptionsDialogSource *m_optionsDialog = nullptr;
    qint16 m_entryFrame = 0;

    std::array<QFrame *, 2> m_frames{};
    std::array<QPushButton *, 12> m_keys{};
    std::array<QPushButton *, 2> m_set{};
    std::array<QLabel *, 3> m_display{};
    std::array<QListWidget *, 5> m_routeLists{};
    std::array<QListWidget *, 3> m_sectionLists{};
    QFrame *m_listSeparator = nullptr;
    QPushButton *m_check1 = nullptr;
    std::array<QPushButton *, 2> m_step{};
    QGroupBox *m_tapeGroup = nullptr;
    std::array<QPushButton *, 4> m_tapeButtons{};
    std::array<QPushButton *, 3> m_backlight{};
    QFrame *m_frame6 = nullptr;
    std::array<QScrollBar *, 2> m_scroll{};
    std::array<QLabel *, 2> m_scrollLabel{};
    QPushButton *m_check2 = nullptr;
    QPushButton *m_command4 = nullptr;
    QPushButton *m_command8 = nullptr;
    QPushButton *m_check4 = nullptr;
    QLabel *m_previewCaption = nullptr;
    QLabel *m_preview = nullptr;
    QComboBox *m_companies = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_copy = nullptr;
    bool m_shaped = false;
};

} // namespace kz
