/*
 * Builds the settings dialog in code and keeps its controls in step with an OptionValues model.
 * The constructor lays out six stacked pages at positions given in twips, fills the lists,
 * connects the signals and then copies the model into the controls. After that, a user's action
 * goes through a setter into the model at once, the model's changed signal calls syncView, and
 * syncView copies the values back with signals blocked where they would echo. OK calls the applier
 * and closes the dialog. The plugin description takes its own path: SetPlgin loads it and
 * showDescription displays it.
 */
#include "settings/frmoption.h"

#include "platform/clock.h"

#include "panel/mdegit.h"
#include "platform/colour.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "companion/companion.h"
#include "preview/ticket.h"
#include "settings/consoleport.h"
#include "settings/dialogwidgets.h"
#include "settings/optionvalues.h"
#include "settings/plugindescription.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QWindow>

namespace kz {

using dlg::ColourButton;
using dlg::WrapButton;

namespace {

constexpr quint32 kDialogBack = 0xC0C0C0;
// fromBgr takes blue in the high byte, then green, then red. 0x00FFFF is therefore blue 0, green
// 255, red 255, which gives yellow; read as RGB the same number would be cyan.
constexpr quint32 kYellow = 0x00FFFF;
const QString kEllipsis = QStringLiteral("...");

// Forms the object name of one member of a numbered set, so indexed("Check3", 4) gives "Check3_4".
// fitCaptions looks widgets up by these names, so a change of the pattern must be made there too.
QString indexed(const char *name, int i)
{
    return QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i);
}

// Creates a widget and places it by hand, since no layouts are used. Position and size are twips
// relative to the parent. The extra arguments go to the constructor ahead of the parent, so W
// needs a constructor that takes the parent last. Qt's parent owns the result and deletes it.
template <typename W, typename... Args>
W *make(QWidget *parent, const QString &name, int x, int y, int w, int h, Args &&...args)
{
    auto *widget = new W(std::forward<Args>(args)..., parent);
    widget->setObjectName(name);
    widget->setGeometry(twips::toPixels(x, y, w, h));
    return widget;
}

QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, int x, int y, int w, int h)
{
    auto *label = make<QLabel>(parent, name, x, y, w, h, text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton *makeButton(QWidget *parent, const QString &name, const QString &text, int x, int y, int w, int h)
{
    auto *b = make<WrapButton>(parent, name, x, y, w, h, text);
    // Enter in a text box must not press a button: nothing here is a default button.
    b->setAutoDefault(false);
    return b;
}

ColourButton *makeColour(QWidget *parent, const QString &name, int x, int y, int w, int h)
{
    auto *b = make<ColourButton>(parent, name, x, y, w, h);
    // Push buttons inside a QDialog are auto-default unless told otherwise, so a colour button
    // needs the same switch as the buttons from makeButton.
    b->setAutoDefault(false);
    return b;
}

// Builds a file dialog filter in the Windows form: captions and patterns in turn, each ended by a
// NUL, with one more NUL closing the list. The single pair in onCommand1 becomes caption, NUL,
// "*.4SP", NUL, NUL. Parts must come in pairs, caption first. The NULs are part of the QString, so
// code that stops at the first NUL would see only the first caption.
QString nulFilter(std::initializer_list<const char16_t *> parts)
{
    QString filter;
    for (const char16_t *p : parts) filter += QString::fromUtf16(p) + QChar(0);
    return filter + QChar(0);
}

// Leaves the box alone when the text already matches. This matters while the user types: each key
// reaches the model, which calls syncView, and an unconditional setText would throw the cursor to
// the end of the line in the middle of a word.
void syncText(QLineEdit *e, const QString &v)
{
    if (e->text() == v) return;
    const QSignalBlocker block(e);
    e->setText(v);
}

// Maps the model's number to a box state: 1 is checked, 2 is greyed, and every other value is
// unchecked.
void syncCheck(QCheckBox *c, qint16 v)
{
    const Qt::CheckState s = v == 1 ? Qt::Checked : v == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
    if (c->checkState() == s) return;
    const QSignalBlocker block(c);
    // Three states are allowed only while the box is greyed. Once the value is 0 or 1 again, the
    // box goes back to two states, so Qt's own handling of a click cannot pass through grey.
    c->setTristate(s == Qt::PartiallyChecked);
    c->setCheckState(s);
}

// Can turn a button off as well as on. That works because bindModel takes these buttons out of
// Qt's automatic exclusion, which would otherwise refuse to uncheck the selected one.
void syncOption(QRadioButton *o, qint16 v)
{
    const bool on = OptionValues::isSelected(v);
    if (o->isChecked() == on) return;
    const QSignalBlocker block(o);
    o->setChecked(on);
}

// The blocker is essential here: currentIndexChanged also fires for changes made by code, and
// bindModel connects it to the model's setter. A position of -1 leaves the list with nothing
// selected.
void syncCombo(QComboBox *c, qint16 pos)
{
    if (c->currentIndex() == pos) return;
    const QSignalBlocker block(c);
    c->setCurrentIndex(pos);
}

void syncShown(QWidget *w, bool shown)
{
    w->setEnabled(shown);
    w->setVisible(shown);
}

} // namespace

// The objects passed by reference are kept as references and must outlive the dialog. previewArea
// and owner may be null; both are tested before use. owner is not given to QDialog as parent, so
// it does not delete the dialog. It is used in showEvent to tie the two windows together.
frmOption::frmOption(OptionValues &values, OptionApplier &applier, CustColors &custColors,
                     companion::Dialogs &dialogs, MessageBoxes &boxes, Desktop &desktop,
                     PluginDescription &description, PreviewArea *previewArea, QWidget *owner)
    : QDialog(nullptr), m_values(values), m_applier(applier), m_custColors(custColors), m_dialogs(dialogs),
      m_boxes(boxes), m_desktop(desktop), m_description(description), m_previewArea(previewArea), m_owner(owner)
{
    setObjectName(QStringLiteral("frmOption"));
    setWindowTitle(QStringLiteral("オプション"));
    // A fixed dialog without system menu or close box: OK is the only way out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(dlg::px(9570), dlg::px(5610));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, fromBgr(kDialogBack));
    pal.setColor(QPalette::Button, fromBgr(kDialogBack));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f = installedFont(kFontPGothic);
    f.setPointSize(9);
    setFont(f);

    // A button group is exclusive by default, so one page button stays pressed at a time. The id
    // of each button is its page index, which is what idClicked passes to showPage.
    m_pageGroup = new QButtonGroup(this);
    const std::array<QString, 6> pageCaptions = {
        QStringLiteral("運賃データと　放送用データ"), QStringLiteral("パネルと整理券番号表示"),
        QStringLiteral("デジタル部品と情報用数字"), QStringLiteral("停名の設定"), QStringLiteral("サウンド"),
        QStringLiteral("　　整理券　　　プレビュー"),
    };
    const std::array<QString, 6> pageTitles = {
        QStringLiteral("運賃データと放送用データ"), QStringLiteral("パネルと整理券番号表示"),
        QStringLiteral("デジタル部品と情報用数字"), QStringLiteral("停名の設定"),
        QStringLiteral("サウンド（鳴らさなくてもいい項目にはファイル名を入れないで下さい）"),
        QStringLiteral("整理券プレビュー"),
    };
    const std::array<int, 6> pageY = {45, 900, 1740, 2580, 3420, 4260};
    m_pages = make<QStackedWidget>(this, QStringLiteral("Frame1"), 1455, 75, 8000, 5000);
    for (int i = 0; i < 6; ++i) {
        auto *b = makeButton(this, indexed("Option1", i), pageCaptions[size_t(i)], 90, pageY[size_t(i)], 1250, 833);
        b->setCheckable(true);
        m_pageGroup->addButton(b, i);
        m_Option1[size_t(i)] = b;
        // Made without a parent; addWidget below hands it to the stacked widget, which then owns
        // it. Pages are added in index order, so the stack index, the button id and the m_Frame1
        // index are the same number.
        auto *frame = new dlg::Frame(pageTitles[size_t(i)]);
        frame->setObjectName(indexed("Frame1", i));
        m_pages->addWidget(frame);
        m_Frame1[size_t(i)] = frame;
    }
    connect(m_pageGroup, &QButtonGroup::idClicked, this, &frmOption::showPage);
    auto *ok = makeButton(this, QStringLiteral("Command4"), QStringLiteral("OK"), 7995, 5145, 1380, 375);
    connect(ok, &QPushButton::clicked, this, &frmOption::onCommand4);

    buildPage0(m_Frame1[0]);
    buildPage1(m_Frame1[1]);
    buildPage2(m_Frame1[2]);
    buildPage3(m_Frame1[3]);
    buildPage4(m_Frame1[4]);
    buildPage5(m_Frame1[5]);
    // The captions are fitted to their boxes when the dialog is first shown: the dialog is built
    // at start but may never be opened.
    showPage(0);

    // The order matters. load fills the lists before bindModel connects them, because the first
    // item added to an empty combo box selects itself and would otherwise write position 0 into
    // the model. syncView comes after both, since a position can only be selected once the list
    // holds that many entries.
    load();
    bindModel();
    syncView();
    // A description may already be loaded when the dialog is built, and its changed signal would
    // then have gone by unheard. It is shown once here, and the connection below covers later
    // changes.
    showDescription();
    connect(&m_description, &PluginDescription::changed, this, &frmOption::showDescription);
}

frmOption::~frmOption() = default;

// ---- pages

void frmOption::buildPage0(QWidget *page)
{
    makeLabel(page, indexed("Label3", 0), QStringLiteral("運賃データ(*.hy3)のあるフォルダー："), 270, 495, 2850, 300);
    makeLabel(page, indexed("Label3", 1), QStringLiteral("放送用データ(*****Tp.csv)のあるフォルダー："), 285, 1875,
              3765, 300);
    // Positions in twips for one folder row: the text box, the button that chooses a folder and
    // the button that opens it. The sizes are the same for both rows and stand in the loop.
    struct Row { int textX, textY, chooserX, chooserY, openX, openY; const char16_t *open; };
    const std::array<Row, 2> rows = {{
        {465, 795, 7140, 780, 495, 1200, u"上記運賃データの場所をエクスプローラで開く"},
        {480, 2130, 7155, 2115, 525, 2535, u"上記放送用データの場所をエクスプローラで開く"},
    }};
    for (int i = 0; i < 2; ++i) {
        const Row &r = rows[size_t(i)];
        auto *edit = make<QLineEdit>(page, indexed("Text2", i), r.textX, r.textY, 6645, 315);
        m_Text2[size_t(i)] = edit;
        // textEdited fires for the user's typing but not for setText, so text written by syncText
        // does not come back to the model. The lambda captures i by value because it runs long
        // after the loop has ended.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &t) { m_values.setText2(i, t); });
        auto *chooser = makeButton(page, indexed("Command3", i), kEllipsis, r.chooserX, r.chooserY, 735, 360);
        connect(chooser, &QPushButton::clicked, this, [this, i] { onCommand3(i); });
        auto *open = makeButton(page, indexed("Command10", i), QString::fromUtf16(r.open), r.openX, r.openY, 4425, 390);
        connect(open, &QPushButton::clicked, this, [this, i] { onCommand10(i); });
    }
}

void frmOption::buildPage1(QWidget *page)
{
    // Frame3 first, so that Check1, which sits on its top edge, stays in front and usable.
    m_Frame3 = make<dlg::Frame>(page, QStringLiteral("Frame3"), 135, 300, 3495, 3885);
    // A child of the page and not of Frame3, although it is drawn over it. syncView enables and
    // disables Frame3, and a disabled parent disables its children, so as a child this box could
    // no longer be used to switch the frame back on.
    m_Check1 = make<CheckButton>(page, QStringLiteral("Check1"), 285, 315, 2835, 210,
                                 QStringLiteral("整理券番号自動表示機能を使用"));
    // Painting its own background hides the frame's edge where it would run behind the caption.
    m_Check1->setAutoFillBackground(true);

    QWidget *f3 = m_Frame3;
    makeLabel(f3, QStringLiteral("Label15"),
              QStringLiteral("※ユーザーパネルに直接番号をデザインしている場合には上記チェックをOFFにしてください。"), 105,
              300, 3255, 570);
    makeLabel(f3, indexed("Label4", 1), QStringLiteral("整理券番号のバックライトカラー(文字色)"), 150, 990, 3150, 255);
    const std::array<const char16_t *, 3> states = {u"OFF：", u"ON1：", u"ON2："};
    const std::array<QPoint, 3> stateAt = {QPoint(255, 1260), QPoint(1245, 1275), QPoint(2310, 1275)};
    const std::array<int, 3> colourX = {165, 1215, 2250};
    for (int i = 0; i < 3; ++i) {
        makeLabel(f3, indexed("Label4", i + 2), QString::fromUtf16(states[size_t(i)]), stateAt[size_t(i)].x(),
                  stateAt[size_t(i)].y(), 480, 255);
        m_Command5[size_t(i)] = makeColour(f3, indexed("Command5", i), colourX[size_t(i)], 1455, 960, 270);
        connect(m_Command5[size_t(i)], &QPushButton::clicked, this, [this, i] { GetBtnColor(ColourGroup::Command5, i); });
    }
    makeLabel(f3, indexed("Label4", 5), QStringLiteral("整理券番号表示設定"), 105, 1845, 1965, 225);
    m_Combo2 = make<QComboBox>(f3, QStringLiteral("Combo2"), 135, 2130, 3270, 300);
    m_Check2 = make<CheckButton>(f3, QStringLiteral("Check2"), 165, 2670, 3210, 210,
                                 QStringLiteral("数字が1桁の番号は頭に0を付け足す"));

    auto *frame4 = make<dlg::Frame>(page, QStringLiteral("Frame4"), 3720, 285, 4185, 3900, QStringLiteral("本体パネル"));
    m_Option3[0] = make<OptionButton>(frame4, indexed("Option3", 0), 210, 225, 3420, 195,
                                      QStringLiteral("内蔵しているパネルを自動で割り当てる"));
    m_Option3[1] = make<OptionButton>(frame4, indexed("Option3", 1), 210, 510, 1560, 195, QStringLiteral("個別に設定する"));

    struct PictureFrame {
        const char16_t *title;
        int y, w, h;
        int builtIn, user;          // Option3 indexes
        QRect builtInAt, userAt;    // twips: x, y, w, h
        QRect textAt, chooserAt;
    };
    // The Option3 indexes follow no regular pattern: the built-in and user buttons are 7 and 6 for
    // the first picture, 3 and 2 for the second, 4 and 5 for the third. Each pair must stay as it
    // is, because the same indexes are used to read and write Option3 in the model.
    const std::array<PictureFrame, 3> frames = {{
        {u"バックライトOFF時の画像：", 840, 3915, 885, 7, 6, {225, 225, 1020, 195}, {1635, 225, 1560, 195},
         {105, 480, 3225, 285}, {3405, 465, 420, 300}},
        {u"ON1の画像：", 1815, 3915, 945, 3, 2, {240, 270, 780, 195}, {1650, 270, 1560, 195}, {105, 510, 3255, 285},
         {3420, 495, 420, 300}},
        {u"ON2の画像：", 2880, 3930, 900, 4, 5, {255, 240, 780, 195}, {1650, 225, 1875, 195}, {105, 480, 3240, 285},
         {3405, 480, 420, 300}},
    }};
    for (int k = 0; k < 3; ++k) {
        const PictureFrame &f = frames[size_t(k)];
        auto *frame = make<dlg::Frame>(frame4, indexed("Frame6", k), 150, f.y, f.w, f.h, QString::fromUtf16(f.title));
        m_Frame6[size_t(k)] = frame;
        const QRect &a = f.builtInAt, &b = f.userAt, &t = f.textAt, &c = f.chooserAt;
        // The index from the table selects both the slot and the object name. Together with the
        // two buttons made above, the three passes fill slots 0 to 7, and bindModel and syncView
        // use all eight without a null test.
        m_Option3[size_t(f.builtIn)] = make<OptionButton>(frame, indexed("Option3", f.builtIn), a.x(), a.y(), a.width(),
                                                          a.height(), QStringLiteral("内蔵"));
        m_Option3[size_t(f.user)] = make<OptionButton>(frame, indexed("Option3", f.user), b.x(), b.y(), b.width(),
                                                       b.height(), QStringLiteral("ユーザーパネル"));
        auto *edit = make<QLineEdit>(frame, indexed("txtSelectPanel", k), t.x(), t.y(), t.width(), t.height());
        m_txtSelectPanel[size_t(k)] = edit;
        connect(edit, &QLineEdit::textEdited, this, [this, k](const QString &s) { m_values.setTxtSelectPanel(k, s); });
        auto *chooser = makeButton(frame, indexed("Command6", k), kEllipsis, c.x(), c.y(), c.width(), c.height());
        connect(chooser, &QPushButton::clicked, this, [this, k] { onCommand6(k); });
    }

    // The yellow bar lies behind the first line of the note, so it is made first.
    auto *bar = make<QLabel>(page, QStringLiteral("Label12"), 420, 4305, 5040, 195);
    QPalette yellow = bar->palette();
    yellow.setColor(QPalette::Window, fromBgr(kYellow));
    bar->setPalette(yellow);
    bar->setAutoFillBackground(true);
    bar->lower();
    makeLabel(page, indexed("Label5", 1),
              QStringLiteral("※ユーザーパネルには、現在の機種に対応の画像をご使用ください。大きいパネルの場合、はみ出た部"
                             "分（右・下）が切り取られます。逆に小さいパネルの場合は左上から表示され、余白部分はグレーになり"
                             "ますのでご注意ください。"),
              270, 4320, 7470, 525);
}

void frmOption::buildPage2(QWidget *page)
{
    auto *colours = make<dlg::Frame>(page, indexed("Frame5", 0), 150, 285, 7710, 825,
                                    QStringLiteral("デジタル部品の背景色と文字色（時計つきの場合はこの部分も同色となります）"));
    struct ColourRow { const char16_t *caption; QRect label; QRect button; };
    const std::array<ColourRow, 3> rows = {{
        {u"背景色：", {75, 450, 675, 225}, {705, 390, 975, 285}},
        {u"未発光時の文字色：", {1740, 465, 1575, 225}, {3270, 375, 975, 285}},
        {u"発光時の文字色：", {4335, 465, 1380, 225}, {5700, 405, 975, 285}},
    }};
    for (int i = 0; i < 3; ++i) {
        const ColourRow &r = rows[size_t(i)];
        makeLabel(colours, indexed("Label6", i), QString::fromUtf16(r.caption), r.label.x(), r.label.y(),
                  r.label.width(), r.label.height());
        m_Command8[size_t(i)] = makeColour(colours, indexed("Command8", i), r.button.x(), r.button.y(),
                                           r.button.width(), r.button.height());
        connect(m_Command8[size_t(i)], &QPushButton::clicked, this, [this, i] { GetBtnColor(ColourGroup::Command8, i); });
    }
    makeLabel(colours, indexed("Label6", 3), QStringLiteral("プレビュー"), 6780, 165, 855, 225);
    // The preview cell is only moved, not sized, here; load sets its size afterwards. Its colours
    // come from syncView, so the three colour buttons beside it take effect on it as soon as the
    // model changes.
    m_M_Degit1 = new M_Degit(colours);
    m_M_Degit1->setObjectName(QStringLiteral("M_Degit1"));
    m_M_Degit1->move(dlg::px(6795), dlg::px(390));
    m_M_Degit1->setUserSet(false);
    m_M_Degit1->setValue(QStringLiteral("123"));

    auto *info = make<dlg::Frame>(page, indexed("Frame5", 1), 150, 1245, 7755, 3060, QStringLiteral("情報用数字の設定"));
    struct CheckRow { int index; const char16_t *caption; QRect at; };
    // The first number is the Check3 index, not the place in the table. Index 4 is listed second
    // because it sits at the right end of the first line, beside index 0.
    const std::array<CheckRow, 5> checks = {{
        {0, u"停留所の順番（区間・個数）を、　　　　　　  コマ目に表示する。", {285, 435, 5100, 285}},
        {4, u"0から数える", {5595, 450, 1245, 285}},
        {1, u"整理券番号を、  　　　　　　コマ目に表示する。", {285, 915, 4410, 285}},
        {2, u"系統番号を、  　　　　　　コマ目に表示する。", {285, 1380, 4410, 285}},
        {3, u"データの　　　  　　　　　列目の値を、  　　　　　　コマ目に表示する。", {285, 1890, 5415, 285}},
    }};
    for (const CheckRow &c : checks) {
        m_Check3[size_t(c.index)] = make<CheckButton>(info, indexed("Check3", c.index), c.at.x(), c.at.y(),
                                                      c.at.width(), c.at.height(), QString::fromUtf16(c.caption));
    }
    // Five lists serve four lines: list 3 at x 3270 and list 4 at x 1410 both belong to the fourth
    // line. List 4 picks the data column and list 3 the cell that shows it, so the left one has
    // the higher index.
    const std::array<QPoint, 5> listAt = {QPoint(2865, 405), QPoint(1695, 900), QPoint(1530, 1380), QPoint(3270, 1860),
                                          QPoint(1410, 1875)};
    for (int i = 0; i < 5; ++i)
        m_Combo4[size_t(i)] = make<QComboBox>(info, indexed("Combo4", i), listAt[size_t(i)].x(), listAt[size_t(i)].y(),
                                              825, 300);
    // The lists lie over the blanks of their captions; the captions read around them.
    auto gap = [](QWidget *button, QWidget *list) {
        // x() is relative to the parent, so the difference is only meaningful because buttons and
        // lists are all children of the same frame. For Check3_3 at 285 and Combo4_4 at 1410 the
        // gap starts 1125 twips into the button and ends 825 further on, at 1950, here already
        // converted to pixels.
        const int left = list->x() - button->x();
        return qMakePair(left, left + list->width());
    };
    m_Check3[0]->setGaps({gap(m_Check3[0], m_Combo4[0])});
    m_Check3[1]->setGaps({gap(m_Check3[1], m_Combo4[1])});
    m_Check3[2]->setGaps({gap(m_Check3[2], m_Combo4[2])});
    // Two gaps, given from left to right: the column list first, then the cell list.
    m_Check3[3]->setGaps({gap(m_Check3[3], m_Combo4[4]), gap(m_Check3[3], m_Combo4[3])});
    makeLabel(info, QStringLiteral("Label7"),
              QStringLiteral("デジタル数字の桁ずらし、ゼロ埋めの設定は各部品をダブルクリックして設定してください。また、"
                             "これら情報用数字は運賃の表示よりも優先されます。"),
              270, 2505, 6825, 390);
}

void frmOption::buildPage3(QWidget *page)
{
    makeLabel(page, indexed("Label8", 0), QStringLiteral("背景色："), 345, 405, 720, 240);
    m_Command9[0] = makeColour(page, indexed("Command9", 0), 1005, 345, 1275, 300);
    makeLabel(page, indexed("Label8", 1), QStringLiteral("文字色："), 2460, 390, 720, 240);
    m_Command9[1] = makeColour(page, indexed("Command9", 1), 3135, 330, 1275, 300);
    for (int i = 0; i < 2; ++i)
        connect(m_Command9[size_t(i)], &QPushButton::clicked, this, [this, i] { GetBtnColor(ColourGroup::Command9, i); });
    makeLabel(page, QStringLiteral("Label9"), QStringLiteral("フォントオプション："), 375, 1005, 1425, 255);
    m_Combo3 = make<QComboBox>(page, QStringLiteral("Combo3"), 1905, 960, 3765, 300);
    m_Combo3->addItems(OptionValues::fontEntries());
    // Adding items selects the first one by itself. The selection is removed again so that the
    // list shows nothing until syncView sets the model's position.
    m_Combo3->setCurrentIndex(-1);
    m_Check4 = make<CheckButton>(page, QStringLiteral("Check4"), 2025, 1395, 3600, 210,
                                 QStringLiteral("太字（表示の不具合はサポート対象外）"));
}

void frmOption::buildPage4(QWidget *page)
{
    // Makes one sound row: a text box and its chooser button, both tied to sound number i in the
    // model. The number selects the slot in m_txtSelectSound as well, so each may be used once.
    // Rows 0 and 1 stand on the page itself, 3 to 6 on the announcement frame and 7 to 10 on the
    // stepping frame.
    auto soundRow = [this](QWidget *parent, int i, QRect text, QPoint chooser) {
        auto *edit = make<QLineEdit>(parent, indexed("txtSelectSound", i), text.x(), text.y(), text.width(), text.height());
        m_txtSelectSound[size_t(i)] = edit;
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString &s) { m_values.setTxtSelectSound(i, s); });
        auto *b = makeButton(parent, indexed("cmdSelectSound", i), kEllipsis, chooser.x(), chooser.y(), 435, 330);
        connect(b, &QPushButton::clicked, this, [this, i] { onCmdSelectSound(i); });
    };
    makeLabel(page, indexed("Label1", 0), QStringLiteral("系統設定時のサウンド："), 225, 315, 1815, 270);
    soundRow(page, 0, {2070, 285, 5385, 285}, {7500, 270});
    makeLabel(page, indexed("Label1", 1), QStringLiteral("リセット時のサウンド："), 255, 720, 1815, 270);
    soundRow(page, 1, {2070, 675, 5385, 285}, {7500, 660});

    m_soundFrames = make<QStackedWidget>(page, QStringLiteral("Frame2"), 180, 1530, 7725, 2925);
    // Index 0 is the announcement frame and index 1 the stepping frame. The buttons, their group
    // ids and the stack use the same two indexes, although button 1 stands to the left of button
    // 0.
    m_Frame2[0] = new dlg::Frame(
        QStringLiteral("放送前のサウンド：※音声合成放送機能が有効でない場合は以下の設定は意味を持ちません。"));
    m_Frame2[1] = new dlg::Frame(QStringLiteral("送り・戻し時のサウンド"));
    auto *frameGroup = new QButtonGroup(this);
    const std::array<const char16_t *, 2> frameButtons = {u"放送前のサウンド...", u"送り・戻し時のサウンド..."};
    const std::array<int, 2> frameButtonX = {2865, 210};
    for (int i = 0; i < 2; ++i) {
        m_Frame2[size_t(i)]->setObjectName(indexed("Frame2", i));
        m_soundFrames->addWidget(m_Frame2[size_t(i)]);
        auto *b = makeButton(page, indexed("Option5", i), QString::fromUtf16(frameButtons[size_t(i)]),
                             frameButtonX[size_t(i)], 1080, 2655, 375);
        b->setCheckable(true);
        frameGroup->addButton(b, i);
        m_Option5[size_t(i)] = b;
    }
    connect(frameGroup, &QButtonGroup::idClicked, this, [this](int i) {
        m_soundFrames->setCurrentIndex(i);
        m_Option5[size_t(i)]->setChecked(true);
    });
    // idClicked comes from a user's click and not from setChecked, so the starting state needs
    // both calls: one presses the button, the other brings its frame to the front.
    m_Option5[1]->setChecked(true);
    m_soundFrames->setCurrentIndex(1);
    makeLabel(page, indexed("Label1", 7),
              QStringLiteral("「放送前のサウンド」再生時は、停名のスクロールが停止することがありますので、あらかじめご了"
                             "承ください。"),
              255, 4500, 6240, 450);

    // Stepping sounds.
    QWidget *step = m_Frame2[1];
    auto *frame8 = make<dlg::Frame>(step, QStringLiteral("Frame8"), 165, 225, 7380, 660, QStringLiteral("再生方法"));
    m_Option6[0] = make<OptionButton>(frame8, indexed("Option6", 0), 180, 210, 3690, 405,
                                      QStringLiteral("同期再生(サウンドが完全に再生された後で運賃切り替え)"));
    m_Option6[1] = make<OptionButton>(frame8, indexed("Option6", 1), 4065, 210, 3120, 390,
                                      QStringLiteral("非同期再生(サウンドを再生しながら運賃切り替え)"));
    m_Option2[0] = make<OptionButton>(step, indexed("Option2", 0), 165, 1020, 2520, 210,
                                      QStringLiteral("常に右記のサウンドを鳴らす"));
    soundRow(step, 7, {2625, 945, 4575, 285}, {7230, 930});
    m_Option2[1] = make<OptionButton>(
        step, indexed("Option2", 1), 165, 1275, 7335, 450,
        QStringLiteral("運賃データ(*.hy3)の特定の列のデータから判断して、以下の指定したサウンドを鳴らす（指定した列のデ"
                       "ータの内容が1～3以外の場合はサウンドは鳴りません）"));
    // One caption with room for the column list on its second and third lines.
    auto *columnCaption = makeLabel(step, indexed("Label1", 2), QStringLiteral("運賃データの\n\n　　　　　列目\nのデータが、"),
                                    165, 1800, 1320, 975);
    // Records the name of the list that lies over this label. The label runs from y 1800 to 2775
    // and Combo1 from 2115 to 2415, so the list sits wholly inside it, on the line left open in
    // the caption. The name must match the object name given to Combo1 below.
    columnCaption->setProperty("kzCoveredBy", QStringList{QStringLiteral("Combo1")});
    m_Combo1 = make<QComboBox>(step, QStringLiteral("Combo1"), 240, 2115, 840, 300);
    const std::array<const char16_t *, 3> cases = {u"「1」の場合", u"「2」の場合", u"「3」の場合"};
    const std::array<QRect, 3> stepLabels = {QRect(1605, 1815, 870, 270), QRect(1605, 2190, 855, 270),
                                             QRect(1605, 2550, 885, 270)};
    const std::array<QRect, 3> stepTexts = {QRect(2505, 1770, 4635, 285), QRect(2505, 2145, 4635, 285),
                                            QRect(2520, 2520, 4620, 285)};
    const std::array<QPoint, 3> stepChoosers = {QPoint(7185, 1755), QPoint(7185, 2145), QPoint(7185, 2520)};
    for (int k = 0; k < 3; ++k) {
        const QRect &l = stepLabels[size_t(k)];
        makeLabel(step, indexed("Label1", 3 + k), QString::fromUtf16(cases[size_t(k)]), l.x(), l.y(), l.width(),
                  l.height());
        // Data values 1, 2 and 3 use sounds 8, 9 and 10; sound 7, made above, is the one for the
        // "always" choice.
        soundRow(step, 8 + k, stepTexts[size_t(k)], stepChoosers[size_t(k)]);
    }

    // Announcement sounds.
    QWidget *tape = m_Frame2[0];
    auto *frame9 = make<dlg::Frame>(tape, QStringLiteral("Frame9"), 255, 240, 7290, 720, QStringLiteral("再生方法"));
    m_Option7[0] = make<OptionButton>(frame9, indexed("Option7", 0), 195, 225, 3600, 405,
                                      QStringLiteral("同期再生(サウンドが完全に再生された後で放送開始)"));
    m_Option7[1] = make<OptionButton>(frame9, indexed("Option7", 1), 4005, 225, 3135, 420,
                                      QStringLiteral("非同期再生(サウンドを再生しながら放送開始)"));
    m_Option2[2] = make<OptionButton>(tape, indexed("Option2", 2), 120, 1095, 2520, 210,
                                      QStringLiteral("常に右記のサウンドを鳴らす"));
    soundRow(tape, 3, {2580, 1020, 4575, 285}, {7185, 1005});
    m_Option2[3] = make<OptionButton>(
        tape, indexed("Option2", 3), 120, 1395, 7410, 375,
        QStringLiteral("放送データ(*.Tp.csv)内のフラグから判断して、以下の指定したサウンドを鳴らす（フラグの内容が1～3以"
                       "外の場合はサウンドは鳴りません）"));
    const std::array<QRect, 3> tapeLabels = {QRect(105, 1905, 915, 270), QRect(105, 2235, 855, 270),
                                             QRect(105, 2565, 885, 270)};
    const std::array<QRect, 3> tapeTexts = {QRect(1005, 1845, 6135, 285), QRect(1005, 2175, 6135, 285),
                                            QRect(1005, 2520, 6135, 285)};
    const std::array<QPoint, 3> tapeChoosers = {QPoint(7185, 1800), QPoint(7185, 2145), QPoint(7185, 2490)};
    for (int k = 0; k < 3; ++k) {
        const QRect &l = tapeLabels[size_t(k)];
        makeLabel(tape, indexed("Label1", 9 + k), QString::fromUtf16(cases[size_t(k)]), l.x(), l.y(), l.width(),
                  l.height());
        // The same scheme for announcements: flags 1, 2 and 3 use sounds 4, 5 and 6, and sound 3
        // is the "always" one.
        soundRow(tape, 4 + k, tapeTexts[size_t(k)], tapeChoosers[size_t(k)]);
    }
}

void frmOption::buildPage5(QWidget *page)
{
    m_chkUseSeiriPrev = make<CheckButton>(page, QStringLiteral("chkUseSeiriPrev"), 330, 225, 3210, 285,
                                          QStringLiteral("整理券プレビュー機能を使用する"));

    m_Frame10 = make<dlg::Frame>(page, QStringLiteral("Frame10"), 150, 540, 7740, 2640,
                                QStringLiteral("整理券プラグイン設定"));
    makeLabel(m_Frame10, QStringLiteral("Label2"),
              QStringLiteral("整理券プラグイン（整理券プレビューを使用しない場合は、何も入れないでください）："), 210, 270,
              6345, 210);
    m_txtSeiriPlgDir = make<QLineEdit>(m_Frame10, QStringLiteral("txtSeiriPlgDir"), 225, 465, 6225, 300);
    connect(m_txtSeiriPlgDir, &QLineEdit::textEdited, this, [this](const QString &s) { m_values.setTxtSeiriPlgDir(s); });
    auto *choose = makeButton(m_Frame10, QStringLiteral("Command1"), kEllipsis, 6465, 465, 525, 300);
    connect(choose, &QPushButton::clicked, this, &frmOption::onCommand1);
    // The clear button's cross.
    auto *clear = makeButton(m_Frame10, QStringLiteral("Command11"), QStringLiteral("×"), 7035, 465, 525, 300);
    clear->setToolTip(QStringLiteral("クリア"));
    connect(clear, &QPushButton::clicked, this, &frmOption::onCommand11);
    makeLabel(m_Frame10, QStringLiteral("Label11"), QStringLiteral("上記プラグインのプロパティ："), 195, 810, 2730, 210);
    m_List1 = make<QListWidget>(m_Frame10, QStringLiteral("List1"), 90, 1020, 4515, 1500);
    makeLabel(m_Frame10, QStringLiteral("Label13"), QStringLiteral("上記プラグインの特記事項："), 4665, 810, 2820, 210);
    m_txtPlginComment = make<QPlainTextEdit>(m_Frame10, QStringLiteral("txtPlginComment"), 4665, 1005, 2955, 1515);
    m_txtPlginComment->setReadOnly(true);
    m_txtPlginComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette grey = m_txtPlginComment->palette();
    // A text editor paints its background with the Base role, so changing Window, as the dialog
    // does, would leave this box white.
    grey.setColor(QPalette::Base, fromBgr(kDialogBack));
    m_txtPlginComment->setPalette(grey);

    m_Frame7 = make<dlg::Frame>(page, QStringLiteral("Frame7"), 150, 3285, 7740, 1635,
                               QStringLiteral("日付の設定（整理券プラグインが日付の印字をサポートしているときに有効）"));
    m_Option4[0] = make<OptionButton>(m_Frame7, indexed("Option4", 0), 240, 240, 5850, 240,
                                      QStringLiteral("システムの日付を使用（整理券印字と同時に日付を更新、デフォルト）"));
    m_Option4[1] = make<OptionButton>(m_Frame7, indexed("Option4", 1), 240, 555, 5655, 240,
                                      QStringLiteral("システムの日付を使用（系統設定した時点の日付を保持）"));
    makeLabel(m_Frame7, QStringLiteral("Label14"),
              QStringLiteral("系統設定した際の日付が保持され、日付が途中で変わっても次回系統設定するまで整理券の日付変更を行"
                             "いません。"),
              540, 810, 6945, 375);
    m_Option4[2] = make<OptionButton>(m_Frame7, indexed("Option4", 2), 240, 1275, 1995, 240,
                                      QStringLiteral("右記の日付に固定"));
    // Display only. The text is the model's date string, written by syncView; the user changes it
    // through the button beside it, which runs onCommand7.
    m_Label10 = make<QLabel>(m_Frame7, QStringLiteral("Label10"), 2235, 1260, 1335, 285);
    m_Label10->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_Label10->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *date = makeButton(m_Frame7, QStringLiteral("Command7"), QStringLiteral("日付選択..."), 3630, 1245, 1170, 315);
    connect(date, &QPushButton::clicked, this, &frmOption::onCommand7);
}

void frmOption::fitCaptions()
{
    // Every control carries its own font, so a caption made smaller does not shrink its children.
    // The preview cell draws its own digits and keeps its own font.
    const QFont base = font();
    // The search goes down through all levels, so it also finds controls inside the nested frames
    // and on pages that are not showing.
    QList<QWidget *> all = findChildren<QWidget *>();
    all.removeIf([this](QWidget *w) { return w == m_M_Degit1 || m_M_Degit1->isAncestorOf(w); });
    // Every widget gets its font before the first caption is fitted. In one combined loop, a frame
    // made smaller could still pass its size on to children that had no font of their own yet.
    for (QWidget *w : all) w->setFont(base);
    for (QWidget *w : all) dlg::fitCaption(w);
    // Rows that read as one group keep one size: the smallest any of them needed.
    auto sameSize = [this](std::initializer_list<const char *> names) {
        // Finds the widgets by object name and gives them all the smallest size found, with
        // kBaseFontPt as the upper limit. The names must match those made with indexed: findChild
        // returns null for an unknown name, and the loops below use each pointer without a test.
        QList<QWidget *> row;
        for (const char *n : names) row << findChild<QWidget *>(QLatin1String(n));
        double pt = dlg::kBaseFontPt;
        // This needs fonts sized in points. pointSizeF returns -1 for a font sized in pixels, and
        // that would win as the minimum.
        for (QWidget *w : row) pt = qMin(pt, w->font().pointSizeF());
        for (QWidget *w : row) {
            QFont f = w->font();
            f.setPointSizeF(pt);
            w->setFont(f);
        }
    };
    sameSize({"Check3_0", "Check3_1", "Check3_2", "Check3_3", "Check3_4"});
    sameSize({"Label4_2", "Label4_3", "Label4_4"});
}

// ---- load and binding

void frmOption::load()
{
    // The lists only: the values their load sets are the options' (loadOptionDefaults), set at
    // start whether or not the dialog is built then.
    m_M_Degit1->setDegitSize(0);
    // Lists 0 to 3 offer cell numbers 1 to 40. The model stores the position and not the number
    // shown, so position 0 means 1 and position 39 means 40.
    for (int n = 1; n <= 40; ++n)
        for (int i = 0; i < 4; ++i) m_Combo4[size_t(i)]->addItem(QString::number(n));
    // The two data column lists go up to 150, again with position 0 standing for column 1.
    for (int n = 1; n <= 150; ++n) {
        m_Combo1->addItem(QString::number(n));
        m_Combo4[4]->addItem(QString::number(n));
    }
    m_Combo2->addItems(OptionValues::numberingEntries());
}

// Works on the model alone, so the starting values exist even if no dialog is built. Position 0 is
// the first entry of each list, which is the number 1 in Combo1 and Combo4. The date string has
// the same layout as the one onCommand7 writes, with month and day padded to two digits.
void loadOptionDefaults(OptionValues &values, const Clock &clock)
{
    for (int i = 0; i < 4; ++i) values.setCombo4(i, 0);
    values.setCombo1(0);
    values.setCombo4(4, 0);
    values.setCombo2(0);
    values.setLabel10(clock.now().date().toString(QStringLiteral("yyyy/MM/dd")));
}

void frmOption::bindModel()
{
    connect(&m_values, &OptionValues::changed, this, &frmOption::syncView);

    // A user's click toggles between 0 and 1 (a greyed box becomes checked).
    auto onCheck = [this](QCheckBox *box, auto get, auto set) {
        // clicked is not sent for state changes made by code, so syncCheck cannot set this off.
        // The new value is worked out from the model and not from the box, which has already
        // changed its own state by now: 0 gives 1, 1 gives 0 and 2 gives 1.
        connect(box, &QAbstractButton::clicked, this, [this, get, set] {
            set(get() == 1 ? qint16(0) : qint16(1));
            // Brings the box back to the model's value even if the setter changed nothing and so
            // sent no signal; otherwise the box would keep the state that Qt gave it on the click.
            syncView();
        });
    };
    onCheck(m_Check1, [this] { return m_values.Check1(); }, [this](qint16 v) { m_values.setCheck1(v); });
    onCheck(m_Check2, [this] { return m_values.Check2(); }, [this](qint16 v) { m_values.setCheck2(v); });
    onCheck(m_Check4, [this] { return m_values.Check4(); }, [this](qint16 v) { m_values.setCheck4(v); });
    onCheck(m_chkUseSeiriPrev, [this] { return m_values.chkUseSeiriPrev(); },
            [this](qint16 v) { m_values.setChkUseSeiriPrev(v); });
    for (int i = 0; i < 5; ++i)
        onCheck(m_Check3[size_t(i)], [this, i] { return m_values.Check3(i); },
                [this, i](qint16 v) { m_values.setCheck3(i, v); });

    // Option buttons select themselves; the model deselects the rest of the group.
    auto onOption = [this](QRadioButton *button, auto select) {
        // Qt's automatic exclusion works among the children of one parent, but the Option3 buttons
        // are spread over four frames. It would also keep syncOption from switching off the
        // selected button of a frame.
        button->setAutoExclusive(false);
        connect(button, &QAbstractButton::clicked, this, [this, select] {
            select();
            // Without automatic exclusion, a click on a button that is already on switches it off.
            // Selecting it again may leave the model unchanged and silent, so the view is
            // refreshed here to put the mark back.
            syncView();
        });
    };
    // A selection is written as -1. Only the clicked button's index is set here; the other buttons
    // change when syncView reads the model.
    for (int i = 0; i < 8; ++i) onOption(m_Option3[size_t(i)], [this, i] { m_values.setOption3(i, -1); });
    for (int i = 0; i < 4; ++i) onOption(m_Option2[size_t(i)], [this, i] { m_values.setOption2(i, -1); });
    for (int i = 0; i < 3; ++i) onOption(m_Option4[size_t(i)], [this, i] { m_values.setOption4(i, -1); });
    for (int i = 0; i < 2; ++i) {
        onOption(m_Option6[size_t(i)], [this, i] { m_values.setOption6(i, -1); });
        onOption(m_Option7[size_t(i)], [this, i] { m_values.setOption7(i, -1); });
    }

    auto onList = [this](QComboBox *list, auto set) {
        // Unlike clicked, this signal also fires when code changes the selection. It is
        // syncCombo's blocker that keeps a refresh from being taken for a user's choice.
        connect(list, &QComboBox::currentIndexChanged, this, [set](int pos) { set(static_cast<qint16>(pos)); });
    };
    onList(m_Combo1, [this](qint16 p) { m_values.setCombo1(p); });
    onList(m_Combo2, [this](qint16 p) { m_values.setCombo2(p); });
    onList(m_Combo3, [this](qint16 p) { m_values.setCombo3(p); });
    for (int i = 0; i < 5; ++i) onList(m_Combo4[size_t(i)], [this, i](qint16 p) { m_values.setCombo4(i, p); });
}

// Copies the whole model into the controls and writes nothing back. It runs on every change of the
// model, even for a single typed letter, so the helpers compare first and touch a control only if
// it differs. A new control bound to the model needs a line here as well as one in bindModel.
void frmOption::syncView()
{
    const OptionValues &v = m_values;
    for (int i = 0; i < 2; ++i) syncText(m_Text2[size_t(i)], v.Text2(i));
    for (int i = 0; i < 3; ++i) syncText(m_txtSelectPanel[size_t(i)], v.txtSelectPanel(i));
    // buildPage4 makes no row for sound 2, so that slot has no text box. The test lets the loop
    // pass over it while keeping the index equal to the model's sound number.
    for (int i = 0; i <= 10; ++i)
        if (m_txtSelectSound[size_t(i)]) syncText(m_txtSelectSound[size_t(i)], v.txtSelectSound(i));
    syncText(m_txtSeiriPlgDir, v.txtSeiriPlgDir());
    if (m_Label10->text() != v.Label10()) m_Label10->setText(v.Label10());

    syncCheck(m_Check1, v.Check1());
    syncCheck(m_Check2, v.Check2());
    for (int i = 0; i < 5; ++i) syncCheck(m_Check3[size_t(i)], v.Check3(i));
    syncCheck(m_Check4, v.Check4());
    syncCheck(m_chkUseSeiriPrev, v.chkUseSeiriPrev());

    for (int i = 0; i < 8; ++i) syncOption(m_Option3[size_t(i)], v.Option3(i));
    for (int i = 0; i < 4; ++i) syncOption(m_Option2[size_t(i)], v.Option2(i));
    for (int i = 0; i < 3; ++i) syncOption(m_Option4[size_t(i)], v.Option4(i));
    for (int i = 0; i < 2; ++i) {
        syncOption(m_Option6[size_t(i)], v.Option6(i));
        syncOption(m_Option7[size_t(i)], v.Option7(i));
    }

    syncCombo(m_Combo1, v.Combo1());
    syncCombo(m_Combo2, v.Combo2());
    syncCombo(m_Combo3, v.Combo3());
    for (int i = 0; i < 5; ++i) syncCombo(m_Combo4[size_t(i)], v.Combo4(i));

    for (int i = 0; i < 3; ++i) m_Command5[size_t(i)]->setColour(v.Command5(i));
    for (int i = 0; i < 3; ++i) m_Command8[size_t(i)]->setColour(v.Command8(i));
    for (int i = 0; i < 2; ++i) m_Command9[size_t(i)]->setColour(v.Command9(i));

    // The preview cell shows the cell colours as they are chosen.
    if (m_M_Degit1->BackColor() != v.Command8(0)) m_M_Degit1->setBackColor(v.Command8(0));
    // Command8 holds the background at 0, the unlit text colour at 1 and the lit one at 2, in the
    // order of the rows in buildPage2. Comparing first avoids setting the cell's colours again on
    // refreshes that have nothing to do with them.
    if (m_M_Degit1->BaseForeColor() != v.Command8(1)) m_M_Degit1->setBaseForeColor(v.Command8(1));
    if (m_M_Degit1->DegitForeColor() != v.Command8(2)) m_M_Degit1->setDegitForeColor(v.Command8(2));

    // Controls that follow the values.
    m_Frame3->setEnabled(v.Frame3Enabled());
    // The model decides what is shown or enabled, and the dialog only follows. One answer covers
    // all three picture frames, which are hidden or shown together.
    for (QGroupBox *f : m_Frame6) syncShown(f, v.Frame6Shown());
    // Each list has its own answer from the model, asked by the same index that its position is
    // stored under.
    for (int i = 0; i < 5; ++i) m_Combo4[size_t(i)]->setEnabled(v.Combo4Enabled(i));
    m_Check3[4]->setEnabled(v.Check3_4Enabled());
    syncShown(m_Frame10, v.Frame10Shown());
    syncShown(m_Frame7, v.Frame7Shown());
}

// ---- pages and dialog

int frmOption::currentPage() const
{
    return m_pages->currentIndex();
}

// Ignores an index outside 0 to 5. It sets both the page and its button because it is also called
// from code, where no click has pressed the button. setChecked does not send idClicked, so the
// call does not come back here.
void frmOption::showPage(int i)
{
    if (i < 0 || i >= 6) return;
    m_pages->setCurrentIndex(i);
    m_Option1[size_t(i)]->setChecked(true);
}

// Returns 0 for the announcement sounds and 1 for the stepping sounds, the same indexes as
// m_Frame2.
int frmOption::soundFrame() const
{
    return m_soundFrames->currentIndex();
}

// Reads the lines back from the list widget, so the result is what showDescription last put there,
// in the order shown.
QStringList frmOption::plginProperties() const
{
    QStringList lines;
    for (int i = 0; i < m_List1->count(); ++i) lines << m_List1->item(i)->text();
    return lines;
}

QString frmOption::plginComment() const
{
    return m_txtPlginComment->toPlainText();
}

void frmOption::reject()
{
    // Escape and the window manager's close request end up here; only OK may close the dialog.
}

// Refusing the event keeps the window open when the window manager asks it to close. OK is not
// affected: onCommand4 calls accept, which ends the dialog without passing through reject.
void frmOption::closeEvent(QCloseEvent *e)
{
    e->ignore();
}

// Runs on each showing. The link to the owner is made here because the native window handles must
// exist first. With no owner, or with an owner that has no native window yet, the step is left out
// and the dialog still opens.
void frmOption::showEvent(QShowEvent *e)
{
    // Fitting is done once per dialog. fitCaptions first puts every font back to the dialog's own,
    // so a second run would repeat the whole work over all controls.
    if (!m_captionsFitted) {
        fitCaptions();
        m_captionsFitted = true;
    }
    // Before the window is mapped: a transient window is the window manager's sign of a dialog
    // that belongs to another window, so it gets no task-bar entry of its own.
    if (m_owner && m_owner->window()->windowHandle() && windowHandle())
        windowHandle()->setTransientParent(m_owner->window()->windowHandle());
    QDialog::showEvent(e);
}

// ---- handlers

QString frmOption::GetPathString(const QString &defaultPath)
{
    Q_UNUSED(defaultPath);
    // An empty string counts as no choice: onCommand3 then keeps the folder it had.
    return m_dialogs.Kz3FolderDlg(this, QStringLiteral("フォルダーを選択してください"));
}

// Serves the three sets of colour buttons. The current colour goes into the dialog in c and the
// chosen one comes back in it; the setter then stores it, and the button itself is repainted by
// syncView. A new group needs a case in both switches.
void frmOption::GetBtnColor(ColourGroup group, int index)
{
    auto get = [&]() -> quint32 {
        switch (group) {
        case ColourGroup::Command5: return m_values.Command5(index);
        case ColourGroup::Command8: return m_values.Command8(index);
        case ColourGroup::Command9: return m_values.Command9(index);
        }
        return 0;
    };
    quint32 c = get();
    // A result of 0 means that nothing was chosen. Returning here leaves the model untouched,
    // whatever c holds by then.
    if (m_dialogs.Kz3ChooseColor(this, c, m_custColors) == 0) return;
    switch (group) {
    case ColourGroup::Command5: m_values.setCommand5(index, c); break;
    case ColourGroup::Command8: m_values.setCommand8(index, c); break;
    case ColourGroup::Command9: m_values.setCommand9(index, c); break;
    }
}

void frmOption::onCommand3(int i)
{
    const QString folder = GetPathString(QString());
    if (!folder.isEmpty()) m_values.setText2(i, folder);
}

void frmOption::onCommand10(int i)
{
    // Only an existing folder is handed to the desktop: a file might be run by it.
    const QString path = m_values.Text2(i);
    if (path.isEmpty() || !QFileInfo(path).isDir()) return;
    // A relative path is resolved against the program's current directory, so the desktop receives
    // a full path and does not have to interpret it from a directory of its own.
    m_desktop.openFolder(QFileInfo(path).absoluteFilePath());
}

void frmOption::onCommand6(int i)
{
    const QString filter =
        nulFilter({u"ビットマップ(*.bmp)", u"*.bmp", u"GIF画像(*.gif)", u"*.gif", u"JPEG画像(*.jpg)", u"*.jpg"});
    const QString path = m_dialogs.Kz3FileDlg(this, 0, filter, QString(), QStringLiteral("パネル画像の選択"));
    // Only the model is written. The text box follows through syncView, because the setter's
    // change is not something the user typed there. An empty path keeps the picture chosen before.
    if (!path.isEmpty()) m_values.setTxtSelectPanel(i, path);
}

void frmOption::onCmdSelectSound(int i)
{
    const QString filter = nulFilter({u"Waveサウンド(*.wav)", u"*.wav", u"MP3サウンド(*.mp3)", u"*.mp3",
                                      u"MIDIシーケンス(*.mid)", u"*.mid"});
    const QString path = m_dialogs.Kz3FileDlg(this, 0, filter, QString(), QStringLiteral("サウンドの選択"));
    if (!path.isEmpty()) m_values.setTxtSelectSound(i, path);
}

void frmOption::onCommand1()
{
    const QString filter = nulFilter({u"整理券プラグイン(*.4SP)", u"*.4SP"});
    const QString path = m_dialogs.Kz3FileDlg(this, 0, filter, QString(), QStringLiteral("プラグインの選択"));
    if (path.isEmpty()) return;
    // This happens before the plugin is tried, so the companies are cleared even if loading then
    // fails. The stored path is treated differently: it changes only after SetPlgin has succeeded,
    // and a failure leaves the old path in the text box.
    if (m_previewArea) m_previewArea->clearCompanies();
    if (SetPlgin(path)) {
        m_values.setTxtSeiriPlgDir(path);
        return;
    }
    m_boxes(QStringLiteral("指定したファイルはプラグインでないか、内容が不正です"),
               QStringLiteral("プラグインロードエラー"), MbIcon::Critical, MbButtons::Ok, this);
}

void frmOption::onCommand7()
{
    companion::DateRecord date;
    // A result of 0 means that no date was picked, and the date shown so far stays.
    if (m_dialogs.Call_dlg111(this, date) == 0) return;
    // Month and day are padded to two digits, so month 3 and day 7 become 03 and 07. The year is
    // written as it is. The text matches the layout that loadOptionDefaults uses, so a date looks
    // the same from either source.
    m_values.setLabel10(QStringLiteral("%1/%2/%3")
                            .arg(date.year)
                            .arg(date.month, 2, 10, QLatin1Char('0'))
                            .arg(date.day, 2, 10, QLatin1Char('0')));
}

// Empties both halves of the plugin setting. The path belongs to the model and the description to
// its own object, so clearing one does not clear the other.
void frmOption::onCommand11()
{
    m_values.setTxtSeiriPlgDir(QString());
    m_description.clear();
}

// Applies the settings and closes the dialog in either case. A KzError is reported first, but it
// does not keep the dialog open: reject and closeEvent do nothing, so an error that came back on
// every try would leave the user no way out. Other exceptions are not caught here.
void frmOption::onCommand4()
{
    try {
        m_applier.SetProp();
    } catch (const KzError &e) {
        m_boxes(errorText(e));
    }
    accept();
}

// Returns whether the file was accepted as a plugin. The lists on the page are not touched here;
// they follow through the description's changed signal.
bool frmOption::SetPlgin(const QString &path)
{
    return m_description.SetPlgin(path);
}

// Replaces the list and the remarks together, so nothing from a previous plugin remains. It runs
// once from the constructor and then on each change of the description.
void frmOption::showDescription()
{
    m_List1->clear();
    m_List1->addItems(m_description.propertyLines());
    m_txtPlginComment->setPlainText(m_description.comment());
}

} // namespace kz
