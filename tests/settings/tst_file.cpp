/*
 * Drives the settings file through LoadIni and SaveIni on a Rig: the real panel and options
 * dialog, with recording fakes for the message boxes and the console. A test typically puts bytes
 * at the file's path, loads them, and looks at the option values, the panel cells, the console's
 * log and the boxes; what a save writes is compared as bytes or decoded again. A second Rig on the
 * first one's folder plays a restart or another copy of the program. The outcome of a load decides
 * what the next save on the same Rig does with the old file, so the order of the two calls
 * matters.
 */
#include "tst_settings.h"

#include "fakes.h"
#include "unreadable.h"

#include "panel/chimeictl.h"
#include "panel/mdegit.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <QBuffer>
#include <QImage>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kz;

namespace {

// The tail of the error boxes that LoadIni shows. Boxes from SaveIni come without it, so the tests
// add it only to the messages of a load.
const QString kModule = QStringLiteral("\r\nモジュール:mdlIniIo.LoadIni()");

// A user's click on a control of the dialog, with its page (and sound frame) in front.
void clickOn(Rig &rig, const QString &name)
{
    QWidget *w = rig.control(name);
    // In a helper a failed QVERIFY2 returns from the helper alone: the test is marked as failed,
    // but its next lines still run.
    QVERIFY2(w, qPrintable(name));
    // The dialog has to be on screen before the isVisible check below can pass.
    rig.dlg.show();
    // The page is found by asking which Frame1 holds the control, so callers need not know where a
    // control lies.
    for (int i = 0; i < 6; ++i)
        if (rig.control(QStringLiteral("Frame1_%1").arg(i))->isAncestorOf(w)) rig.dlg.showPage(i);
    // The sound frames are switched by a real click on their Option5 button, as a user would do
    // it.
    for (int i = 0; i < 2; ++i)
        if (rig.control(QStringLiteral("Frame2_%1").arg(i))->isAncestorOf(w))
            QTest::mouseClick(rig.control(QStringLiteral("Option5_%1").arg(i)), Qt::LeftButton);
    QVERIFY2(w->isVisible() && w->isEnabled(), qPrintable(name));
    // A point near the left edge, where a check box or option button has its mark. The centre of a
    // wide one can lie beyond its text, outside the part that takes clicks.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
}

// Records whose texts are all empty but the fare folder "運賃": units end at known places.
SettingsRecords plainRecords()
{
    // shortFileKeepsWhatItDoesNotHold cuts the encoded form at fixed offsets; a text of another
    // length here would move the units after it.
    SettingsRecords r = changedRecords();
    r.option.path.Text2 = {QStringLiteral("運賃"), QString()};
    r.option.panel.txtSelectPanel = {};
    r.option.sound.txtSelectSound = {};
    r.option.seiriken.txtSeiriPlgDir.clear();
    r.option.seiriken.Label10.clear();
    return r;
}

// The three saved properties of the forty cells, in the order of DegitCellInfo's fields. Cells are
// numbered from 1. Values and colours are left out, so two panels can be compared by what the file
// keeps of each cell.
QList<DegitCellInfo> cellsOf(const Form1 &panel)
{
    QList<DegitCellInfo> cells;
    for (int i = 1; i <= 40; ++i)
        cells << DegitCellInfo{panel.Degit(i)->Shift(), panel.Degit(i)->ZeroMode(), panel.Degit(i)->FillZero()};
    return cells;
}

} // namespace

// No file is the normal state of a first start: the load shows no box, changes no option, does not
// touch the console and does not create the file.
void TestSettingsFile::missingFileIsSilent()
{
    Rig rig;
    const OptionInfo before = rig.applier.GetOptionInfo();
    rig.file.LoadIni();
    QVERIFY(rig.boxes.isEmpty());
    QVERIFY(rig.applier.GetOptionInfo() == before);
    QVERIFY(rig.console.log.isEmpty());
    QVERIFY(!QFileInfo::exists(rig.file.path()));
}

// A unit that the load dropped or the save wrote differently would show up here as a changed byte.
void TestSettingsFile::loadThenSaveWritesTheSameFile()
{
    Rig rig;
    const QByteArray bytes = settingslayout::encode(changedRecords());
    rig.writeFile(bytes);
    rig.file.LoadIni();
    QVERIFY2(rig.boxes.isEmpty(), qPrintable(rig.messages().join(QLatin1Char('|'))));
    rig.file.SaveIni();
    QVERIFY(rig.boxes.isEmpty());
    // Compared as hex, so that a mismatch can be read in the test's output.
    QCOMPARE(rig.fileBytes().toHex(), bytes.toHex());
}

void TestSettingsFile::changesOfEveryKindSurviveARestart()
{
    Rig a;
    // The answer of the folder dialog is set before the click that asks for it.
    a.dialogs.folderDlg = [](const QString &) { return QStringLiteral("/srv/運賃"); };
    clickOn(a, QStringLiteral("Command3_0"));
    QTest::keyClicks(a.control<QLineEdit>(QStringLiteral("Text2_1")), QStringLiteral("/srv/tape"));
    // The fake picks a colour and also fills a custom colour slot. The Rig gives the same cust to
    // the dialog and to the settings file, which is how slot 3 gets from here into the file.
    a.dialogs.chooseColor = [](quint32 &c, CustColors &custom) {
        c = 0x123456;
        custom[3] = 0xABCDEF;
        return 1;
    };
    clickOn(a, QStringLiteral("Command9_1"));
    a.dlg.showPage(1);
    a.control<QComboBox>(QStringLiteral("Combo2"))->setCurrentIndex(5);
    // clickOn fails on a hidden or disabled control, so one that shows or enables another has to
    // come before it. Check1 starts at 1, and its click turns it off.
    for (const char *name : {"Option3_1", "Option3_6", "Option3_2", "Option3_5", "Option2_1", "Option2_3", "Option6_0",
                             "Option7_1", "chkUseSeiriPrev", "Option4_2", "Check1", "Check4", "Check3_3"})
        clickOn(a, QLatin1String(name));
    a.dlg.showPage(2);
    // Setting the index from code works whether or not the list is enabled, which a click would
    // not.
    a.control<QComboBox>(QStringLiteral("Combo4_4"))->setCurrentIndex(149);
    a.values.setTxtSelectSound(9, QStringLiteral("/snd/二.mp3"));
    // The cells and the console state are not dialog controls: the save has to collect them from
    // the panel and the console. Cell 40 is the last one in the file.
    a.panel.Degit(7)->setZeroMode(2);
    a.panel.Degit(40)->setShift(3);
    a.console.state.EntryFrame = 1;

    // Taken before the save, as the state that the second Rig must reach. In it a chosen option
    // button is -1 and a ticked check box is 1.
    const OptionInfo changed = a.applier.GetOptionInfo();
    QCOMPARE(changed.path.Text2[0], QStringLiteral("/srv/運賃"));
    QCOMPARE(changed.path.Text2[1], QStringLiteral("/srv/tape"));
    QCOMPARE(changed.chimei.Command9[1], 0x123456);
    QCOMPARE(changed.panel.Combo2, 5);
    QCOMPARE(changed.panel.Check1, 0);
    QCOMPARE(changed.panel.Option3[1], -1);
    QCOMPARE(changed.sound.Option7[1], -1);
    QCOMPARE(changed.seiriken.Option4[2], -1);
    QCOMPARE(changed.degit.Check3[3], 1);
    QCOMPARE(changed.degit.Combo4[4], 149);
    a.file.SaveIni();
    QVERIFY(a.boxes.isEmpty());

    // The folder belongs to a's temporary directory, so a has to stay alive while b works in it.
    Rig b(a.dir.path());
    b.file.LoadIni();
    QVERIFY2(b.boxes.isEmpty(), qPrintable(b.messages().join(QLatin1Char('|'))));
    QVERIFY(b.applier.GetOptionInfo() == changed);
    QCOMPARE(b.cust[3], 0xABCDEF);
    QCOMPARE(cellsOf(b.panel), cellsOf(a.panel));
    QCOMPARE(b.console.state.EntryFrame, 1);
    // The restored values show in the dialog.
    QCOMPARE(b.control<QComboBox>(QStringLiteral("Combo2"))->currentIndex(), 5);
    QCOMPARE(b.control<QLineEdit>(QStringLiteral("Text2_1"))->text(), QStringLiteral("/srv/tape"));
    // This dialog has not been shown, so isVisible would be false for any control; isHidden tells
    // whether the frame itself was hidden.
    QVERIFY(!b.control(QStringLiteral("Frame6_0"))->isHidden());
    QVERIFY(!b.control(QStringLiteral("Frame10"))->isHidden());
}

void TestSettingsFile::loadAppliesCellsStripAndPosition()
{
    Rig rig;
    // A value from before the load, to show that the load blanks the cells: cell 3 must end as a
    // single space like the others.
    rig.panel.Degit(3)->setValue(42);
    const SettingsRecords r = changedRecords();
    rig.writeFile(settingslayout::encode(r));
    rig.file.LoadIni();
    QVERIFY(rig.boxes.isEmpty());
    for (int i = 1; i <= 40; ++i) {
        const M_Degit *cell = rig.panel.Degit(i);
        QCOMPARE(cell->Value(), QVariant(QStringLiteral(" ")));
        // Records count cells from 0 and the panel from 1, so cell 1 is r.cells[0].
        QCOMPARE(cell->Shift(), r.cells[size_t(i - 1)].Shift);
        QCOMPARE(cell->ZeroMode(), r.cells[size_t(i - 1)].ZeroMode);
        QCOMPARE(cell->FillZero(), r.cells[size_t(i - 1)].FillZero);
        QCOMPARE(cell->BackColor(), 0x112233u);
        QCOMPARE(cell->BaseForeColor(), 0x445566u);
        QCOMPARE(cell->DegitForeColor(), 0x778899u);
    }
    QCOMPARE(rig.panel.TimeDegit(1)->DegitForeColor(), 0x778899u);
    QCOMPARE(rig.panel.ChimeiCtl()->BackColor(), 0x000000u);
    QCOMPARE(rig.panel.ChimeiCtl()->ForeColor(), 0xFFFFFFu);
    QCOMPARE(rig.panel.ChimeiCtl()->FontMode(), 4);
    QVERIFY(rig.panel.ChimeiCtl()->FontBold());
    QCOMPARE(rig.panel.pos(), QPoint(100, 50));
    QCOMPARE(rig.console.state.HScroll0, 250);
    // SetOptionInfo re-applies the backlight, then the console state, then SetProp applies it again.
    QCOMPARE(rig.console.log, (QStringList{QStringLiteral("ApplyBacklight(0)"), QStringLiteral("SetCtrlDataInfo"),
                                           QStringLiteral("ApplyBacklight(0)")}));
    // These labels come from SetProp, the last step of the load. In
    // speedBarOutOfRangeStopsLoading, which stops before it, label 1 still shows.
    QVERIFY(rig.panel.lblSeiriNum(1)->isHidden());
    QCOMPARE(rig.panel.lblSeiriNum(2)->text(), QStringLiteral("０２"));
}

void TestSettingsFile::speedBarOutOfRangeStopsLoading()
{
    Rig rig;
    SettingsRecords r = changedRecords();
    // The console's bar takes 1 to 2000, so FakeConsole::SetCtrlDataInfo throws a KzError, which
    // LoadIni turns into one box with code 380.
    r.ctrl.HScroll0 = 5000;
    rig.writeFile(settingslayout::encode(r));
    rig.file.LoadIni();
    QCOMPARE(rig.messages(), QStringList{QStringLiteral("エラー Code:380\r\n内容:プロパティの値が不正です。") + kModule});
    QCOMPARE(rig.boxes[0].icon, MbIcon::None);
    QCOMPARE(rig.boxes[0].buttons, MbButtons::Ok);
    QCOMPARE(rig.boxes[0].title, QStringLiteral("カザミ"));
    // The options are in the dialog; the panel position and SetProp were not reached.
    QCOMPARE(rig.values.Text2(0), QStringLiteral("/data/運賃"));
    QCOMPARE(rig.values.Combo2(), 11);
    QCOMPARE(rig.values.Label10(), QStringLiteral("2027/01/09"));
    QCOMPARE(rig.panel.pos(), QPoint(0, 0));
    QVERIFY(!rig.panel.lblSeiriNum(1)->isHidden());
    // The throw comes before the fake stores the whole record, so the speed keeps its start value,
    // and before it logs, so the log below holds only the backlight call.
    QCOMPARE(rig.console.state.HScroll0, 1);
    QCOMPARE(rig.console.log, QStringList{QStringLiteral("ApplyBacklight(0)")});
}

void TestSettingsFile::listPositionOutOfRangeStopsLoading()
{
    Rig rig;
    SettingsRecords r = changedRecords();
    r.option.panel.Combo2 = 12; // the numbering list has positions 0 to 11
    rig.writeFile(settingslayout::encode(r));
    rig.file.LoadIni();
    QCOMPARE(rig.messages(), QStringList{QStringLiteral("エラー Code:380\r\n内容:プロパティの値が不正です。") + kModule});
    // What was set before the bad list position stays, for there is no roll-back. The console is
    // not reached: its log is empty.
    QCOMPARE(rig.values.Text2(1), QStringLiteral("/data/放送"));
    QCOMPARE(rig.values.Check1(), 0);
    QCOMPARE(rig.values.Command5(2), 0x070809u);
    QCOMPARE(rig.values.Check2(), 0);
    QVERIFY(rig.console.log.isEmpty());

    // The end writes the state over the file, but the user's file is kept beside it, and a save
    // after a good load makes no copy.
    const QByteArray original = rig.fileBytes();
    // The failed load is what makes this save keep a .bak.
    rig.file.SaveIni();
    QFile backup(rig.file.path() + QStringLiteral(".bak"));
    QVERIFY(backup.open(QIODevice::ReadOnly));
    QCOMPARE(backup.readAll().toHex(), original.toHex());
    QVERIFY(rig.fileBytes() != original);
    backup.close();
    // Removed so that the last check can tell whether a new copy was made. The file now holds what
    // the save above wrote, and it loads without a fault.
    QVERIFY(backup.remove());
    rig.file.LoadIni();
    rig.file.SaveIni();
    QVERIFY(!backup.exists());
}

void TestSettingsFile::twoCopiesKeepTheUsersOriginal()
{
    // Two copies of the program on one file that neither could load: both end, each writes its
    // whole file (the last wins), and the .bak holds the user's file, not the first copy's output.
    Rig first;
    // Works on the same file as first.
    Rig second(first.dir.path());
    SettingsRecords bad = changedRecords();
    bad.option.panel.Combo2 = 12;
    first.writeFile(settingslayout::encode(bad));
    const QByteArray original = first.fileBytes();
    first.file.LoadIni();
    // Both loads come before either save, so both copies remember a failed load and both have a
    // reason to keep the original.
    second.file.LoadIni();
    QCOMPARE(first.boxes.size(), 1);
    QCOMPARE(second.boxes.size(), 1);
    // A mark that tells the second copy's output from the first's.
    second.values.setText2(0, QStringLiteral("/second"));
    const QString backup = first.file.path() + QStringLiteral(".bak");
    auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };

    first.file.SaveIni();
    const QByteArray firstOutput = first.fileBytes();
    // The .bak is already there by now, and the file holds the first copy's output. Copying again
    // would lose the user's original.
    second.file.SaveIni();
    // Still the two boxes of the failed loads: neither save added one.
    QCOMPARE(first.boxes.size() + second.boxes.size(), 2);
    QCOMPARE(bytesOf(backup).toHex(), original.toHex());
    SettingsRecords last;
    QVERIFY(settingslayout::decode(first.fileBytes(), last));
    QCOMPARE(last.option.path.Text2[0], QStringLiteral("/second"));
    // The file between the two saves was whole as well.
    QVERIFY(settingslayout::decode(firstOutput, last));

    // A third copy loads the result without a fault: its end leaves the .bak alone.
    Rig third(first.dir.path());
    third.file.LoadIni();
    QVERIFY2(third.boxes.isEmpty(), qPrintable(third.messages().join(QLatin1Char('|'))));
    third.values.setText2(0, QStringLiteral("/third"));
    third.file.SaveIni();
    QCOMPARE(bytesOf(backup).toHex(), original.toHex());
    // Hidden files are listed too, so a temporary file left behind by a save would be found.
    QCOMPARE(QDir(first.dir.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{QStringLiteral("kazami.in4"), QStringLiteral("kazami.in4.bak")}));
}

void TestSettingsFile::zeroModeGoesThroughTheSetter()
{
    Rig rig;
    SettingsRecords r = changedRecords();
    // Index 4 is cell 5. The three numbers are out of range and are not stored raw: Shift 9 ends
    // as 3, ZeroMode 5 as 0 and FillZero 9 as 4, without a box.
    r.cells[4] = DegitCellInfo{9, 5, 9};
    rig.writeFile(settingslayout::encode(r));
    rig.file.LoadIni();
    QVERIFY(rig.boxes.isEmpty());
    QCOMPARE(rig.panel.Degit(5)->ZeroMode(), 0);
    QCOMPARE(rig.panel.Degit(5)->Shift(), 3);
    QCOMPARE(rig.panel.Degit(5)->FillZero(), 4);
}

// The load's change of each box is a click that toggles its dependants: Check1 goes from the
// start-up's 1 to 2 and disables Frame3, Check3(0) from 0 to 2 and enables its list.
void TestSettingsFile::greyedBoxesToggleTheirDependants()
{
    Rig rig;
    QVERIFY(rig.control(QStringLiteral("Frame3"))->isEnabled());
    SettingsRecords r = changedRecords();
    r.option.panel.Check1 = 2;
    r.option.degit.Check3 = {2, 0, 0, 0, 0};
    rig.writeFile(settingslayout::encode(r));
    rig.file.LoadIni();
    QVERIFY2(rig.boxes.isEmpty(), qPrintable(rig.messages().join(QLatin1Char('|'))));
    QCOMPARE(rig.values.Check1(), 2);
    QVERIFY(!rig.control(QStringLiteral("Frame3"))->isEnabled());
    QVERIFY(!rig.control(QStringLiteral("Combo2"))->isEnabled());
    QCOMPARE(rig.values.Check3(0), 2);
    QVERIFY(rig.control(QStringLiteral("Combo4_0"))->isEnabled());
    QVERIFY(rig.control(QStringLiteral("Check3_4"))->isEnabled());
    // Check3(1) is 0 in the file, so its list stays disabled while the list of the greyed
    // Check3(0) is enabled.
    QVERIFY(!rig.control(QStringLiteral("Combo4_1"))->isEnabled());
    // The user's click turns a greyed box on: another change, another toggle.
    clickOn(rig, QStringLiteral("Check1"));
    QCOMPARE(rig.values.Check1(), 1);
    QVERIFY(rig.control(QStringLiteral("Frame3"))->isEnabled());
}

void TestSettingsFile::cellCountIsIgnored()
{
    Rig rig;
    SettingsRecords r = changedRecords();
    r.cells[39] = DegitCellInfo{2, 3, 1};
    QByteArray bytes = settingslayout::encode(r);
    // The file ends with a two-byte count and forty cells of six bytes, 240 in all. The count is
    // little-endian, so 40 reads 28 00.
    const qsizetype count = bytes.size() - 240 - 2;
    QCOMPARE(bytes.mid(count, 2), QByteArray::fromHex("2800"));
    // The count now says 12, yet cells 13 and 40 must still load.
    bytes[count] = 12;
    rig.writeFile(bytes);
    rig.file.LoadIni();
    QVERIFY(rig.boxes.isEmpty());
    QCOMPARE(rig.panel.Degit(40)->Shift(), 2);
    QCOMPARE(rig.panel.Degit(40)->ZeroMode(), 3);
    QCOMPARE(rig.panel.Degit(13)->Shift(), r.cells[12].Shift);
}

void TestSettingsFile::shortFileKeepsWhatItDoesNotHold_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<QString>("fareFolder");
    QTest::addColumn<int>("combo2");
    QTest::addColumn<int>("cell7Shift");
    QTest::addColumn<int>("cell6Shift");
    // The numbers after the folder are what the values hold without the file: Combo2 at 0, cell 7
    // at the 1 set in the test, cell 6 at 0.
    QTest::newRow("empty file") << 0 << QString() << 0 << 1 << 0;
    QTest::newRow("inside PanelInfo") << 20 << QStringLiteral("運賃") << 0 << 1 << 0;
    // Cells start at 242 and take six bytes, so this cut at 282 leaves six whole cells and four
    // bytes of the seventh. Cell 7 keeps its 1 although the file still has its Shift: a cell is
    // taken whole or not at all.
    QTest::newRow("inside cell 7") << 242 + 6 * 6 + 4 << QStringLiteral("運賃") << 11 << 1 << 1;
}

void TestSettingsFile::shortFileKeepsWhatItDoesNotHold()
{
    QFETCH(int, cut);
    QFETCH(QString, fareFolder);
    QFETCH(int, combo2);
    QFETCH(int, cell7Shift);
    QFETCH(int, cell6Shift);
    Rig rig;
    // Differs from both the default and the file's 2, so a kept value can be told from a loaded
    // one.
    rig.panel.Degit(7)->setShift(1);
    const QByteArray bytes = settingslayout::encode(plainRecords());
    // 242 bytes before the cells and 240 for them. If this fails, the cuts in the table have to be
    // counted again.
    QCOMPARE(bytes.size(), 482);
    rig.writeFile(bytes.left(cut));
    rig.file.LoadIni();
    QVERIFY2(rig.boxes.isEmpty(), qPrintable(rig.messages().join(QLatin1Char('|'))));
    QCOMPARE(rig.values.Text2(0), fareFolder);
    QCOMPARE(rig.values.Combo2(), combo2);
    // Check1 follows Combo2: where the panel unit was read it is the file's 0, otherwise the
    // start-up's 1.
    QCOMPARE(rig.values.Check1(), combo2 == 11 ? 0 : 1);
    QCOMPARE(rig.panel.Degit(7)->Shift(), cell7Shift); // the file holds 2 for cell 7, 1 for cell 6
    QCOMPARE(rig.panel.Degit(6)->Shift(), cell6Shift);
    QCOMPARE(rig.panel.Degit(1)->Value(), QVariant(QStringLiteral(" ")));
}

void TestSettingsFile::extremePanelPositionsKeepTheirValues_data()
{
    QTest::addColumn<qint32>("left");
    QTest::addColumn<qint32>("top");
    // The hard end for rounding: -2147483648 / 15 is about -143165576.5, and the next whole pixel
    // times 15 is -2147483655, which a qint32 cannot hold.
    QTest::newRow("lowest") << std::numeric_limits<qint32>::min() << std::numeric_limits<qint32>::min();
    QTest::newRow("highest") << std::numeric_limits<qint32>::max() << std::numeric_limits<qint32>::max();
    // -15 is one pixel off the origin; 2147483640 is 143165576 times 15, the largest multiple of
    // 15 in the type.
    QTest::newRow("mixed") << qint32(-15) << qint32(2147483640);
}

void TestSettingsFile::extremePanelPositionsKeepTheirValues()
{
    QFETCH(qint32, left);
    QFETCH(qint32, top);
    Rig rig;
    SettingsRecords r = changedRecords();
    r.form = FormInfo{left, top};
    rig.writeFile(settingslayout::encode(r));
    rig.file.LoadIni();
    QVERIFY2(rig.boxes.isEmpty(), qPrintable(rig.messages().join(QLatin1Char('|'))));
    rig.file.SaveIni();
    SettingsRecords back;
    QVERIFY(settingslayout::decode(rig.fileBytes(), back));
    // Within a pixel's twips of what was stored, and never wrapped to the other end.
    QVERIFY2(qAbs(qint64(back.form.Left) - left) < 15, qPrintable(QString::number(back.form.Left)));
    QVERIFY2(qAbs(qint64(back.form.Top) - top) < 15, qPrintable(QString::number(back.form.Top)));
}

void TestSettingsFile::failedWriteKeepsTheOldFile()
{
    Rig rig;
    const QByteArray old = settingslayout::encode(changedRecords());
    rig.writeFile(old);
    // Files may not grow past 64 bytes: the new file cannot be written whole.
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that
    // SaveIni can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    rig.file.SaveIni();
    // Put back before the checks: a failing check returns at once, and the limit would then hold
    // for the rest of the test process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(rig.boxes.size(), 1);
    QVERIFY(rig.boxes[0].text.startsWith(QStringLiteral("エラー Code:")));
    QVERIFY(rig.boxes[0].text.contains(QStringLiteral("\r\n内容:")));
    QVERIFY(!rig.boxes[0].text.contains(QStringLiteral("モジュール")));
    QCOMPARE(rig.boxes[0].icon, MbIcon::None);
    // The file's name and the system's reason, in Japanese.
    QVERIFY2(rig.boxes[0].text.contains(rig.file.path()) && rig.boxes[0].text.contains(QStringLiteral("ディスクがいっぱいです")),
             qPrintable(rig.boxes[0].text));
    // The failed save must leave the old bytes in place and, by the listing below, no partial file
    // beside them.
    QCOMPARE(rig.fileBytes().toHex(), old.toHex());
    QCOMPARE(QDir(rig.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kazami.in4")});
}

void TestSettingsFile::nowhereToWriteReportsTheError()
{
    Rig rig;
    for (const char *name : {"closed", "closed-too"}) {
        QFile f(rig.dir.filePath(QLatin1String(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Both folders lie under plain files, so neither can exist.
    rig.file.setLocation(rig.dir.filePath(QStringLiteral("closed/bin")), QStringLiteral("kazami"),
                         rig.dir.filePath(QStringLiteral("closed-too/kazami")));
    rig.file.SaveIni();
    QCOMPARE(rig.messages(), QStringList{QStringLiteral("エラー Code:76\r\n内容:パスが見つかりません。")});
    rig.boxes.clear();
    // For a load, a place that cannot exist is the same as a missing file: no box.
    rig.file.LoadIni();
    QVERIFY(rig.boxes.isEmpty());
}

void TestSettingsFile::folderInPlaceOfTheFile()
{
    Rig rig;
    // Makes a folder under the settings file's own name.
    QVERIFY(QDir().mkpath(rig.file.path()));
    rig.file.LoadIni();
    // The box names the file and the reason.
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:75\r\n内容:設定ファイル「%1」を読めません（フォルダです）。").arg(rig.file.path()) + kModule});
    rig.boxes.clear();
    rig.file.SaveIni();
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:75\r\n内容:「%1」に書き込めません（同じ名前のフォルダがあります）。そのままにしています。")
                             .arg(rig.file.path())});
    QVERIFY(QFileInfo(rig.file.path()).isDir());
}

void TestSettingsFile::unreadableFileIsToldAndKept()
{
    Rig saved;
    saved.values.setText2(0, QStringLiteral("/srv/saved"));
    saved.file.SaveIni();
    QVERIFY(saved.boxes.isEmpty());
    const QByteArray before = saved.fileBytes();

    Rig rig(saved.dir.path());
    QVERIFY(kztest::makeUnreadable(rig.file.path()));
    {
        // Root can read a file whatever its mode bits say, so the load runs inside a NotRoot
        // scope. The braces end it before the checks.
        kztest::NotRoot user;
        QVERIFY(user.ok());
        rig.file.LoadIni();
    }
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:75\r\n内容:設定ファイル「%1」を読めません（読み取りが許可されていません）。")
                             .arg(rig.file.path()) +
                         kModule});
    // Nothing of the file was taken, and the file is as it was.
    QVERIFY(rig.values.Text2(0).isEmpty());
    // The end does not write over a file that could not be read.
    rig.boxes.clear();
    {
        kztest::NotRoot user;
        QVERIFY(user.ok());
        rig.file.SaveIni();
    }
    QCOMPARE(rig.messages().size(), 1);
    QVERIFY2(rig.messages()[0].startsWith(QStringLiteral("エラー Code:75\r\n内容:「%1」に書き込めません").arg(rig.file.path())),
             qPrintable(rig.messages()[0]));
    // The test needs its read right back before it can compare the bytes.
    QFile::setPermissions(rig.file.path(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(rig.fileBytes(), before);
}

void TestSettingsFile::readOnlyFileIsNamedWithItsReason()
{
    Rig saved;
    saved.values.setText2(0, QStringLiteral("/srv/kept"));
    saved.file.SaveIni();
    const QByteArray before = saved.fileBytes();
    Rig rig(saved.dir.path());
    // Loaded while the file is still readable and without a fault, so the box checked below can
    // only come from the save.
    rig.file.LoadIni();
    QVERIFY(rig.boxes.isEmpty());
    rig.values.setText2(0, QStringLiteral("/srv/changed"));
    // Read-only to everyone, in a folder any user reaches.
    QVERIFY(kztest::makeUnreadable(rig.file.path()));
    QVERIFY(QFile::setPermissions(rig.file.path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        kztest::NotRoot user;
        QVERIFY(user.ok());
        rig.file.SaveIni();
    }
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:75\r\n内容:「%1」に書き込めません（書き込む権限がありません）。元のファイルはそのままです。")
                             .arg(rig.file.path())});
    QFile::setPermissions(rig.file.path(), QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(rig.fileBytes(), before);
}

void TestSettingsFile::foreignFileIsToldAndKept_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Doubled until it holds at least 4000 bytes, well past the 482 of a settings file with nearly
    // empty texts; the next row is far shorter than one.
    QByteArray text = QStringLiteral("# カザミ\n\n路線バスの運賃表示器を、パソコンの画面に映します。\n").toUtf8();
    while (text.size() < 4000) text += text;
    QTest::newRow("a text") << text;
    QTest::newRow("a short text") << QByteArray("hello\n");
    QImage picture(16, 16, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(picture.save(&buffer, "PNG"));
    QTest::newRow("a picture") << png;
    // Texts that hold no control byte, but check boxes with values no file has.
    SettingsRecords odd = changedRecords();
    // Two ASCII spaces read as a 16-bit number, 8224. The rest of the record is valid, so the
    // check box alone has to give the file away.
    odd.option.panel.Check1 = 0x2020;
    QTest::newRow("check box of 8224") << settingslayout::encode(odd);
}

void TestSettingsFile::foreignFileIsToldAndKept()
{
    QFETCH(QByteArray, bytes);
    Rig rig;
    rig.writeFile(bytes);
    rig.file.LoadIni();
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:321\r\n内容:「%1」は設定ファイルではありません。読み込まずに、終了時に「%1.bak」として残します。")
                             .arg(rig.file.path()) +
                         kModule});
    // Nothing of it was taken.
    QVERIFY(rig.values.Text2(0).isEmpty());
    QCOMPARE(rig.panel.Degit(1)->ZeroMode(), qint16(0));
    // The end keeps the file whole beside, then writes the settings.
    rig.boxes.clear();
    // Set after the refused load, to show that the save writes the present settings and not the
    // foreign bytes.
    rig.values.setText2(0, QStringLiteral("/srv/after"));
    rig.file.SaveIni();
    QVERIFY2(rig.boxes.isEmpty(), qPrintable(rig.messages().join(QLatin1Char('|'))));
    QFile bak(rig.file.path() + QStringLiteral(".bak"));
    QVERIFY(bak.open(QIODevice::ReadOnly));
    QCOMPARE(bak.readAll().toHex(), bytes.toHex());
    SettingsRecords written;
    QVERIFY(settingslayout::decode(rig.fileBytes(), written));
    QCOMPARE(written.option.path.Text2[0], QStringLiteral("/srv/after"));
}

void TestSettingsFile::pipeOrDeviceInPlaceOfTheFile_data()
{
    QTest::addColumn<bool>("fifo");
    QTest::newRow("a FIFO") << true;
    QTest::newRow("a character device") << false;
}

void TestSettingsFile::pipeOrDeviceInPlaceOfTheFile()
{
    QFETCH(bool, fifo);
    Rig rig;
    const QByteArray name = QFile::encodeName(rig.file.path());
    if (fifo) {
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    } else if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        QSKIP("making a device needs root");
    }
    // Opened without waiting for a writer, and refused: neither read nor replaced.
    rig.file.LoadIni();
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:75\r\n内容:設定ファイル「%1」を読めません（パイプかデバイスで、通常のファイルではありません）。")
                             .arg(rig.file.path()) +
                         kModule});
    rig.boxes.clear();
    rig.file.SaveIni();
    QCOMPARE(rig.messages(),
             QStringList{QStringLiteral("エラー Code:75\r\n内容:「%1」に書き込めません（通常のファイルではありません）。そのままにしています。")
                             .arg(rig.file.path())});
    // lstat looks at the node itself. A save that wrote a new file and renamed it over this one
    // would have left a regular file here.
    struct stat st {};
    QCOMPARE(::lstat(name.constData(), &st), 0);
    QVERIFY(fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode));
}

void TestSettingsFile::hugeFileIsReadToItsLayoutsEnd()
{
    Rig saved;
    saved.values.setText2(0, QStringLiteral("/srv/huge"));
    saved.file.SaveIni();
    // Megabytes after the layout's end: read as the file it starts with, the rest ignored.
    QByteArray bytes = saved.fileBytes();
    // The bytes are 0xFF, not zeros, so any that were taken as settings would show.
    bytes.append(QByteArray(8 * 1024 * 1024, '\xFF'));
    saved.writeFile(bytes);
    Rig rig(saved.dir.path());
    rig.file.LoadIni();
    QVERIFY2(rig.boxes.isEmpty(), qPrintable(rig.messages().join(QLatin1Char('\n'))));
    QCOMPARE(rig.values.Text2(0), QStringLiteral("/srv/huge"));
}

void TestSettingsFile::configFolderWhenTheProgramFolderIsClosed()
{
    Rig open;
    QCOMPARE(open.file.path(), open.dir.filePath(QStringLiteral("kazami.in4")));

    Rig a;
    {
        QFile f(a.dir.filePath(QStringLiteral("closed")));
        // A plain file named "closed" makes the program folder "closed/bin" impossible, for root
        // too.
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const QString program = a.dir.filePath(QStringLiteral("closed/bin"));
    const QString config = a.dir.filePath(QStringLiteral("cfg/kazami"));
    a.file.setLocation(program, QStringLiteral("kazami"), config);
    // The path already points to the config folder, which does not exist yet: the save has to
    // create it.
    QCOMPARE(a.file.path(), config + QStringLiteral("/kazami.in4"));
    a.values.setText2(0, QStringLiteral("/srv/fares"));
    a.file.SaveIni();
    QVERIFY(a.boxes.isEmpty());
    QVERIFY(QFileInfo(config + QStringLiteral("/kazami.in4")).isFile());

    Rig b;
    // b gets the same two folders as a, so it must choose the same file again.
    b.file.setLocation(program, QStringLiteral("kazami"), config);
    b.file.LoadIni();
    QVERIFY(b.boxes.isEmpty());
    QCOMPARE(b.values.Text2(0), QStringLiteral("/srv/fares"));
}
