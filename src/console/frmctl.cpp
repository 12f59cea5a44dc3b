#include "console/frmctl.h"

#include "console/backlight.h"
#include "console/boxlabel.h"
#include "console/consolelook.h"
#include "console/digitlist.h"
#include "console/entryframe.h"
#include "console/fareoperation.h"
#include "console/flatbutton.h"
#include "console/flatgroupbox.h"
#include "console/leftismaxscrollbar.h"
#include "console/taperowtip.h"
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "platform/appinfo.h"
#include "platform/clock.h"
#include "platform/colour.h"
#include "platform/fonts.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"
#include "platform/twips.h"
#include "companion/companion.h"
#include "preview/ticketpainter.h"
#include "sound/soundport.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QCloseEvent>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>
#include <qdrawutil.h>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

namespace kz {

using namespace consolelook;

namespace {

constexpr int kClientWidth = 353;  // the designed 5295 twips
constexpr int kClientHeight = 173; // the designed 2595 twips
constexpr int kPreviewOpenWidth = 600;

} // namespace

frmCtl::frmCtl(FareOperation &op, Backlight &backlight, Form1 &panel, TapePort &tape, MessageBoxes &boxes,
               companion::Dialogs &dialogs, ProgramEnd &end, const Clock &clock,
               OptionsDialogSource *optionsDialog, QWidget *parent)
    // A tool window stays out of the task bar; a close box and no minimise or maximise box.
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_op(op), m_backlightLogic(backlight), m_panel(panel), m_tape(tape), m_boxes(boxes), m_dialogs(dialogs),
      m_end(end), m_clock(clock), m_optionsDialog(optionsDialog)
{
    setWindowTitle(QStringLiteral("集中操作盤"));
    setObjectName(QStringLiteral("frmCtl"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFont(mkFont(kFontPGothic, 9));
    build();
    setFixedSize(kClientWidth, kClientHeight);

    connect(&m_op, &FareOperation::entryChanged, this, &frmCtl::refreshEntry);
    connect(&m_op, &FareOperation::enablesChanged, this, &frmCtl::refreshEnables);
    connect(&m_op, &FareOperation::previewChanged, this, &frmCtl::showPreview);
    // The switches follow the operation, whoever turned it (a setting loaded, another front end).
    connect(&m_op, &FareOperation::displayClearChanged, m_check1, &QPushButton::setChecked);
    connect(&m_op, &FareOperation::nightFareChanged, m_check2, &QPushButton::setChecked);
    refreshEntry();
    refreshEnables();
    // At start the window holds the focus itself, so that a key (Space, Enter) presses nothing
    // until Tab or a click puts the focus on a control.
    setFocus(Qt::OtherFocusReason);
}

frmCtl::~frmCtl() = default;

void frmCtl::build()
{
    buildEntryFrames();
    buildStepping();
    buildTapeGroup();
    buildBacklight();
    buildScrollSettings();
    buildButtons();
    buildPreviewArea();
}

void frmCtl::buildEntryFrames()
{
    // Entry frames: lists (0) and keypad (1) on top of each other.
    for (int i = 0; i < 2; ++i) {
        auto *f = new kz::EntryFrame(this, [this, i] { SwitchEntryFrame(i); });
        f->setGeometry(tw(30, -60, 1995, 2625));
        blackBackground(f);
        m_frames[static_cast<size_t>(i)] = f;
    }


    buildKeypad(m_frames[1]);
    buildLists(m_frames[0]);

    // With no saved state the keypad is in front.
    m_frames[1]->raise();
    m_frames[0]->hide();
}

// The keypad: the route and section displays, the keys and its "リセット".
void frmCtl::buildKeypad(QFrame *kp)
{
    // Label9: the bordered box behind the two displays.
    label(kp, QString(), tw(255, 165, 1545, 330), LabelLook{{}, {}, rgb("#808080")});
    const LabelLook orange{fromBgr(0x0080FF), {}, {}};
    m_display[0] = label(kp, QString(), tw(225, 180, 810, 315), orange, Qt::AlignRight | Qt::AlignVCenter);
    m_display[1] = label(kp, QStringLiteral("-"), tw(1125, 180, 150, 150), orange, Qt::AlignLeft | Qt::AlignTop);
    m_display[2] = label(kp, QString(), tw(1290, 180, 465, 270), orange, Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel *l : m_display) l->setFont(mkFont(kFontGothic, 14.25));

    static const int keyX[3] = {330, 810, 1290};
    static const int keyY[4] = {570, 975, 1395, 1815};
    static const int layout[4][3] = {{7, 8, 9}, {4, 5, 6}, {1, 2, 3}, {0, 10, 11}};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            const int i = layout[row][col];
            const bool digit = i <= 9;
            const QString caption = digit ? QString::number(i) : (i == 10 ? QStringLiteral("系統") : QStringLiteral("区間"));
            FlatButtonColours key;
            key.face = fromBgr(digit ? 0xE0E0E0 : 0x00FFFF);
            key.text = Qt::black;
            key.border = rgb("#606060");
            key.pressedFace = rgb("#a0a0a0");
            // Disabled (display clear): a duller face, the caption still at 5 : 1 against it.
            key.disabledFace = digit ? rgb("#c8c8c8") : rgb("#b0b060");
            key.disabledText = digit ? rgb("#484848") : rgb("#303030");
            auto *b = button(kp, caption, tw(keyX[col], keyY[row], 450, i == 0 ? 405 : 390), key);
            b->setFont(digit ? mkFont(kFontPGothic, 15.75, true) : mkFont(kFontPGothic, 8.25));
            connect(b, &QPushButton::clicked, this, [this, i] { m_op.keyClick(i); });
            // The focus as plain as a digit list's (about 5 : 1 against the grey and the yellow
            // faces), inside the rounded shape the keys take at load.
            b->setFocusFrame(rgb("#c00000"), QRect(2, 2, 26, 23));
            m_keys[static_cast<size_t>(i)] = b;
        }
    }
    m_set[1] = button(kp, QStringLiteral("リセット"), tw(330, 2250, 1380, 315));
    connect(m_set[1], &QPushButton::clicked, this, [this] { m_op.SetRoute(1); });
}

// The digit lists of route and section and their "リセット".
void frmCtl::buildLists(QFrame *lf)
{
    const LabelLook white{Qt::white, {}, {}};
    auto *caption = label(lf, QStringLiteral("系統設定"), tw(225, 255, 1530, 375), white, Qt::AlignCenter);
    caption->setFont(mkFont(kFontPGothic, 14.25));
    const LabelLook whiteOnBlack{Qt::white, Qt::black, {}};
    label(lf, QStringLiteral("系　統"), tw(240, 705, 705, 240), whiteOnBlack, Qt::AlignCenter);
    label(lf, QStringLiteral("区間"), tw(1425, 705, 360, 240), whiteOnBlack, Qt::AlignCenter);
    // The digit lists come with the frame's first turn in front (ensureDigitLists).
    m_listSeparator = new QFrame(lf);
    m_listSeparator->setGeometry(tw(1065, 825, 165, 465));
    blackBackground(m_listSeparator);
    m_set[0] = button(lf, QStringLiteral("リセット"), tw(105, 1455, 1845, 315));
    connect(m_set[0], &QPushButton::clicked, this, [this] { m_op.SetRoute(0); });
}

// The eight lists are a tenth of the console's making, and the keypad is in front at start: they
// are made when the lists' frame first comes to the front (or a caller asks for one), stacked and
// in the focus chain as if made with the frame.
void frmCtl::ensureDigitLists()
{
    if (m_routeLists[0]) return;
    QFrame *lf = m_frames[0];
    static const int routeX[5] = {90, 285, 480, 675, 870};
    QWidget *before = m_set[1];
    auto place = [&](QListWidget *list) {
        setTabOrder(before, list);
        before = list;
        list->show();
    };
    for (int i = 0; i < 5; ++i) {
        DigitList *list = digitList(lf, tw(routeX[i], 915, 465, 315));
        m_routeLists[size_t(i)] = list;
        // A click or an arrow key chooses the digit shown, with its sound.
        connect(list, &DigitList::digitChosen, this, [this, i](int digit) { m_op.routeListClick(i, digit); });
        list->stackUnder(m_listSeparator);
        place(list);
    }
    static const int sectionX[3] = {1230, 1470, 1710};
    for (int i = 0; i < 3; ++i) {
        DigitList *list = digitList(lf, tw(sectionX[i], 915, 225, 315));
        m_sectionLists[size_t(i)] = list;
        connect(list, &DigitList::digitChosen, this, [this, i](int digit) { m_op.sectionListClick(i, digit); });
        list->stackUnder(m_set[0]);
        place(list);
    }
}

QListWidget *frmCtl::List2(int i)
{
    ensureDigitLists();
    return m_routeLists[size_t(i)];
}

QListWidget *frmCtl::List3(int i)
{
    ensureDigitLists();
    return m_sectionLists[size_t(i)];
}

void frmCtl::buildStepping()
{
    // Display clear and stepping.
    // Pressed in, the switch must show plainly that the board is blanked.
    FlatButtonColours clear;
    clear.face = rgb("#d4d0c8");
    clear.text = Qt::black;
    clear.border = rgb("#808080");
    clear.disabledFace = rgb("#bcb8b0");
    clear.disabledText = rgb("#3c3c3c");
    clear.checkedFace = rgb("#8c887f");
    clear.checkedText = Qt::white;
    clear.checkedBevel = rgb("#505050");
    m_check1 = button(this, QStringLiteral("表示消去"), tw(2130, 75, 1275, 375), clear);
    m_check1->setCheckable(true);
    connect(m_check1, &QPushButton::toggled, this, [this](bool on) { m_op.setDisplayClear(on); });
    FlatButtonColours yellow;
    yellow.face = fromBgr(0x00FFFF);
    yellow.text = Qt::black;
    yellow.border = rgb("#606060");
    yellow.pressedFace = rgb("#c0c000");
    yellow.disabledFace = rgb("#a0a040");
    yellow.disabledText = rgb("#202020");
    m_step[0] = button(this, QStringLiteral("データ\n戻し"), tw(2070, 495, 645, 750), yellow);
    m_step[1] = button(this, QStringLiteral("データ\n送り"), tw(2730, 495, 690, 750), yellow);
    for (int i = 0; i < 2; ++i) {
        m_step[static_cast<size_t>(i)]->setAccessibleName(i == 0 ? QStringLiteral("データ戻し") : QStringLiteral("データ送り"));
        m_step[static_cast<size_t>(i)]->setFont(mkFont(kFontPGothic, 9, true));
        connect(m_step[static_cast<size_t>(i)], &QPushButton::clicked, this, [this, i] { m_op.StepData(i); });
    }
}

void frmCtl::buildTapeGroup()
{
    // Announcement group; its buttons come alive with the speech engine.
    // The title sits inside the border, below its top edge.
    m_tapeGroup = new FlatGroupBox(QStringLiteral("音合使用不可"),
                                   FlatGroupBoxLook{fromBgr(0x969696), rgb("#606060"), Qt::yellow, 0, QPoint(6, 1)}, this);
    m_tapeGroup->setGeometry(tw(2085, 1260, 1290, 1275));
    FlatButtonColours green;
    green.face = fromBgr(0x00C000);
    green.border = rgb("#404040");
    green.disabledFace = rgb("#7aa07a");
    green.disabledText = rgb("#202020");
    m_tapeButtons[0] = button(m_tapeGroup, QStringLiteral("戻し"), tw(75, 225, 585, 690), green);
    m_tapeButtons[1] = button(m_tapeGroup, QStringLiteral("送り"), tw(660, 225, 570, 690), green);
    m_tapeButtons[2] = button(m_tapeGroup, QStringLiteral("■"), tw(75, 930, 585, 300));
    m_tapeButtons[3] = button(m_tapeGroup, QStringLiteral("調整"), tw(660, 930, 570, 300));
    // The plain buttons of the group keep the desktop's colours rather than the console's black.
    for (int i = 2; i < 4; ++i) m_tapeButtons[static_cast<size_t>(i)]->setPalette(desktopPalette());
    for (QPushButton *b : m_tapeButtons) b->setEnabled(false);
    m_tapeButtons[0]->setObjectName(QStringLiteral("cmdTapeBack"));
    m_tapeButtons[1]->setObjectName(QStringLiteral("cmdTapeNext"));
    m_tapeButtons[2]->setObjectName(QStringLiteral("cmdTapeStop"));
    m_tapeButtons[3]->setObjectName(QStringLiteral("cmdTapeSet"));
    attachTapeRowTip(m_tapeButtons[0], m_tape, false);
    attachTapeRowTip(m_tapeButtons[1], m_tape, true);
    connect(m_tapeButtons[0], &QPushButton::clicked, this, [this] { m_op.tapeBackClick(); });
    connect(m_tapeButtons[1], &QPushButton::clicked, this, [this] { m_op.tapeNextClick(); });
    connect(m_tapeButtons[2], &QPushButton::clicked, this, [this] { m_op.tapeStopClick(); });
    connect(m_tapeButtons[3], &QPushButton::clicked, this, [this] { m_op.tapeSetClick(this); });
}

void frmCtl::buildBacklight()
{
    // Backlight.
    // The title rides on the border's top edge, which gives way to it.
    auto *frame2 = new FlatGroupBox(QStringLiteral("バックライト"),
                                    FlatGroupBoxLook{Qt::black, rgb("#606060"), Qt::white, 6, QPoint(6, 0)}, this);
    frame2->setGeometry(tw(3465, 60, 1695, 720));
    static const int blX[3] = {75, 615, 1140};
    static const quint32 blColour[3] = {0x000000, 0x0000FF, 0xFF0000};
    static const char *blCaption[3] = {"OFF", "ON1", "ON2"};
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < 3; ++i) {
        FlatButtonColours light;
        light.face = rgb("#d4d0c8");
        light.text = fromBgr(blColour[i]);
        light.border = rgb("#808080");
        light.checkedFace = rgb("#a8a49c");
        light.checkedBevel = rgb("#606060");
        auto *b = button(frame2, QString::fromLatin1(blCaption[i]), tw(blX[i], 330, 510, 330), light);
        b->setCheckable(true);
        group->addButton(b, i);
        m_backlight[static_cast<size_t>(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, i] { m_backlightLogic.ApplyBacklight(i); });
    }
    m_backlight[size_t(m_backlightLogic.backlightState())]->setChecked(true);
    connect(&m_backlightLogic, &Backlight::stateChanged, this,
            [this](int state) { m_backlight[size_t(state)]->setChecked(true); });
}

void frmCtl::buildScrollSettings()
{
    const LabelLook white{Qt::white, {}, {}};
    // Scroll settings and night fare.
    m_frame6 = new QFrame(this);
    m_frame6->setGeometry(tw(3450, 780, 1725, 1410));
    blackBackground(m_frame6);
    label(m_frame6, QStringLiteral("ｽｸﾛｰﾙ速度"), tw(60, 150, 975, 210), white, Qt::AlignCenter);
    label(m_frame6, QStringLiteral("ｽｸﾛｰﾙ間隔"), tw(60, 645, 960, 210), white, Qt::AlignCenter);
    // The number keeps clear of the border as the designed box had it.
    const LabelLook valueStyle{fromBgr(0x80C0FF), Qt::black, rgb("#808080"), 5};
    m_scrollLabel[0] = label(m_frame6, QString(), tw(1050, 135, 570, 240), valueStyle, Qt::AlignRight | Qt::AlignVCenter);
    m_scrollLabel[1] = label(m_frame6, QString(), tw(1050, 615, 570, 240), valueStyle, Qt::AlignRight | Qt::AlignVCenter);
    const QRect barRect[2] = {tw(120, 405, 1440, 180), tw(135, 900, 1410, 180)};
    const int barMax[2] = {2000, 3000};
    const int barMin[2] = {1, 0};
    for (int i = 0; i < 2; ++i) {
        auto *bar = new LeftIsMaxScrollBar(m_frame6);
        bar->setGeometry(barRect[i]);
        bar->setRange(barMin[i], barMax[i]);
        bar->setInvertedControls(false);
        bar->setSingleStep(1);
        bar->setPageStep(100);
        bar->setValue(barMin[i]);
        bar->setTracking(false); // no change while the thumb is dragged
        QPalette pal = bar->palette();
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Base})
            pal.setColor(role, rgb("#d4d0c8"));
        bar->setPalette(pal);
        connect(bar, &QScrollBar::valueChanged, this, [this, i] { onScrollChanged(i); });
        m_scroll[static_cast<size_t>(i)] = bar;
        m_scrollLabel[static_cast<size_t>(i)]->setText(QString::number(bar->value()));
    }
    FlatButtonColours night;
    night.face = fromBgr(0x800000);
    night.text = fromBgr(0xC0FFFF);
    night.border = rgb("#606060");
    night.checkedFace = rgb("#0000c0");
    night.checkedBevel = rgb("#c0c0ff");
    m_check2 = button(m_frame6, QStringLiteral("深夜料金"), tw(105, 1125, 1515, 270), night);
    m_check2->setCheckable(true);
    // A check box on the board's design: its state shows as a ticked square, not by the blue alone.
    static_cast<FlatButton *>(m_check2)->setCheckIndicator(true);
    connect(m_check2, &QPushButton::toggled, this, [this](bool on) { m_op.setNightFare(on); });
}

// "設定..." and "ﾊﾞｰｼﾞｮﾝ".
void frmCtl::buildButtons()
{
    m_command4 = button(this, QStringLiteral("設定..."), tw(3450, 2250, 840, 300));
    m_command4->setEnabled(m_optionsDialog != nullptr);
    connect(m_command4, &QPushButton::clicked, this, &frmCtl::onSettings);
    m_command8 = button(this, QStringLiteral("ﾊﾞｰｼﾞｮﾝ"), tw(4290, 2250, 870, 300));
    connect(m_command8, &QPushButton::clicked, this, &frmCtl::onVersion);
}

void frmCtl::buildPreviewArea()
{
    const LabelLook white{Qt::white, {}, {}};
    // Ticket preview area, to the right of the designed width.
    m_check4 = button(this, QStringLiteral(">>"), tw(4935, 45, 330, 300));
    m_check4->setCheckable(true);
    m_check4->setToolTip(QStringLiteral("整理券プレビューを開きます"));
    connect(m_check4, &QPushButton::toggled, this, &frmCtl::onPreviewToggle);
    m_previewCaption = label(this, QStringLiteral("整理券プレビュー"), tw(5370, 135, 1350, 225), white);
    m_preview = new QLabel(this);
    m_preview->setGeometry(px(5415), px(390), 220, 93);
    QPalette previewPal = m_preview->palette();
    previewPal.setColor(QPalette::Window, Qt::white);
    m_preview->setPalette(previewPal);
    m_preview->setAutoFillBackground(true);
    m_preview->installEventFilter(this);
    m_companies = new QComboBox(this);
    m_companies->setGeometry(tw(5430, 2160, 3000, 300));
    showPreview();
    connect(m_companies, &QComboBox::currentIndexChanged, this,
            [this](int i) { m_op.setCompany(i); });

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("MnuHide"));
    m_copy = m_menu->addAction(QStringLiteral("コピー(&C)"));
    m_copy->setObjectName(QStringLiteral("MnuHideCopy"));
    connect(m_copy, &QAction::triggered, this, &frmCtl::onCopyPreview);
    onPreviewToggle(false);
}

void frmCtl::showPreview()
{
    // A ticket larger than the area between the caption and the company list is shown whole,
    // scaled down; the clipboard still gets it at its own size.
    const QSize area(kPreviewOpenWidth - m_preview->x() - 5, m_companies->y() - m_preview->y() - 4);
    QPixmap shown = QPixmap::fromImage(preview::fitPicture(m_op.preview(), area, devicePixelRatioF()));
    m_preview->setFixedSize((QSizeF(shown.size()) / shown.devicePixelRatio()).toSize());
    m_preview->setPixmap(shown);
}

void frmCtl::onCopyPreview()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(m_op.preview());
}

void frmCtl::setPreviewSize(int width, int height)
{
    m_op.setPreviewSize(QSize(width, height));
}

void frmCtl::clearCompanies()
{
    m_companies->clear();
}

void frmCtl::addCompanies(const QStringList &names)
{
    const int chosen = m_companies->currentIndex();
    m_companies->addItems(names);
    // The list shows the company the ticket is drawn for: the one chosen, else the plug-in's first
    // (which the ticket takes when none is chosen).
    m_companies->setCurrentIndex(chosen >= 0 && chosen < m_companies->count() ? chosen : 0);
}

void frmCtl::load()
{
    m_panel.setWindowTitle(QStringLiteral("カザミ - 型番:") + appinfo::exeBaseName());

    // Rounded keys: left 2, top 2, right 28, bottom 25 with 2 x 2 corners.
    QPainterPath path;
    path.addRoundedRect(QRectF(2, 2, 26, 23), 1, 1);
    const QRegion shape(path.toFillPolygon().toPolygon());
    for (QPushButton *key : m_keys) {
        key->setMask(shape);
        key->update();
    }
    m_shaped = true;

    // The engine may answer later; the group follows through the fare operation.
    m_tape.TapeInit();
}

bool frmCtl::keypadShaped() const { return m_shaped; }

void frmCtl::releaseKeypadShapes()
{
    for (QPushButton *key : m_keys) key->clearMask();
    m_shaped = false;
}

void frmCtl::refreshEntry()
{
    m_display[0]->setText(m_op.routeDisplay());
    m_display[2]->setText(m_op.sectionDisplay());
}

void frmCtl::refreshEnables()
{
    const auto &e = m_op.enables();
    m_frames[0]->setEnabled(e.entryFrames);
    m_frames[1]->setEnabled(e.entryFrames);
    m_step[0]->setEnabled(e.stepping);
    m_step[1]->setEnabled(e.stepping);
    m_check1->setEnabled(e.displayClear);
    m_tapeGroup->setEnabled(e.tapeGroup);
    m_tapeGroup->setTitle(m_op.tapeGroupCaption());
    for (QPushButton *b : m_tapeButtons) b->setEnabled(e.tapeButtons);
    m_frame6->setEnabled(e.frame6);
}

void frmCtl::SwitchEntryFrame(int i)
{
    if (i != 0 && i != 1) return;
    m_entryFrame = static_cast<qint16>(i);
    if (i == 1) ensureDigitLists(); // the lists' frame comes to the front
    m_frames[static_cast<size_t>(i)]->lower();
    // The frame behind is hidden as well as covered: out of the focus chain, so that Tab never
    // reaches its controls and Space never presses its "リセット".
    m_frames[static_cast<size_t>(i)]->hide();
    m_frames[static_cast<size_t>(1 - i)]->show();
}

int frmCtl::frontEntryFrame() const
{
    // The frame created later paints over the other unless lowered: compare their stacking order.
    const QObjectList &kids = children();
    return kids.indexOf(m_frames[1]) > kids.indexOf(m_frames[0]) ? 1 : 0;
}

void frmCtl::onScrollChanged(int index)
{
    m_scrollLabel[static_cast<size_t>(index)]->setText(QString::number(m_scroll[static_cast<size_t>(index)]->value()));
    ChimeiCtl_B *strip = m_panel.ChimeiCtl();
    strip->setSpeed(static_cast<qint16>(m_scroll[0]->value()));
    strip->setScrollStartWait(m_scroll[1]->value());
}

void frmCtl::onSettings()
{
    if (!m_optionsDialog) return;
    m_panel.setEnabled(false);
    setEnabled(false);
    m_optionsDialog->optionsDialog().exec();
    m_panel.setEnabled(true);
    setEnabled(true);
    ChimeiCtl_B *strip = m_panel.ChimeiCtl();
    // Redraw the current stop with the options now in force.
    strip->SetChimei(QString());
    strip->SetChimei(m_op.boardStopName());
}

QString frmCtl::versionText(int year)
{
    // The voice's licence (CC BY 3.0) asks for its attribution wherever the program is credited.
    return QStringLiteral("型番：%1\r\nバージョン：%2\r\n\r\nカザミ 運賃表示器シミュレーター　声：HTS Voice \"NIT ATR503 M001\" "
                          "(C) 2003-2012 Nagoya Institute of Technology, 2003-2008 Tokyo Institute of Technology, CC BY 3.0"
                          "\r\n(C) %3 カザミ開発チーム")
        .arg(appinfo::exeBaseName(), appinfo::versionText())
        .arg(year);
}

void frmCtl::onVersion()
{
    m_panel.setEnabled(false);
    m_dialogs.Call_dlg110(this, 1, versionText(m_clock.now().date().year()));
    m_panel.setEnabled(true);
}

void frmCtl::onPreviewToggle(bool on)
{
    m_check4->setText(on ? QStringLiteral("<<") : QStringLiteral(">>"));
    // Closed, the area lies just past the window's edge: hidden, not a sliver of it shows.
    for (QWidget *w : std::initializer_list<QWidget *>{m_previewCaption, m_preview, m_companies}) w->setVisible(on);
    m_check4->setToolTip(on ? QStringLiteral("整理券プレビューを隠します") : QStringLiteral("整理券プレビューを開きます"));
    const QRect oldFrame = frameGeometry();
    setFixedSize(on ? kPreviewOpenWidth : kClientWidth, kClientHeight);
    // The console usually stands at the screen's right edge, where opening the area would put it out
    // of sight: a console within the screen keeps its right edge there and grows or shrinks to the
    // left. One placed outside the screen stays where it was put.
    if (isVisible() && screen()) {
        const QRect area = screen()->availableGeometry();
        const bool inside = oldFrame.left() >= area.left() && oldFrame.right() <= area.right();
        if (inside && (oldFrame.right() == area.right() || frameGeometry().right() > area.right()))
            move(qMax(area.left(), oldFrame.right() - frameGeometry().width() + 1), pos().y());
    }
}

void frmCtl::GetCtrlDataInfo(CtrlDataInfo &info)
{
    info.Left = twips::fromPixels(pos().x());
    info.Top = twips::fromPixels(pos().y());
    info.HScroll0 = m_scroll[0]->value();
    info.HScroll1 = m_scroll[1]->value();
    info.EntryFrame = m_entryFrame;
    info.Check4 = m_check4->isChecked() ? 1 : 0;
    info.Check2 = m_check2->isChecked() ? 1 : 0;
}

void frmCtl::SetCtrlDataInfo(const CtrlDataInfo &info)
{
    move(twips::toPixels(info.Left), twips::toPixels(info.Top));
    const qint32 values[2] = {info.HScroll0, info.HScroll1};
    for (int i = 0; i < 2; ++i) {
        if (values[i] < -32768 || values[i] > 32767) throw KzError(err::Overflow);
        QScrollBar *bar = m_scroll[static_cast<size_t>(i)];
        if (values[i] < bar->minimum() || values[i] > bar->maximum()) throw KzError(err::InvalidPropertyValue);
        bar->setValue(values[i]);
    }
    m_entryFrame = info.EntryFrame;
    m_check4->setChecked(info.Check4 == 1);
    m_check2->setChecked(info.Check2 == 1);
    SwitchEntryFrame(m_entryFrame);
}

void frmCtl::closeEvent(QCloseEvent *event)
{
    event->ignore();
    requestClose();
}

bool frmCtl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_preview) {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            m_menu->popup(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    // Close requests for the panel go through the console's question too.
    if (event->type() == QEvent::Close) {
        event->ignore();
        requestClose();
        return true;
    }
    return false;
}

void frmCtl::requestClose()
{
    if (m_end.ending()) return;
    if (!askToQuit(m_boxes, this)) return;
    m_end.orderlyEnd();
}

} // namespace kz
