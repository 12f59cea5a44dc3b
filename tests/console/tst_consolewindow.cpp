/*
 * Tests the backlight and the console window against a real off-screen panel. Each test builds its
 * own Board or Console, so no state passes from one to the next. A test works the window by
 * clicks, keys or calls, and the effect is read back from the panel, the fare operation, the
 * recorded message boxes and the event log. Routes are read from files in the board's temporary
 * folder, so writeRoute() comes before the step that sets the route. Tests of focus or mouse wait
 * until the window is exposed before they send input that depends on it.
 */
#include "tst_consolewindow.h"
#include "unreadable.h"

#include "board.h"
#include "contrast.h"

#include "app/orderlyend.h"
#include "console/flatbutton.h"
#include "console/frmctl.h"
#include "settings/plugindescription.h"
#include "settings/settingsfile.h"
#include "platform/colour.h"
#include "platform/kzerror.h"
#include "companion/companion.h"
#include "plugins.h"
#include "preview/pluginhost.h"
#include "settings/frmoption.h"
#include "settings/optionapplier.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QMenu>
#include <QDialog>
#include <QTimer>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace kz;
using namespace kztest;

namespace {

// A board with its console window.
struct Console : Board {
    // The program's end as app/ builds it, with the settings' save and the quit recorded.
    struct Exit : kz::ProgramExit, kz::SettingsStore {
        // A save goes into both lists: ends gives its place before the quit, log its place among
        // the sound and tape events.
        QStringList &ends;
        EventLog &log;
        Exit(QStringList &e, EventLog &l) : ends(e), log(l) {}
        void exit() override { ends << QStringLiteral("quit"); }
        void SaveIni() override
        {
            ends << QStringLiteral("save");
            log.add(QStringLiteral("save"));
        }
    };
    // The order of these members matters, as they are built from top to bottom: exit refers to
    // ends and to the board's log, end is given exit, and the window is given both the backlight
    // and end.
    QStringList ends;
    Exit exit{ends, log};
    kz::OrderlyEnd end{panel, sound, tape, exit};
    Backlight backlight{options, panel, boxes};
    frmCtl window;
    // Without a source for the options dialog the settings button Command4 stays disabled, which
    // loadHandler() checks.
    explicit Console(OptionsDialogSource *optionsDialog = nullptr)
        : window{op, backlight, panel, tape, boxes, dialogs, end, clock, optionsDialog}
    {
        // The window needs the end in its constructor and the end needs the window; this second
        // link can be made when both exist.
        end.attach(window, exit);
    }
};

// One colour all over, so that a test can tell which picture the panel shows from a single pixel.
QPixmap solid(QColor c)
{
    QPixmap p(634, 235);
    p.fill(c);
    return p;
}

QColor labelColour(const Form1 &panel, int i) { return panel.lblSeiriNum(i)->palette().color(QPalette::WindowText); }

} // namespace

// ---- backlight --------------------------------------------------------------------------------

void TestBacklight::fileExists()
{
    // Only the plain file counts: a folder, an empty path and a missing name must all be refused.
    QTemporaryDir dir;
    writeFile(dir.filePath("a.png"), "x");
    QVERIFY(Backlight::FileExists(dir.filePath("a.png")));
    QVERIFY(!Backlight::FileExists(dir.path()));
    QVERIFY(!Backlight::FileExists(QString()));
    QVERIFY(!Backlight::FileExists(dir.filePath("missing.png")));
}

// With no Option3 set, the built-in pictures are used and the path given for state 1 has no
// effect. The label colours follow the state as well, sampled at labels 1 and 40.
void TestBacklight::automaticModeUsesBuiltIn()
{
    Board b;
    Backlight bl(b.options, b.panel, b.boxes);
    // The hues 0, 100 and 200 give three different pictures, so a picture taken from the wrong
    // state is noticed.
    for (int i = 0; i < 3; ++i) b.panel.setImgRes(i, solid(QColor::fromHsv(i * 100, 255, 255)));
    b.options.setTxtSelectPanel(1, QStringLiteral("/somewhere/else.png"));
    for (int state = 0; state < 3; ++state) {
        bl.ApplyBacklight(state);
        QCOMPARE(b.panel.Picture().toImage(), b.panel.imgRes(state).toImage());
        QCOMPARE(labelColour(b.panel, 1), fromBgr(b.options.Command5(state)));
        QCOMPARE(labelColour(b.panel, 40), fromBgr(b.options.Command5(state)));
    }
    QVERIFY(b.boxes.shown.isEmpty());
}

// A missing file is passed over without a message box. The picture from before stays, but the
// labels still take the colour of the new state.
void TestBacklight::individualMissingFileKeepsPicture()
{
    Board b;
    Backlight bl(b.options, b.panel, b.boxes);
    b.panel.setPicture(solid(Qt::red));
    b.options.setOption3(1, -1);
    b.options.setOption3(2, -1); // ON1: user picture
    b.options.setTxtSelectPanel(1, b.dir.filePath("nothing.jpg"));
    bl.ApplyBacklight(1);
    QCOMPARE(b.panel.Picture().toImage().pixelColor(10, 10), QColor(Qt::red));
    QCOMPARE(labelColour(b.panel, 7), fromBgr(0xC0FFC0));
    QVERIFY(b.boxes.shown.isEmpty());
    // An empty file text is no file either.
    b.options.setTxtSelectPanel(1, QString());
    bl.ApplyBacklight(1);
    QCOMPARE(b.panel.Picture().toImage().pixelColor(10, 10), QColor(Qt::red));
}

void TestBacklight::individualUserPicture()
{
    Board b;
    Backlight bl(b.options, b.panel, b.boxes);
    // The odd size is on purpose: the panel's picture must come back as 100 x 50, which shows that
    // the user's file is taken at its own size.
    QImage img(100, 50, QImage::Format_RGB32);
    img.fill(Qt::blue);
    const QString file = b.dir.filePath("mine.png");
    QVERIFY(img.save(file));
    b.options.setOption3(1, -1);
    b.options.setOption3(5, -1); // ON2: user picture
    b.options.setTxtSelectPanel(2, file);
    bl.ApplyBacklight(2);
    QCOMPARE(b.panel.Picture().size(), QSize(100, 50));
    QCOMPARE(b.panel.Picture().toImage().pixelColor(5, 5), QColor(Qt::blue));
    // The OFF state still has its built-in picture in individual mode.
    bl.ApplyBacklight(0);
    QCOMPARE(b.panel.Picture().toImage(), b.panel.imgRes(0).toImage());
}

// The file exists but holds no image, so error 481 is told. The old picture stays, and the label
// colour is applied in spite of the error.
void TestBacklight::notAPictureShows481()
{
    Board b;
    Backlight bl(b.options, b.panel, b.boxes);
    b.panel.setPicture(solid(Qt::green));
    writeFile(b.dir.filePath("text.jpg"), "this is no picture\n");
    b.options.setOption3(1, -1);
    b.options.setOption3(6, -1); // OFF: user picture
    b.options.setTxtSelectPanel(0, b.dir.filePath("text.jpg"));
    // A colour set just for this test, so that label 20 can have it only from this call.
    b.options.setCommand5(0, 0x123456);
    bl.ApplyBacklight(0);
    QCOMPARE(b.boxes.shown.size(), 1);
    QCOMPARE(b.boxes.lastText(),
             QStringLiteral("エラーです。\r\n\r\nエラーコード：481　指定した画像の内容が不正です。この部分では扱えません。"));
    QCOMPARE(b.boxes.shown.last().title, QStringLiteral("エラー"));
    QCOMPARE(b.boxes.shown.last().icon, MbIcon::Critical);
    QCOMPARE(b.panel.Picture().toImage().pixelColor(3, 3), QColor(Qt::green));
    QCOMPARE(labelColour(b.panel, 20), fromBgr(0x123456));
}

void TestBacklight::badPictureFilesAreTold_data()
{
    QTest::addColumn<QString>("kind");
    // An unreadable file is told as one not found (53), not as a bad picture.
    QTest::newRow("empty file") << "empty";
    QTest::newRow("cut png") << "cut";
    QTest::newRow("unreadable png") << "unreadable";
}

// Every row starts from a good PNG and then spoils it in one way, so the message depends on that
// one difference. In all three the green picture must stay and one box must appear.
void TestBacklight::badPictureFilesAreTold()
{
    QFETCH(QString, kind);
    const QString invalid =
        QStringLiteral("エラーです。\r\n\r\nエラーコード：481　指定した画像の内容が不正です。この部分では扱えません。");
    const QString unreadable =
        QStringLiteral("エラーです。\r\n\r\nエラーコード：53　画像ファイルが見つからないか、指定している場所が不正です。");
    Board b;
    Backlight bl(b.options, b.panel, b.boxes);
    b.panel.setPicture(solid(Qt::green));
    const QString file = b.dir.filePath("bad.png");
    QImage img(64, 64, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QVERIFY(img.save(file));
    if (kind == QLatin1String("empty")) writeFile(file, "");
    if (kind == QLatin1String("cut")) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(40); // the signature and part of the header
        f.close();
        writeFile(file, head);
    }
    if (kind == QLatin1String("unreadable")) QVERIFY(kztest::makeUnreadable(file));
    b.options.setOption3(1, -1);
    b.options.setOption3(6, -1); // OFF: user picture
    b.options.setTxtSelectPanel(0, file);
    // The braces limit the life of NotRoot: its destructor gives root its rights back as soon as
    // the call returns, so the checks and the removal of the temporary folder run as the user who
    // made it.
    if (kind == QLatin1String("unreadable")) {
        kztest::NotRoot user; // the only step that reads the file
        QVERIFY(user.ok());
        bl.ApplyBacklight(0);
    } else {
        bl.ApplyBacklight(0);
    }
    QCOMPARE(b.boxes.shown.size(), 1);
    QCOMPARE(b.boxes.lastText(), kind == QLatin1String("unreadable") ? unreadable : invalid);
    QCOMPARE(b.panel.Picture().toImage().pixelColor(3, 3), QColor(Qt::green));
}

// Several numbers share one explanation. A number without one, such as 5, gives the head and the
// number with nothing after it.
void TestBacklight::errorTexts_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("suffix");
    const QString internal = QStringLiteral("　内部的なエラーです。ミナカゼへ報告してください。エラー場所：frmCtl.Option4_Click()");
    const QString missing = QStringLiteral("　画像ファイルが見つからないか、指定している場所が不正です。");
    const QString device = QStringLiteral("　デバイスエラーもしくは準備が出来ていません。");
    for (int n : {7, 28, 51}) QTest::addRow("%d", n) << n << internal;
    for (int n : {53, 75, 76}) QTest::addRow("%d", n) << n << missing;
    for (int n : {57, 68}) QTest::addRow("%d", n) << n << device;
    QTest::addRow("481") << 481 << QStringLiteral("　指定した画像の内容が不正です。この部分では扱えません。");
    QTest::addRow("other") << 5 << QString();
}

void TestBacklight::errorTexts()
{
    QFETCH(int, number);
    QFETCH(QString, suffix);
    QCOMPARE(Backlight::errorText(number), QStringLiteral("エラーです。\r\n\r\nエラーコード：%1").arg(number) + suffix);
}

// ---- console window ---------------------------------------------------------------------------

void TestConsoleWindow::closeNoChangesNothing()
{
    Console c;
    // The recording boxes reply with this value by themselves, so it is set before close() asks
    // its question.
    c.boxes.answer = MbResult::No;
    // close() returns false because the window refuses the event; the question alone must leave
    // neither a save nor a quit nor a closed sound behind.
    QVERIFY(!c.window.close());
    QCOMPARE(c.boxes.shown.size(), 1);
    QCOMPARE(c.boxes.lastText(), QStringLiteral("カザミを終了しますか？"));
    QCOMPARE(c.boxes.shown.last().title, QStringLiteral("カザミの終了確認"));
    QCOMPARE(c.boxes.shown.last().icon, MbIcon::Question);
    QCOMPARE(c.boxes.shown.last().buttons, MbButtons::YesNo);
    QVERIFY(c.ends.isEmpty());
    QVERIFY(!c.log.entries.contains(QStringLiteral("closeall")));
    QVERIFY(!c.end.ending());
}

void TestConsoleWindow::closeYesEndsInOrder()
{
    Console c;
    // The first stop's name is long enough to make the strip scroll, which is checked below;
    // stopping it is part of what the end has to do.
    c.writeRoute(1, {{QStringLiteral("総合運動公園北口前"), 1}, {QStringLiteral("駅"), 2}});
    // load() gives the keypad its shapes; without it there would be none to release.
    c.window.load();
    c.setRoute(QStringLiteral("1"), QStringLiteral("1"));
    QVERIFY(c.panel.ChimeiCtl()->isScrolling());
    QVERIFY(c.window.keypadShaped());
    bool stripEmptyAtClose = false;
    bool shapesReleasedAtClose = false;
    // Samples the state at the moment the sound is closed. Looking after close() would show that
    // strip and shapes were released, but not that this came first.
    c.sound.onCloseAll = [&] {
        stripEmptyAtClose = !c.panel.ChimeiCtl()->isScrolling() && c.stripShows(QString());
        shapesReleasedAtClose = !c.window.keypadShaped();
    };
    c.boxes.answer = MbResult::Yes;
    // Drops what loading and setting the route may have logged, so that the list compared below
    // holds the end alone.
    c.log.entries.clear();
    QVERIFY(!c.window.close()); // the close event itself is refused: the end quits the program
    QCOMPARE(c.log.entries, (QStringList{"closeall", "taperelease", "save"}));
    QCOMPARE(c.ends, (QStringList{"save", "quit"}));
    QVERIFY(stripEmptyAtClose);
    QVERIFY(shapesReleasedAtClose);
}

// Both ways into the end are tried: orderlyEnd() twice, then requestClose(). Save and quit must
// each be there once, and no question may be asked when the end has already run.
void TestConsoleWindow::endRunsOnce()
{
    Console c;
    c.end.orderlyEnd();
    c.end.orderlyEnd(); // a second signal during the end changes nothing
    c.window.requestClose();
    QCOMPARE(c.ends, (QStringList{"save", "quit"}));
    QVERIFY(c.boxes.shown.isEmpty());
}

void TestConsoleWindow::scrollBarsSetBothStripProperties()
{
    Console c;
    ChimeiCtl_B *strip = c.panel.ChimeiCtl();
    c.window.HScroll1(0)->setValue(40);
    QCOMPARE(c.window.Label1(0)->text(), QStringLiteral("40"));
    QCOMPARE(strip->Speed(), qint16(40));
    QCOMPARE(strip->ScrollStartWait(), 0);
    c.window.HScroll1(1)->setValue(1500);
    QCOMPARE(c.window.Label1(1)->text(), QStringLiteral("1500"));
    QCOMPARE(strip->ScrollStartWait(), 1500);
    // Changes the strip behind the bars' back. Moving the interval bar must bring the speed back
    // to 40, because its handler writes both properties from both bars.
    strip->setSpeed(7);
    c.window.HScroll1(1)->setValue(1400);
    QCOMPARE(strip->Speed(), qint16(40)); // set again from the speed bar on every change
    // The left end is the largest value.
    QVERIFY(c.window.HScroll1(0)->invertedAppearance());
    QCOMPARE(c.window.HScroll1(0)->maximum(), 2000);
    QCOMPARE(c.window.HScroll1(0)->minimum(), 1);
    QCOMPARE(c.window.HScroll1(1)->maximum(), 3000);
    QCOMPARE(c.window.HScroll1(1)->minimum(), 0);
}

// While the thumb is held the bar's value does not change, so the label stays at 1 and the strip
// keeps its starting speed of 5. Letting go passes on 900 in one step.
void TestConsoleWindow::scrollBarsWaitForTheThumb()
{
    Console c;
    QScrollBar *bar = c.window.HScroll1(0);
    bar->setSliderDown(true);
    bar->setSliderPosition(900);
    QCOMPARE(c.panel.ChimeiCtl()->Speed(), qint16(5));
    QCOMPARE(c.window.Label1(0)->text(), QStringLiteral("1"));
    bar->setSliderDown(false);
    QCOMPARE(c.panel.ChimeiCtl()->Speed(), qint16(900));
    QCOMPARE(c.window.Label1(0)->text(), QStringLiteral("900"));
}

// An arrow moves the value by 1 and the trough by 100, starting from 1500. As the scale runs from
// 3000 on the left down to 0, a click on the right makes the value smaller: 1499 and 1400.
void TestConsoleWindow::scrollBarArrowsMoveTheThumbTheirWay_data()
{
    QTest::addColumn<int>("x"); // from the bar's left, negative from its right
    QTest::addColumn<int>("value");
    // The left end is 3000: the thumb goes towards the arrow or the place clicked.
    QTest::newRow("right arrow") << -3 << 1499;
    QTest::newRow("left arrow") << 2 << 1501;
    QTest::newRow("trough left of the thumb") << 20 << 1600;
    QTest::newRow("trough right of the thumb") << -20 << 1400;
}

void TestConsoleWindow::scrollBarArrowsMoveTheThumbTheirWay()
{
    QFETCH(int, x);
    QFETCH(int, value);
    Console c;
    QScrollBar *bar = c.window.HScroll1(1);
    bar->setValue(1500);
    // A negative x counts from the right edge: -3 on a bar 200 wide would be 197.
    const QPoint at(x >= 0 ? x : bar->width() + x, bar->height() / 2);
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    QCOMPARE(bar->value(), value);
    QCOMPARE(c.panel.ChimeiCtl()->ScrollStartWait(), value);
    QCOMPARE(bar->contextMenuPolicy(), Qt::NoContextMenu);
}

// Sets a state in which every field checked differs from the window's start, then reads it back,
// so a field that is not stored or not returned cannot pass unnoticed.
void TestConsoleWindow::consoleStateRoundTrip()
{
    Console c;
    CtrlDataInfo in;
    in.EntryFrame = 1;
    in.HScroll0 = 250;
    in.HScroll1 = 2000;
    in.Check2 = 1;
    in.Check4 = 1;
    in.Left = 150 * 15;
    in.Top = 90 * 15;
    c.window.SetCtrlDataInfo(in);
    // EntryFrame names the frame that is sent to the back: 1 sends the keypad back and leaves
    // frame 0, the lists, in front.
    QCOMPARE(c.window.frontEntryFrame(), 0); // the lists are in front
    QVERIFY(c.window.Check2()->isChecked());
    QVERIFY(c.op.nightFare());
    // Check4 opens the preview area, hence the turned arrows and the width of 600.
    QCOMPARE(c.window.Check4()->text(), QStringLiteral("<<"));
    QCOMPARE(c.window.width(), 600);
    QCOMPARE(c.panel.ChimeiCtl()->Speed(), qint16(250));
    QCOMPARE(c.panel.ChimeiCtl()->ScrollStartWait(), 2000);
    CtrlDataInfo out;
    c.window.GetCtrlDataInfo(out);
    QCOMPARE(out.EntryFrame, in.EntryFrame);
    QCOMPARE(out.HScroll0, in.HScroll0);
    QCOMPARE(out.HScroll1, in.HScroll1);
    QCOMPARE(out.Check2, in.Check2);
    QCOMPARE(out.Check4, in.Check4);
    QCOMPARE(out.Left, in.Left);
    QCOMPARE(out.Top, in.Top);
}

// The allowed ranges are those of the bars, 1 to 2000 for the speed and 0 to 3000 for the
// interval. 70000 does not fit in 16 bits and must be told as an overflow, not as a value out of
// range. The third row has a good speed, so its error comes from the interval.
void TestConsoleWindow::consoleStateOutOfRange_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("error");
    QTest::newRow("speed 5000") << 5000 << 0 << err::InvalidPropertyValue;
    QTest::newRow("speed 0") << 0 << 0 << err::InvalidPropertyValue;
    QTest::newRow("interval 3001") << 1 << 3001 << err::InvalidPropertyValue;
    QTest::newRow("beyond 16 bits") << 70000 << 0 << err::Overflow;
}

void TestConsoleWindow::consoleStateOutOfRange()
{
    QFETCH(int, speed);
    QFETCH(int, interval);
    QFETCH(int, error);
    Console c;
    CtrlDataInfo in;
    in.HScroll0 = speed;
    in.HScroll1 = interval;
    // The window starts with EntryFrame 0; still finding 0 at the end shows that the failing value
    // stopped the call before the frames were switched.
    in.EntryFrame = 1;
    // Stays 0 when nothing is thrown, which matches no row.
    int got = 0;
    try {
        c.window.SetCtrlDataInfo(in);
    } catch (const KzError &e) {
        got = e.number();
    }
    QCOMPARE(got, error);
    QCOMPARE(c.window.EntryFrame(), qint16(0)); // later steps are not reached
}

void TestConsoleWindow::entryFrameSwitch()
{
    Console c;
    QCOMPARE(c.window.frontEntryFrame(), 1); // keypad in front with no saved state
    c.window.SwitchEntryFrame(1);
    QCOMPARE(c.window.frontEntryFrame(), 0);
    QCOMPARE(c.window.EntryFrame(), qint16(1));
    // There is no frame 7: the call must change neither the frame in front nor the stored number.
    c.window.SwitchEntryFrame(7);
    QCOMPARE(c.window.frontEntryFrame(), 0);
    QCOMPARE(c.window.EntryFrame(), qint16(1));
    c.window.SwitchEntryFrame(0);
    QCOMPARE(c.window.frontEntryFrame(), 1);
}

void TestConsoleWindow::digitListsSetWhatTheyShow()
{
    Console c;
    c.writeRoute(42, route(3));
    c.window.SwitchEntryFrame(1);
    c.window.show();
    // Scrolls first, because the rectangle of a row out of view lies outside the viewport and a
    // click there would miss it.
    auto clickItem = [](QListWidget *list, int row) {
        list->scrollToItem(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    // A click sounds and selects; then the arrow keys act as clicks, sound included.
    QListWidget *tens = c.window.List2(3);
    tens->setFocus();
    clickItem(tens, 0);
    QCOMPARE(tens->currentRow(), 0);
    QCOMPARE(c.log.entries, QStringList{"play S1 key.wav async 0"});
    // Four steps from row 0 reach row 4. With the click that makes five sounds, one for each
    // choice.
    for (int k = 0; k < 4; ++k) QTest::keyClick(tens, Qt::Key_Down);
    QCOMPARE(tens->currentItem()->text(), QStringLiteral("4"));
    QCOMPARE(c.log.entries.size(), 5);
    clickItem(c.window.List2(4), 2);
    clickItem(c.window.List3(2), 1);
    QCOMPARE(c.log.entries.last(), QStringLiteral("play S1 route.wav async 0")); // the section list's sound
    c.window.Command1(0)->click();
    QVERIFY2(c.boxes.shown.isEmpty(), qPrintable(c.boxes.lastText()));
    // The hundreds and higher lists, never chosen, add nothing.
    QCOMPARE(c.fares.state.RouteText, QStringLiteral("42"));
    QCOMPARE(c.fares.state.Section, qint16(1));
}

void TestConsoleWindow::theWheelAndADragChooseTheDigitShown_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("notches"); // of the wheel, downwards; 0 for a drag downwards
    QTest::newRow("wheel, three notches from 3") << "wheel" << 3;
    QTest::newRow("wheel, one notch back from 3") << "wheel" << -1;
    QTest::newRow("drag below the list from 3") << "drag" << 0;
}

// Starts from a typed 3, which accounts for the first sound, then moves the list by wheel or drag.
// The row on show, the current row, the operation's digit and the route set in the end must all
// agree.
void TestConsoleWindow::theWheelAndADragChooseTheDigitShown()
{
    QFETCH(QString, how);
    QFETCH(int, notches);
    Console c;
    c.window.SwitchEntryFrame(1);
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    QListWidget *units = c.window.List2(4);
    units->setFocus(Qt::TabFocusReason);
    QTest::keyClick(units, Qt::Key_3);
    QCOMPARE(c.op.routeListDigit(4), 3);
    // The row at the top of the viewport is the digit a user sees; it can differ from currentRow()
    // if the view scrolls without choosing.
    auto shown = [&] { return units->indexAt(QPoint(2, 2)).row(); };
    const QPoint middle = units->viewport()->rect().center();
    if (how == QLatin1String("wheel")) {
        for (int i = 0; i < std::abs(notches); ++i) {
            // An angle of 120 is one notch of a usual wheel, and a negative one turns downwards.
            // Three notches down from 3 show 6, one notch back shows 2.
            QWheelEvent wheel(middle, units->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, notches > 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(units->viewport(), &wheel);
        }
        QCOMPARE(shown(), 3 + notches);
        QCOMPARE(c.log.entries.size(), 1 + std::abs(notches)); // each notch sounds as a key does
    } else {
        // Held below the list, the view scrolls on by itself.
        QTest::mousePress(units->viewport(), Qt::LeftButton, {}, middle);
        const QPoint below(middle.x(), units->viewport()->height() + 8);
        // The condition itself sends the mouse move, so it is repeated on each poll while the
        // view's own timer scrolls on. The wait ends when a row past 4 is at the top.
        QVERIFY(QTest::qWaitFor([&] {
            QMouseEvent move(QEvent::MouseMove, below, units->viewport()->mapToGlobal(below), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(units->viewport(), &move);
            return shown() > 4;
        }, 10000));
        QTest::mouseRelease(units->viewport(), Qt::LeftButton, {}, below);
        // One sound for the typed 3 and one for the whole drag, however many rows it went past.
        QCOMPARE(c.log.entries.size(), 2);
    }
    for (const QString &e : c.log.entries) QCOMPARE(e, QStringLiteral("play S1 key.wav async 0"));
    // What the list shows is what it holds and what リセット sets.
    const int digit = shown();
    QCOMPARE(c.op.routeListDigit(4), digit);
    QCOMPARE(units->currentRow(), digit);
    // How far a drag scrolls is not fixed, so the route file is written for the digit it ended on;
    // without it the reset below would have no route to read.
    c.writeRoute(digit, route(3));
    c.window.Command1(0)->click();
    QVERIFY2(c.boxes.shown.isEmpty(), qPrintable(c.boxes.lastText()));
    QCOMPARE(c.fares.state.RouteText, QString::number(digit));
}

// A list shows one digit at a time, so a page is one row: the first Page Down chooses the 0 on
// show and the second moves to 1. From 9, Page Up gives 8. The last column counts the sounds, one
// for each key that changes the choice.
void TestConsoleWindow::everyKeyThatMovesAListChooses_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("digit");
    QTest::addColumn<int>("sounds");
    // From nothing chosen: the list shows 0 at its top.
    QTest::newRow("End") << QList<int>{Qt::Key_End} << QStringLiteral("9") << 1;
    QTest::newRow("End, Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << QStringLiteral("0") << 2;
    QTest::newRow("Page Down twice") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown} << QStringLiteral("1") << 2;
    QTest::newRow("End, Page Up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << QStringLiteral("8") << 2;
    QTest::newRow("a digit typed") << QList<int>{Qt::Key_7} << QStringLiteral("7") << 1;
    QTest::newRow("Down from nothing: the digit shown") << QList<int>{Qt::Key_Down} << QStringLiteral("0") << 1;
    QTest::newRow("Space from nothing: the digit shown") << QList<int>{Qt::Key_Space} << QStringLiteral("0") << 1;
    // Typing 3 makes the one sound; Space finds 3 chosen already and adds none.
    QTest::newRow("Space on the chosen digit") << QList<int>{Qt::Key_3, Qt::Key_Space} << QStringLiteral("3") << 1;
    // Keys that move nothing choose nothing again and make no sound.
    QTest::newRow("End at the end") << QList<int>{Qt::Key_End, Qt::Key_End, Qt::Key_Down} << QStringLiteral("9") << 1;
    QTest::newRow("Home, Up") << QList<int>{Qt::Key_Home, Qt::Key_Up} << QStringLiteral("0") << 1;
}

void TestConsoleWindow::everyKeyThatMovesAListChooses()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, digit);
    QFETCH(int, sounds);
    Console c;
    // The route has to exist under the digit expected, so that the reset at the end can read it
    // without a message box.
    c.writeRoute(digit.toInt(), route(3));
    c.window.SwitchEntryFrame(1);
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    QListWidget *units = c.window.List2(4);
    units->setFocus(Qt::TabFocusReason);
    for (int key : keys) QTest::keyClick(units, Qt::Key(key));
    // The list shows the digit, the operation holds it, each move sounded as a click does.
    QCOMPARE(units->currentItem()->text(), digit);
    QVERIFY(units->currentItem()->isSelected());
    QCOMPARE(units->indexAt(QPoint(2, 2)).row(), digit.toInt());
    QCOMPARE(c.op.routeListDigit(4), digit.toInt());
    QCOMPARE(c.log.entries.size(), sounds);
    for (const QString &e : c.log.entries) QCOMPARE(e, QStringLiteral("play S1 key.wav async 0"));
    c.log.entries.clear();
    c.window.Command1(0)->click();
    QVERIFY2(c.boxes.shown.isEmpty(), qPrintable(c.boxes.lastText()));
    QCOMPARE(c.fares.state.RouteText, digit);
}

void TestConsoleWindow::tabStaysInTheFrameInFront_data()
{
    QTest::addColumn<int>("behind"); // the frame sent to the back: 0 lists, 1 keypad
    QTest::addColumn<bool>("backwards");
    QTest::newRow("keypad in front, Tab") << 0 << false;
    QTest::newRow("keypad in front, Shift+Tab") << 0 << true;
    QTest::newRow("lists in front, Tab") << 1 << false;
    QTest::newRow("lists in front, Shift+Tab") << 1 << true;
}

void TestConsoleWindow::tabStaysInTheFrameInFront()
{
    QFETCH(int, behind);
    QFETCH(bool, backwards);
    Console c;
    c.writeRoute(1, route(3));
    c.window.SwitchEntryFrame(1 - behind);
    c.window.SwitchEntryFrame(behind); // switched there and back: the state a user reaches
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    QApplication::setActiveWindow(&c.window);
    c.window.Check4()->setFocus(Qt::TabFocusReason);
    QVERIFY(c.window.Check4()->hasFocus());
    // Command1(0) is the "リセット" of the lists and Command1(1) that of the keypad, so their parents
    // are the two frames.
    QWidget *backFrame = c.window.Command1(behind)->parentWidget();
    QWidget *frontFrame = c.window.Command1(1 - behind)->parentWidget();
    int inFront = 0;
    // None of the sixty steps may land in the frame behind. Counting those in the front frame
    // keeps the test from passing when Tab goes round outside both frames.
    for (int k = 0; k < 60; ++k) {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClick(w, Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *now = QApplication::focusWidget();
        QVERIFY2(!backFrame->isAncestorOf(now), qPrintable(now->metaObject()->className()));
        if (frontFrame->isAncestorOf(now)) ++inFront;
    }
    QVERIFY(inFront > 0);
    // Space on whatever has the focus never sets a route from the frame behind.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(c.fares.state.RouteText.isEmpty() || behind == 0);
}

// The keys get their rounded shape in load(), so the rounded rows call it and the square rows
// leave it out. The focus mark has to be seen in both shapes.
void TestConsoleWindow::aFocusedKeyShowsIt_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shaped");
    QTest::newRow("7, rounded") << 7 << true;
    QTest::newRow("0, square") << 0 << false;
    QTest::newRow("系統, rounded") << 10 << true;
    QTest::newRow("区間, square") << 11 << false;
}

void TestConsoleWindow::aFocusedKeyShowsIt()
{
    QFETCH(int, key);
    QFETCH(bool, shaped);
    Console c;
    if (shaped) c.window.load();
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    QApplication::setActiveWindow(&c.window);
    QPushButton *b = c.window.CommandButton1(key);
    const QColor face = static_cast<kz::FlatButton *>(b)->currentFace();
    c.window.Check4()->setFocus();
    // Along the top, inside the rounded shape: the strongest pixel against the key's face.
    const auto markAlongTheTop = [&](const QImage &shot) {
        // A contrast of 1 means the same colour as the face, so the result is 1 when nothing is
        // drawn along this line.
        double best = 1;
        for (int x = 4; x < 26; ++x) best = qMax(best, kztest::contrast(shot.pixelColor(x, 3), face));
        return best;
    };
    const double unfocused = markAlongTheTop(b->grab().toImage());
    QVERIFY2(unfocused < 1.5, qPrintable(QString::number(unfocused))); // the face's own shading at most
    // The reason tells Qt that the focus came by the keyboard, the case in which the mark is
    // needed.
    b->setFocus(Qt::TabFocusReason);
    QVERIFY(b->hasFocus());
    const double focused = markAlongTheTop(b->grab().toImage());
    QVERIFY2(focused >= 4.5, qPrintable(QString::number(focused)));
    // And down both sides.
    const QImage shot = b->grab().toImage();
    // The pixels at x = 3 and x = 26, half-way down, make sure that the mark is a frame and not
    // just a line along the top.
    QVERIFY(kztest::contrast(shot.pixelColor(3, 12), face) >= 4.5);
    QVERIFY(kztest::contrast(shot.pixelColor(26, 12), face) >= 4.5);
}

void TestConsoleWindow::atStartNoKeyHasTheFocus()
{
    Console c;
    c.window.load();
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    QApplication::setActiveWindow(&c.window);
    // The focus comes with the window's activation, which can be later than its exposure.
    QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() != nullptr; }, 5000));
    QWidget *focused = QApplication::focusWidget();
    // On a button Space would press it, and on a list a digit would choose a row. The focus
    // therefore has to rest on some other widget until the user moves it, and the keys sent below
    // must leave both displays empty.
    QVERIFY2(!qobject_cast<QAbstractButton *>(focused) && !qobject_cast<QListWidget *>(focused),
             focused->metaObject()->className());
    for (int k : {Qt::Key_Space, Qt::Key_Return, Qt::Key_7})
        QTest::keyClick(focused, Qt::Key(k));
    QCOMPARE(c.op.routeDisplay(), QString());
    QCOMPARE(c.op.sectionDisplay(), QString());
    // Tab reaches the keypad from there.
    QTest::keyClick(focused, Qt::Key_Tab);
    QVERIFY(c.window.CommandButton1(7)->hasFocus());
}

void TestConsoleWindow::focusedDigitListShowsIt()
{
    Console c;
    c.window.SwitchEntryFrame(1);
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    QApplication::setActiveWindow(&c.window);
    QListWidget *list = c.window.List3(0);
    // Takes the focus away from the list, so that the first picture surely is the unfocused one.
    c.window.Check4()->setFocus();
    const QImage before = list->grab().toImage();
    list->setFocus(Qt::TabFocusReason);
    QVERIFY(list->hasFocus());
    const QImage focused = list->grab().toImage();
    QVERIFY(before != focused);
    // The mark is strong against the white box: at least 3 : 1 (the least for a focus mark).
    const auto markAlongTheTop = [](const QImage &shot) {
        double best = 1;
        for (int x = 3; x < shot.width() - 3; ++x) best = qMax(best, kztest::contrast(shot.pixelColor(x, 2), Qt::white));
        return best;
    };
    QVERIFY2(markAlongTheTop(focused) >= 3.0, qPrintable(QString::number(markAlongTheTop(focused))));
    // Exactly 1 means that every pixel along this line is plain white, so without the focus there
    // is no mark at all.
    QCOMPARE(markAlongTheTop(before), 1.0);
    c.window.Check4()->setFocus();
    QVERIFY(!list->hasFocus());
    QCOMPARE(markAlongTheTop(list->grab().toImage()), 1.0);
}

void TestConsoleWindow::tabIntoADigitListChoosesNothing()
{
    Console c;
    c.writeRoute(1, route(3));
    c.window.SwitchEntryFrame(1);
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    // Focus reaches the route's units list and the section's units list by keyboard only.
    for (QListWidget *list : {c.window.List2(4), c.window.List3(2)}) {
        list->setFocus(Qt::TabFocusReason);
        // Row -1 is no choice. Arriving by Tab must neither choose the 0 on show nor sound, or
        // passing through the lists would change the route being entered.
        QCOMPARE(list->currentRow(), -1);
    }
    QCOMPARE(c.fares.state.RouteText, QString());
    QVERIFY(c.log.entries.isEmpty());
    for (int i = 0; i < 5; ++i) QCOMPARE(c.op.routeListDigit(i), -1);
}

void TestConsoleWindow::digitListsMadeWithTheirFrame()
{
    Console c;
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    // The keypad is in front: the lists are not made yet.
    QVERIFY(c.window.findChildren<QListWidget *>().isEmpty());
    c.window.SwitchEntryFrame(1);
    const QList<QListWidget *> lists = c.window.findChildren<QListWidget *>();
    // Five lists for the route's digits and three for the section's, all made by the first switch
    // to their frame.
    QCOMPARE(lists.size(), 8);
    for (QListWidget *l : lists) QVERIFY(l->isVisible());
    // Tab reaches them where the frame's making put them: after the keypad's "リセット", before the lists'.
    auto nextTab = [](QWidget *w) {
        // Follows the focus chain past widgets that do not take Tab, such as frames and labels,
        // and so gives the one that the key would reach.
        do w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    QCOMPARE(nextTab(c.window.Command1(1)), c.window.List2(0));
    for (int i = 0; i < 4; ++i) QCOMPARE(nextTab(c.window.List2(i)), c.window.List2(i + 1));
    QCOMPARE(nextTab(c.window.List2(4)), c.window.List3(0));
    QCOMPARE(nextTab(c.window.List3(2)), c.window.Command1(0));
    // Stacked as made: each route list over the one before, all under the frame's separator.
    QWidget *frame = c.window.List2(0)->parentWidget();
    // Siblings are stacked in the order of the children list, a later one over an earlier one, so
    // comparing indexes compares the stacking.
    const QObjectList &kids = frame->children();
    for (int i = 0; i < 4; ++i) QVERIFY(kids.indexOf(c.window.List2(i)) < kids.indexOf(c.window.List2(i + 1)));
    // The separator between route and section covers the last route list's right edge.
    const QPoint underSeparator(75, 70);
    // The point lies within the last route list, yet childAt(), which gives the topmost child,
    // must not answer with a list: the separator is over it.
    QVERIFY(c.window.List2(4)->geometry().contains(underSeparator));
    QVERIFY(!qobject_cast<QListWidget *>(frame->childAt(underSeparator)));
    // Asked for before their frame came forward, they are made too.
    Console d;
    // Asking for a single list is enough to make all eight, with the keypad still in front.
    QVERIFY(d.window.List3(1) != nullptr);
    QCOMPARE(d.window.findChildren<QListWidget *>().size(), 8);
}

void TestConsoleWindow::versionText()
{
    // The year is an argument, so 2031 has to come back in the last line whatever the date of the
    // run. The third of the five lines is the empty one between the heading and the notes.
    const QStringList lines = frmCtl::versionText(2031).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines[0], QStringLiteral("型番：tst_console"));
    QCOMPARE(lines[1], QStringLiteral("バージョン：4.0.0"));
    QCOMPARE(lines[2], QString());
    QVERIFY(lines[3].contains(QStringLiteral("NIT ATR503 M001")) && lines[3].contains(QStringLiteral("CC BY 3.0")));
    QVERIFY(lines[4].contains(QStringLiteral("2031")));
}

void TestConsoleWindow::settingsButton()
{
    // Hands out a plain dialog in place of the real options dialog; it has to outlive the console,
    // which is given a pointer to this source.
    struct Source : OptionsDialogSource {
        QDialog dialog;
        int asked = 0;
        QDialog &optionsDialog() override
        {
            ++asked;
            return dialog;
        }
    } source;
    QDialog &dialog = source.dialog;
    Console c{&source};
    c.writeRoute(1, route(3));
    c.setRoute(QStringLiteral("1"), QStringLiteral("2"));
    QVERIFY(c.window.Command4()->isEnabled());
    bool disabledMeanwhile = false;
    // The click below does not return while the dialog is open. A timer of 0 ms set beforehand
    // runs as soon as the dialog's event loop does, and it also closes the dialog.
    QTimer::singleShot(0, &dialog, [&] {
        disabledMeanwhile = !c.panel.isEnabled() && !c.window.isEnabled() && dialog.isVisible();
        // Puts another name on the strip while the dialog is open; finding 停留所2 afterwards shows
        // that closing the dialog draws the current stop again.
        c.panel.ChimeiCtl()->SetChimei(QStringLiteral("別の名前"));
        dialog.accept();
    });
    c.window.Command4()->click();
    QVERIFY(disabledMeanwhile);
    QVERIFY(c.panel.isEnabled());
    QVERIFY(c.window.isEnabled());
    QVERIFY(c.stripShows(QStringLiteral("停留所2"))); // the current stop is drawn again
}

void TestConsoleWindow::versionBoxDisablesPanel()
{
    Console c;
    c.clock.time = QDateTime(QDate(2031, 5, 6), QTime(12, 0));
    QString shown;
    bool panelDisabled = false;
    // Runs in place of the version box, so what it sees is the state while the box would be open.
    c.dialogs.dlg110 = [&](const QString &text) {
        shown = text;
        panelDisabled = !c.panel.isEnabled();
        return 1;
    };
    c.window.Command8()->click();
    // The callback refers to locals that are destroyed before c, so it is dropped once it has been
    // used.
    c.dialogs.dlg110 = {};
    QVERIFY(shown.startsWith(QStringLiteral("型番：tst_console\r\n")));
    QVERIFY(shown.contains(QStringLiteral("(C) 2031 "))); // the clock's year
    QVERIFY(panelDisabled);
    QVERIFY(c.panel.isEnabled());
}

void TestConsoleWindow::loadHandler()
{
    Console c;
    c.window.load();
    QCOMPARE(c.panel.windowTitle(), QStringLiteral("カザミ - 型番:tst_console"));
    QVERIFY(c.window.keypadShaped());
    // The mask holds the key's middle but not its corner at (1,1), which is what makes it rounded.
    QVERIFY(c.window.CommandButton1(5)->mask().contains(QPoint(15, 12)));
    QVERIFY(!c.window.CommandButton1(5)->mask().contains(QPoint(1, 1)));
    QVERIFY(!c.window.grpM_Tape()->isEnabled());
    QCOMPARE(c.window.grpM_Tape()->title(), QStringLiteral("音合使用不可"));
    QVERIFY(!c.window.Command4()->isEnabled()); // until there is an options dialog
    QVERIFY(!c.window.Command2(0)->isEnabled());
    QVERIFY(!c.window.Check1()->isEnabled());
}

void TestConsoleWindow::displayClearShowsItIsOn()
{
    Console c;
    c.writeRoute(1, route(3));
    c.setRoute(QStringLiteral("1"), QStringLiteral("1"));
    QPushButton *clear = c.window.Check1();
    QVERIFY(clear->isEnabled());
    const QImage off = clear->grab().toImage();
    clear->click();
    QVERIFY(c.op.displayClear());
    const QImage on = clear->grab().toImage();
    // Pressed in, the button's face is darker than released.
    const QPoint face(6, clear->height() / 2);
    QVERIFY2(qGray(on.pixel(face)) + 60 < qGray(off.pixel(face)),
             qPrintable(QStringLiteral("%1 / %2").arg(qGray(on.pixel(face))).arg(qGray(off.pixel(face)))));
}

namespace {
// The caption's contrast of a disabled button as a screenshot of the window shows it: the ink
// against the face, the face being the colour most of the button's inside has.
double captionContrast(const QImage &shot, QWidget *window, QPushButton *b)
{
    // The button's place in the window's picture, less 3 pixels on each side so that its border is
    // not counted as face or caption.
    const QRect r = QRect(b->mapTo(window, QPoint(0, 0)), b->size()).adjusted(3, 3, -3, -3);
    // The caption covers fewer pixels than the face, so the most frequent colour can be taken as
    // the face without knowing how the style colours a disabled button.
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[shot.pixel(x, y)];
    QRgb face = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            face = it.key();
        }
    return kztest::inkContrast(shot, QColor(face), r);
}
} // namespace

void TestConsoleWindow::disabledCaptionsAreReadable()
{
    Console c;
    c.writeRoute(1, route(3));
    c.window.load();
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    // Before any route: display clear and stepping are disabled.
    QImage shot = c.window.grab().toImage();
    // These buttons are disabled until a route is set, so they are measured before setRoute().
    for (QPushButton *b : {c.window.Check1(), c.window.Command2(0), c.window.Command2(1)}) {
        QVERIFY(!b->isEnabled());
        const double k = captionContrast(shot, &c.window, b);
        QVERIFY2(k >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(b->text()).arg(k)));
    }
    // During display clear: the keypad, its "リセット" and stepping.
    c.setRoute(QStringLiteral("1"), QStringLiteral("1"));
    c.window.Check1()->click();
    QVERIFY(c.op.displayClear());
    // Taken anew, because display clear has changed which buttons are disabled; the picture is
    // also needed for the last check.
    shot = c.window.grab().toImage();
    QList<QPushButton *> disabled{c.window.Command1(1), c.window.Command2(0), c.window.Command2(1)};
    for (int i = 0; i < 12; ++i) disabled << c.window.CommandButton1(i);
    for (QPushButton *b : disabled) {
        QVERIFY(!b->isEnabled());
        const double k = captionContrast(shot, &c.window, b);
        QVERIFY2(k >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(b->text()).arg(k)));
    }
    // Disabled still looks disabled: the key's face is not its enabled face.
    c.window.Check1()->click();
    const QImage enabled = c.window.grab().toImage();
    // A spot near the key's corner, away from the caption. Its colour must differ between the two
    // pictures, so that readable captions are not bought by drawing disabled keys as if enabled.
    const QPoint keyFace = c.window.CommandButton1(5)->mapTo(&c.window, QPoint(4, 4));
    QVERIFY(enabled.pixel(keyFace) != shot.pixel(keyFace));
}

void TestConsoleWindow::nightFareShowsItsState()
{
    Console c;
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    auto *night = static_cast<FlatButton *>(c.window.Check2());
    QCOMPARE(night->text(), QStringLiteral("深夜料金"));
    const QRect box = night->indicatorRect();
    QVERIFY(!box.isEmpty());
    const QColor ink = fromBgr(0xC0FFFF);
    // Ink pixels inside the square, its border left out: none unticked, a tick when ticked.
    const auto tickPixels = [&](const QImage &shot) {
        // Leaves out 2 pixels on each side for the square's border and counts the pixels whose
        // contrast to the ink is under 1.5, that is those of nearly the same colour.
        int n = 0;
        for (int y = box.top() + 2; y <= box.bottom() - 2; ++y)
            for (int x = box.left() + 2; x <= box.right() - 2; ++x)
                if (kztest::contrast(shot.pixelColor(x, y), ink) < 1.5) ++n;
        return n;
    };
    const QImage off = night->grab().toImage();
    QCOMPARE(tickPixels(off), 0);
    QVERIFY(kztest::inkContrast(off, fromBgr(0x800000), box) >= 4.5); // the square is plain too
    night->click();
    QVERIFY(c.op.nightFare());
    const QImage on = night->grab().toImage();
    // At least as many ink pixels as the square is wide, about what one stroke across it needs; a
    // few stray pixels do not pass as a tick.
    QVERIFY2(tickPixels(on) >= box.width(), qPrintable(QString::number(tickPixels(on))));
    // With the keyboard focus the style draws the button; the square stays.
    night->setFocus(Qt::TabFocusReason);
    QVERIFY(tickPixels(night->grab().toImage()) >= box.width());
    night->click();
    QVERIFY(!c.op.nightFare());
    QCOMPARE(tickPixels(night->grab().toImage()), 0);
}

// A click has to reach the backlight, which sets the labels' colour, and the buttons have to be
// exclusive. The call at the end goes the other way, from the backlight back to the buttons.
void TestConsoleWindow::backlightButtons()
{
    Console c;
    QVERIFY(c.window.Option4(0)->isChecked());
    QCOMPARE(c.backlight.backlightState(), 0);
    c.window.Option4(2)->click();
    QCOMPARE(c.backlight.backlightState(), 2);
    QVERIFY(!c.window.Option4(0)->isChecked());
    QCOMPARE(labelColour(c.panel, 1), fromBgr(0x80C0FF));
    c.window.Option4(1)->click();
    QCOMPARE(labelColour(c.panel, 1), fromBgr(0xC0FFC0));
    // The buttons show the backlight's state, whoever changed it.
    c.backlight.ApplyBacklight(0);
    QVERIFY(c.window.Option4(0)->isChecked());
    QVERIFY(!c.window.Option4(1)->isChecked());
}

void TestConsoleWindow::closedPreviewShowsNoSliver()
{
    Console c;
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    // The preview has a white ground, so white in the window's last column of pixels would be the
    // edge of the preview showing through.
    auto lastColumnHasWhite = [&] {
        const QImage img = c.window.grab().toImage();
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(img.width() - 1, y) == Qt::white) return true;
        return false;
    };
    QVERIFY(!c.window.Label4()->isVisible());
    QVERIFY(!c.window.picSeirikenPrev()->isVisible());
    QVERIFY(!lastColumnHasWhite());
    c.window.Check4()->click();
    QVERIFY(c.window.Label4()->isVisible());
    QVERIFY(c.window.picSeirikenPrev()->isVisible());
    // Closing it again is tested too, since the window then has to come back from its wide state
    // and not just start out narrow.
    c.window.Check4()->click();
    QVERIFY(!c.window.Label4()->isVisible());
    QVERIFY(!lastColumnHasWhite());
}

void TestConsoleWindow::previewAreaStaysOnScreen()
{
    Console c;
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    const QRect area = c.window.screen()->availableGeometry();
    // right() of a QRect is its last column, hence the + 1: the window's right edge then lies
    // exactly on the screen's.
    c.window.move(area.right() + 1 - c.window.frameGeometry().width(), 100);
    const int right = c.window.frameGeometry().right();
    c.window.Check4()->click();
    // Opening adds 600 - 353 = 247 pixels. With no room on the right they have to be gained on the
    // left, so the right edge is the one that stays.
    QCOMPARE(c.window.width(), 600);
    QCOMPARE(c.window.frameGeometry().right(), right); // grown to the left, still in sight
    c.window.Check4()->click();
    QCOMPARE(c.window.width(), 353);
    QCOMPARE(c.window.frameGeometry().right(), right);
    // Away from the edge the left edge stays where it is, and so does a console outside the screen.
    c.window.move(10, 100);
    c.window.Check4()->click();
    QCOMPARE(c.window.pos().x(), 10);
    c.window.Check4()->click();
    c.window.move(area.right() + 50, 100);
    c.window.Check4()->click();
    QCOMPARE(c.window.pos().x(), area.right() + 50);
}

namespace {


// The picture the preview area really holds, as against op.preview(), which is the ticket at its
// full size.
QImage shown(const frmCtl &window) { return window.picSeirikenPrev()->pixmap().toImage(); }

} // namespace

void TestConsoleWindow::previewAreaOpensAndCloses()
{
    Console c;
    QCOMPARE(c.window.Check4()->text(), QStringLiteral(">>"));
    QCOMPARE(c.window.Check4()->toolTip(), QStringLiteral("整理券プレビューを開きます"));
    QCOMPARE(c.window.Label4()->text(), QStringLiteral("整理券プレビュー"));
    QCOMPARE(c.window.width(), 353);
    QCOMPARE(c.window.picSeirikenPrev()->size(), QSize(220, 93));
    const QImage blank = shown(c.window);
    QCOMPARE(blank.size(), QSize(220, 93));
    // No dark pixel: before any ticket is drawn the area has a blank picture of its own size.
    QCOMPARE(ink(blank, blank.rect()), 0);
    c.window.Check4()->click();
    QCOMPARE(c.window.Check4()->text(), QStringLiteral("<<"));
    QCOMPARE(c.window.Check4()->toolTip(), QStringLiteral("整理券プレビューを隠します"));
    QCOMPARE(c.window.width(), 600);
    c.window.Check4()->click();
    QCOMPARE(c.window.Check4()->text(), QStringLiteral(">>"));
    QCOMPARE(c.window.Check4()->toolTip(), QStringLiteral("整理券プレビューを開きます"));
    // Closed again, the console is its own width: no strip past its controls.
    QCOMPARE(c.window.width(), 353);
}

void TestConsoleWindow::pluginDrawsAtEveryStop()
{
    Console c;
    preview::PluginHost host;
    // The tickets are recorded and also passed on to the real plug-in host, so the calls can be
    // counted and the drawn picture examined.
    c.tickets.forward = &host;
    CustColors cust{};
    PluginDescription description{host, &c.window};
    OptionApplier applier{c.options, c.panel, &c.backlight, &description};
    // The options dialog with its applier and plug-in description, put together on this console's
    // window, so that choosing a plug-in there acts on the preview here.
    frmOption dlg{c.options, applier, cust, c.dialogs, c.boxes, c.desktop, description, &c.window, &c.window};
    const QString path = c.dir.filePath(QStringLiteral("t.4SP"));
    QVERIFY(writeBytes(path, stopAndNumber()));
    c.options.setTxtSeiriPlgDir(path);
    QVERIFY(dlg.SetPlgin(path));

    // The plug-in sizes the picture and fills the company list, which shows the company the ticket
    // is drawn for: the first.
    QCOMPARE(c.window.picSeirikenPrev()->size(), QSize(200, 80));
    QCOMPARE(c.window.Combo1()->count(), 2);
    QCOMPARE(c.window.Combo1()->itemText(1), QStringLiteral("二番交通"));
    QCOMPARE(c.window.Combo1()->currentIndex(), 0);
    QCOMPARE(c.op.company(), 0);

    c.options.setChkUseSeiriPrev(1);
    c.writeRoute(12, {{QStringLiteral("中央駅前"), 7}, {QStringLiteral("市役所"), 18}});
    c.setRoute(QStringLiteral("12"), QStringLiteral("1"));
    // Setting a route draws once, not once for each property that changes.
    QCOMPARE(c.tickets.calls.size(), 1);
    QCOMPARE(c.tickets.calls.last().company, qint16(0));
    QImage image = shown(c.window);
    QCOMPARE(image.size(), QSize(200, 80));
    // The two rectangles are the fields that stopAndNumber() lays down for the name and the
    // number.
    const QRect name(10, 10, 120, 20), number(140, 10, 50, 60);
    QVERIFY(ink(image, name) > 40);
    QVERIFY(ink(image, number) > 200);
    // The ink of the whole ticket equals that of both fields together, so nothing is drawn outside
    // them.
    QCOMPARE(ink(image, image.rect()), ink(image, name) + ink(image, number));

    // Another company is drawn at once; the number changes with the stop.
    c.window.Combo1()->setCurrentIndex(1);
    QCOMPARE(c.tickets.calls.size(), 2);
    QCOMPARE(c.tickets.calls.last().company, qint16(1));
    QCOMPARE(c.tickets.calls.last().ticketNo, qint16(7));
    c.op.StepData(1);
    QCOMPARE(c.tickets.calls.last().company, qint16(1));
    QCOMPARE(c.tickets.calls.last().ticketNo, qint16(18));
    // Compares the number field alone: the name changes with the stop as well and would hide a
    // number that stayed the same.
    QVERIFY(shown(c.window).copy(number) != image.copy(number));

    // Unticked, the next stop leaves the picture blank; the page keeps the plug-in.
    c.options.setChkUseSeiriPrev(0);
    c.op.StepData(0);
    image = shown(c.window);
    QCOMPARE(ink(image, image.rect()), 0);
    QCOMPARE(dlg.plginProperties().size(), 6);
    QCOMPARE(c.options.txtSeiriPlgDir(), path);

    // The chooser empties the company list before it reads the chosen file.
    const QString junk = c.dir.filePath(QStringLiteral("junk.4SP"));
    // Two literals, because in one the E would be read as a further hexadecimal digit of \x7F.
    QVERIFY(writeBytes(junk, "\x7F" "ELF"));
    c.dialogs.fileDlg = [&](const QString &, const QString &) { return junk; };
    c.options.setChkUseSeiriPrev(1);
    dlg.show();
    dlg.showPage(5);
    QPushButton *chooser = dlg.findChild<QPushButton *>(QStringLiteral("Command1"));
    QVERIFY(chooser);
    chooser->click();
    // The file is refused with one message box, and by then the old plug-in's companies are gone:
    // the list is empty and the operation's company is -1, none chosen.
    QCOMPARE(c.window.Combo1()->count(), 0);
    QCOMPARE(c.op.company(), -1);
    QCOMPARE(c.boxes.shown.size(), 1);
}

void TestConsoleWindow::largeTicketShownWholeAboveTheList()
{
    Console c;
    preview::PluginHost host;
    c.tickets.forward = &host;
    const QString path = c.dir.filePath(QStringLiteral("t.4SP"));
    QVERIFY(writeBytes(path, stopAndNumber()));
    // Twice the area's size each way: the picture is the ticket scaled down whole.
    c.window.setPreviewSize(480, 240);
    c.options.setChkUseSeiriPrev(1);
    c.options.setTxtSeiriPlgDir(path);
    c.writeRoute(12, {{QStringLiteral("中央駅前"), 7}, {QStringLiteral("市役所"), 18}});
    c.setRoute(QStringLiteral("12"), QStringLiteral("1"));
    QVERIFY2(c.boxes.shown.isEmpty(), qPrintable(c.boxes.lastText()));
    // The operation keeps the ticket at full size; the scaling belongs to the window's area alone.
    QCOMPARE(c.op.preview().size(), QSize(480, 240));

    c.window.Check4()->click();
    const QRect area = c.window.picSeirikenPrev()->geometry();
    QVERIFY(area.width() < 480 && area.height() < 240);
    QVERIFY(area.right() < c.window.width());
    QVERIFY2(area.bottom() < c.window.Combo1()->geometry().top(), "the company list covers the ticket");
    // 480 x 240 is two to one. Whole pixels make the scaled sides round, hence the tolerance of 2.
    QVERIFY(qAbs(area.width() - 2 * area.height()) <= 2); // proportions kept
    // The ticket is there scaled, not cut: its number (140, 10, 50 x 60 on the ticket) shows
    // where the scale puts it, and nothing is drawn past the scaled ticket.
    const QImage image = shown(c.window);
    // The scale from ticket to area. With a picture 220 wide it would be about 0.46, and the
    // number's left edge at 140 would come to about 64. Were the ticket cut instead of scaled, the
    // number would not be found there.
    const qreal k = qreal(image.width()) / 480;
    QVERIFY(ink(image, QRectF(140 * k, 10 * k, 50 * k, 60 * k).toAlignedRect()) > 20);
    // The plug-in's ticket is 200 wide, so everything to the right of 200 * k has to be blank. The
    // rectangle reaches past the picture, which ink() allows for by clipping it.
    QCOMPARE(ink(image, QRectF(200 * k, 0, image.width(), image.height()).toAlignedRect()), 0);

    // The copy is the full-size ticket, not the scaled picture on show.
    c.window.MnuHideCopy()->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(480, 240));
}

void TestConsoleWindow::copyPutsThePreviewOnTheClipboard()
{
    Console c;
    preview::PluginHost host;
    c.tickets.forward = &host;
    const QString path = c.dir.filePath(QStringLiteral("t.4SP"));
    QVERIFY(writeBytes(path, stopAndNumber()));
    c.window.setPreviewSize(200, 80);
    c.options.setChkUseSeiriPrev(1);
    c.options.setTxtSeiriPlgDir(path);
    c.writeRoute(12, {{QStringLiteral("中央駅前"), 7}, {QStringLiteral("市役所"), 18}});
    c.setRoute(QStringLiteral("12"), QStringLiteral("1"));
    QVERIFY2(c.boxes.shown.isEmpty(), qPrintable(c.boxes.lastText()));
    QVERIFY(ink(c.op.preview(), c.op.preview().rect()) > 0);

    c.window.Check4()->click();
    c.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c.window));
    // A known text to begin with: the copy has to replace it, which the last check sees by the
    // text being gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::mouseClick(c.window.picSeirikenPrev(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!c.window.MnuHide()->isVisible());
    // The menu opens on the press of the right button, without waiting for its release; the left
    // click before it must not open it.
    QTest::mousePress(c.window.picSeirikenPrev(), Qt::RightButton, {}, QPoint(5, 5));
    QVERIFY(c.window.MnuHide()->isVisible());
    QCOMPARE(c.window.MnuHide()->actions(), QList<QAction *>{c.window.MnuHideCopy()});
    QCOMPARE(c.window.MnuHideCopy()->text(), QStringLiteral("コピー(&C)"));
    c.window.MnuHideCopy()->trigger();
    c.window.MnuHide()->hide();
    const QImage copied = QGuiApplication::clipboard()->image();
    // The clipboard may give the image back in another pixel format, and QImage compares formats
    // too, so both sides are brought to the same one first.
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), c.op.preview().convertToFormat(QImage::Format_RGB32));
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
}
