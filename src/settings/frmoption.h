#pragma once
// The options dialog "オプション": six pages of option controls, a view of OptionValues. Every
// control shows its model value and writes the user's change straight back, so a change is in
// force at once and there is no cancel; only OK closes the dialog, after applying the panel's
// options (SetProp, which the applier does). The dialog describes the chosen ticket plug-in.
#include "settings/optionapplier.h"
#include "settings/optionrecords.h"

#include <QDialog>
#include <QPointer>

#include <array>

class QButtonGroup;
class QCheckBox;
class QRadioButton;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace kz {

class PreviewArea;
class Clock;
class Desktop;
class Form1;
class M_Degit;
class MessageBoxes;
class OptionValues;
namespace companion { class Dialogs; }
class PluginDescription;

namespace dlg {
class ColourButton;
template <typename Base> class CaptionButton;
} // namespace dlg

// What the dialog's load sets in the options: the list positions and the fixed date. Run once at
// start, before the defaults and the settings file; the dialog itself is built when first opened.
void loadOptionDefaults(OptionValues &values, const Clock &clock);

class frmOption : public QDialog, public PluginPage {
    Q_OBJECT
public:
    // The dialog is built with its lists filled, showing the options as they are, but not shown.
    // custColors is the custom-colour table the colour chooser works on; description is the chosen
    // plug-in's, kept outside the dialog; previewArea is the console's, whose company list a new
    // plug-in empties. The dialog belongs to its owner's window for the window manager (it stays
    // out of the task bar and above it) without being its child.
    frmOption(OptionValues &values, OptionApplier &applier, CustColors &custColors, companion::Dialogs &dialogs,
              MessageBoxes &boxes, Desktop &desktop, PluginDescription &description,
              PreviewArea *previewArea = nullptr, QWidget *owner = nullptr);
    ~frmOption() override;
    OptionValues &values() const { return m_values; }

    // Folder chooser; the empty text when cancelled. The argument is not used.
    QString GetPathString(const QString &defaultPath);
    enum class ColourGroup { Command5, Command8, Command9 };
    // Colour chooser for one colour button, starting from its colour; a chosen colour becomes the
    // button's colour. The chooser may change the custom colours.
    void GetBtnColor(ColourGroup group, int index);

    // Loads the description of a ticket plug-in into the preview page (properties, comment) and the
    // console's preview area (size, companies); false when the path is no plug-in (then nothing
    // has changed).
    bool SetPlgin(const QString &path) override;

    // Page shown, as clicking Option1(i) shows it.
    int currentPage() const;
    void showPage(int i);
    // Which frame of the sound page is in front: 1 stepping sounds, 0 announcement sounds.
    int soundFrame() const;

    // The preview page's property list and comment.
    QStringList plginProperties() const;
    QString plginComment() const;

public slots:
    // Only OK closes the dialog: Escape and the window manager's close do nothing.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    using CheckButton = dlg::CaptionButton<QCheckBox>;
    using OptionButton = dlg::CaptionButton<QRadioButton>;

    void load();
    void buildPage0(QWidget *page);
    void buildPage1(QWidget *page);
    void buildPage2(QWidget *page);
    void buildPage3(QWidget *page);
    void buildPage4(QWidget *page);
    void buildPage5(QWidget *page);
    void fitCaptions();
    void bindModel();
    void showDescription();
    void syncView();

    void onCommand3(int i);
    void onCommand10(int i);
    void onCommand6(int i);
    void onCmdSelectSound(int i);
    void onCommand1();
    void onCommand7();
    void onCommand11();
    void onCommand4();

    OptionValues &m_values;
    OptionApplier &m_applier;
    CustColors &m_custColors;
    companion::Dialogs &m_dialogs;
    MessageBoxes &m_boxes;
    Desktop &m_desktop;
    PluginDescription &m_description;
    PreviewArea *m_previewArea = nullptr;
    QPointer<QWidget> m_owner;
    bool m_syncing = false;
    bool m_captionsFitted = false;

    // Page selector and pages.
    std::array<QPushButton *, 6> m_Option1{};
    QButtonGroup *m_pageGroup = nullptr;
    QStackedWidget *m_pages = nullptr;
    std::array<QGroupBox *, 6> m_Frame1{};

    // Page 0.
    std::array<QLineEdit *, 2> m_Text2{};
    // Page 1.
    CheckButton *m_Check1 = nullptr;
    QGroupBox *m_Frame3 = nullptr;
    std::array<dlg::ColourButton *, 3> m_Command5{};
    QComboBox *m_Combo2 = nullptr;
    CheckButton *m_Check2 = nullptr;
    std::array<OptionButton *, 8> m_Option3{};
    std::array<QGroupBox *, 3> m_Frame6{};
    std::array<QLineEdit *, 3> m_txtSelectPanel{};
    // Page 2.
    std::array<dlg::ColourButton *, 3> m_Command8{};
    M_Degit *m_M_Degit1 = nullptr;
    std::array<CheckButton *, 5> m_Check3{};
    std::array<QComboBox *, 5> m_Combo4{};
    // Page 3.
    std::array<dlg::ColourButton *, 2> m_Command9{};
    QComboBox *m_Combo3 = nullptr;
    CheckButton *m_Check4 = nullptr;
    // Page 4.
    std::array<QLineEdit *, 11> m_txtSelectSound{};
    std::array<QPushButton *, 2> m_Option5{};
    QStackedWidget *m_soundFrames = nullptr;
    std::array<QGroupBox *, 2> m_Frame2{};
    std::array<OptionButton *, 4> m_Option2{};
    std::array<OptionButton *, 2> m_Option6{};
    std::array<OptionButton *, 2> m_Option7{};
    QComboBox *m_Combo1 = nullptr;
    // Page 5.
    CheckButton *m_chkUseSeiriPrev = nullptr;
    QGroupBox *m_Frame10 = nullptr;
    QGroupBox *m_Frame7 = nullptr;
    QLineEdit *m_txtSeiriPlgDir = nullptr;
    QListWidget *m_List1 = nullptr;
    QPlainTextEdit *m_txtPlginComment = nullptr;
    std::array<OptionButton *, 3> m_Option4{};
    QLabel *m_Label10 = nullptr;
};

} // namespace kz
