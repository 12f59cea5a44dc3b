// The settings file's byte layout and the options model, on Qt Core alone.
#include "testrun.h"

#include "records.h"

#include "platform/cp932.h"
#include "platform/kzerror.h"
#include "settings/demosettings.h"
#include "sizelimit.h"
#include "settings/optionrecords.h"
#include "settings/optionvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace kz;

// Checks the settings file's bytes, the option model filled from them, and the demo's own settings
// file. Sample records from changedRecords go through settingslayout::encode and decode, and
// SetOptionInfo and GetOptionInfo carry the option part into an OptionValues and back. The demo
// tests call demo::prepare on temporary folders and read the result with readRecords, so they lean
// on the same decoder that the layout tests check first. The last class sets single controls of a
// fresh OptionValues and asks its readers what they mean. The tests share no state: each builds
// its own records, model or folder.
class TestRecordLayout : public QObject {
    Q_OBJECT
private slots:
    void textCountAndBytes_data();
    void textCountAndBytes();
    void recordsSurviveEncodeAndDecode();
    void cutRecordKeepsItsValues_data();
    void cutRecordKeepsItsValues();
    void optionsCopyBothWays();
    void badListPositionStopsTheCopy();
    void textInAnotherEncodingIsKeptToItsFirstBadByte();
};

// The count column is in bytes of code page 932, not in characters: 運賃 is two characters but
// counts 4.
void TestRecordLayout::textCountAndBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("kept");
    QTest::newRow("fare") << QStringLiteral("運賃") << 4 << QStringLiteral("運賃");
    QTest::newRow("empty") << QString() << 0 << QString();
    QTest::newRow("ascii path") << QStringLiteral("/a b/c.wav") << 10 << QStringLiteral("/a b/c.wav");
    // Too long for the count: cut before the character that would not fit whole.
    QTest::newRow("double-byte cut") << QString(20000, QChar(0x904B)) << 32766 << QString(16383, QChar(0x904B));
    // The single-byte letter makes the total odd: 1 + 16383 * 2 = 32767, the highest count used
    // here. In the row before, 16383 characters give 32766, and one more would need 32768.
    QTest::newRow("odd length cut") << QStringLiteral("a") + QString(20000, QChar(0x904B)) << 32767
                                    << QStringLiteral("a") + QString(16383, QChar(0x904B));
}

// The stored form is a two-byte count, low byte first, then the text's bytes. The count must agree
// with the array's size as well as with the table, because a decoder finds the next field by it.
void TestRecordLayout::textCountAndBytes()
{
    QFETCH(QString, text);
    QFETCH(int, count);
    QFETCH(QString, kept);
    const QByteArray stored = settingslayout::encodeText(text);
    QCOMPARE(stored.size(), 2 + count);
    QCOMPARE(quint8(stored[0]) | (quint8(stored[1]) << 8), count);
    QCOMPARE(cp932::decode(stored.mid(2)), kept);
    // Literal bytes pin the layout itself. Without them an encoder and a decoder that shared the
    // same mistake would still agree with each other: 04 00 is the count, 89 5e 92 c0 the two
    // characters.
    if (text == QStringLiteral("運賃")) QCOMPARE(stored, QByteArray::fromHex("0400895e92c0"));
}

// A round trip over records that have been changed from their defaults, so a field the layout
// drops would come back as a default and differ.
void TestRecordLayout::recordsSurviveEncodeAndDecode()
{
    const SettingsRecords written = changedRecords();
    QByteArray bytes = settingslayout::encode(written);
    // Bytes after the layout are not read.
    bytes.append("trailing");
    SettingsRecords read;
    QVERIFY(settingslayout::decode(bytes, read));
    QVERIFY(read.option == written.option);
    QCOMPARE(read.ctrl.EntryFrame, written.ctrl.EntryFrame);
    QCOMPARE(read.ctrl.HScroll0, written.ctrl.HScroll0);
    QCOMPARE(read.ctrl.Left, written.ctrl.Left);
    QCOMPARE(read.ctrl.Top, written.ctrl.Top);
    QVERIFY(read.form == written.form);
    QVERIFY(read.cust == written.cust);
    QVERIFY(read.cells == written.cells);
}

void TestRecordLayout::cutRecordKeepsItsValues_data()
{
    // The written records have one text of 4 bytes (the fare folder) and all others empty, so the
    // units end at 8, 48, 80, 92, 130, 142, 164, 172, 240, the count at 242, the cells at 482.
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("cells");
    QTest::newRow("nothing") << 0 << 0 << 0;
    QTest::newRow("inside the first text") << 5 << 0 << 0;
    QTest::newRow("inside PanelInfo") << 20 << 1 << 0;
    QTest::newRow("after DegitInfo") << 80 << 3 << 0;
    QTest::newRow("inside SoundInfo") << 100 << 4 << 0;
    QTest::newRow("inside CustColors") << 200 << 8 << 0;
    QTest::newRow("before the cell count") << 240 << 9 << 0;
    // 242 is where the cells start, 6 * 6 passes six whole cells and 4 more bytes reach into the
    // seventh, which takes 6. The cut one must not be taken, so 6 cells are expected.
    QTest::newRow("inside cell 7") << 242 + 6 * 6 + 4 << 9 << 6;
    QTest::newRow("whole") << 482 << 9 << 40;
}

// Cuts the encoded bytes at a given place and checks that a unit is taken whole or not at all.
// With a cut at 100, units 1 to 4 come from the written records and units 5 to 9 keep what the
// target held before.
void TestRecordLayout::cutRecordKeepsItsValues()
{
    QFETCH(int, cut);
    QFETCH(int, records);
    QFETCH(int, cells);
    SettingsRecords written = changedRecords();
    // The texts are the parts of varying length. One text of 4 bytes and the rest empty fix the
    // places the table counts on: the first unit is 2 + 4 for 運賃 and 2 for the empty text, so it
    // ends at 8.
    written.option.path.Text2 = {QStringLiteral("運賃"), QString()};
    written.option.panel.txtSelectPanel = {};
    written.option.sound.txtSelectSound = {};
    written.option.seiriken.txtSeiriPlgDir.clear();
    written.option.seiriken.Label10.clear();
    const QByteArray bytes = settingslayout::encode(written);
    // Guards the table's numbers: if the layout grows or shrinks, this fails before the cuts give
    // misleading results.
    QCOMPARE(bytes.size(), 482);

    const SettingsRecords before;
    SettingsRecords read;
    // decode reports success just for the full length, yet it still fills in the units that were
    // complete.
    QCOMPARE(settingslayout::decode(bytes.left(cut), read), cut == bytes.size());
    auto check = [&](int unit, auto member) {
        const bool taken = records >= unit;
        QVERIFY2(member(read) == member(taken ? written : before), qPrintable(QStringLiteral("record %1").arg(unit)));
    };
    check(1, [](const SettingsRecords &r) { return r.option.path; });
    check(2, [](const SettingsRecords &r) { return r.option.panel; });
    check(3, [](const SettingsRecords &r) { return r.option.degit; });
    check(4, [](const SettingsRecords &r) { return r.option.chimei; });
    check(5, [](const SettingsRecords &r) { return r.option.sound; });
    check(6, [](const SettingsRecords &r) { return r.option.seiriken; });
    check(7, [](const SettingsRecords &r) { return std::make_pair(r.ctrl.HScroll0, r.ctrl.Top); });
    check(8, [](const SettingsRecords &r) { return r.form; });
    check(9, [](const SettingsRecords &r) { return r.cust; });
    for (int i = 0; i < 40; ++i)
        QVERIFY2(read.cells[size_t(i)] == (i < cells ? written : before).cells[size_t(i)],
                 qPrintable(QStringLiteral("cell %1").arg(i + 1)));
}

// The whole comparison would also hold if both copies left out the same step and the defaults
// matched, so two controls are read directly as well.
void TestRecordLayout::optionsCopyBothWays()
{
    OptionValues values;
    const OptionInfo info = changedRecords().option;
    SetOptionInfo(values, info, nullptr);
    QVERIFY(GetOptionInfo(values) == info);
    QCOMPARE(values.Combo4(4), qint16(149));
    QCOMPARE(values.txtSelectSound(10), QStringLiteral("/snd/音10.wav"));
}

// SetOptionInfo copies in order and throws at the first value a control refuses. It does not roll
// back, so a caller that catches the error holds a partly filled model.
void TestRecordLayout::badListPositionStopsTheCopy()
{
    OptionValues values;
    OptionInfo info = changedRecords().option;
    info.chimei.Combo3 = 5; // the font list has positions 0 to 4
    try {
        SetOptionInfo(values, info, nullptr);
        QFAIL("no error");
    } catch (const KzError &e) {
        QCOMPARE(e.number(), err::InvalidPropertyValue);
    }
    // Everything before the list is in, nothing after it.
    QCOMPARE(values.Command9(1), 0xFFFFFFu);
    QVERIFY(values.txtSelectSound(0).isEmpty());
}

void TestRecordLayout::textInAnotherEncodingIsKeptToItsFirstBadByte()
{
    // A text written by another program in another encoding: 0xFF 0xFF is no code-page-932
    // character, so the text ends before it.
    SettingsRecords before;
    // A marker in the second text: if decoding stopped at the bad bytes, "/kept" would still be
    // there instead of "/announce/".
    before.option.path.Text2[1] = QStringLiteral("/kept");
    QByteArray bytes;
    const QByteArray bad = QByteArray("/a") + QByteArray("\xFF\xFF", 2) + QByteArray("b/");
    // The count is put together by hand because the bad bytes are no encoded text. It is 6 for
    // "/a", the two 0xFF and "b/", and the reader has to move on by all 6 even though it keeps
    // just the first two.
    char count[2];
    qToLittleEndian<quint16>(quint16(bad.size()), count);
    bytes.append(count, 2);
    bytes.append(bad);
    bytes.append(settingslayout::encodeText(QStringLiteral("/announce/")));
    SettingsRecords r = before;
    QVERIFY(!settingslayout::decode(bytes, r)); // the file ends after the first record
    QCOMPARE(r.option.path.Text2[0], QStringLiteral("/a"));
    // The next field is read from its own place, not shifted by the bad bytes.
    QCOMPARE(r.option.path.Text2[1], QStringLiteral("/announce/"));
}

// The demo's settings, as the build and `kazami --demo` make them.
class TestDemoSettings : public QObject {
    Q_OBJECT
private slots:
    void buildDemoKeepsItsSettingsBesideIt();
    void installedDemoKeepsItsSettingsInTheConfigFolder();
    void madeOnFirstUseWithTheDemosFolders();
    void userChangesStay();
    void remadeWhenTheDemoHasMoved();
    void unwritableFileIsTold();
    void fullDiskIsTold();
};

namespace {
// Gives default records when the file cannot be opened, and ignores decode's result, so a missing
// or short file shows up as a wrong value in the calling test.
SettingsRecords readRecords(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    SettingsRecords r;
    settingslayout::decode(f.readAll(), r);
    return r;
}
} // namespace

// The demo folder lies inside the folder given second, so the settings go into the demo folder and
// the config folder is not used.
void TestDemoSettings::buildDemoKeepsItsSettingsBesideIt()
{
    QCOMPARE(demo::settingsPath(QStringLiteral("/b/build/demo"), QStringLiteral("/b/build"), QStringLiteral("/h/.config/kazami")),
             QStringLiteral("/b/build/demo/demo.in4"));
    // The same folder written another way.
    QCOMPARE(demo::settingsPath(QStringLiteral("/b/build/./demo/"), QStringLiteral("/b/build"), QStringLiteral("/h/c")),
             QStringLiteral("/b/build/demo/demo.in4"));
}

// Here the demo folder is outside the second folder, and the file goes to the config folder given
// third.
void TestDemoSettings::installedDemoKeepsItsSettingsInTheConfigFolder()
{
    QCOMPARE(demo::settingsPath(QStringLiteral("/usr/share/kazami/demo"), QStringLiteral("/usr/bin"),
                                QStringLiteral("/h/.config/kazami")),
             QStringLiteral("/h/.config/kazami/demo.in4"));
}

// prepare has to create the missing parent folders as well as the file. The folder texts end in a
// slash, while the sounds are full file paths.
void TestDemoSettings::madeOnFirstUseWithTheDemosFolders()
{
    QTemporaryDir tmp;
    const QString demoFolder = tmp.filePath(QStringLiteral("demo"));
    QVERIFY(QDir().mkpath(demoFolder));
    const QString file = tmp.filePath(QStringLiteral("config/kazami/demo.in4")); // folder not there yet
    QString error;
    QVERIFY(demo::prepare(demoFolder, file, &error));
    const SettingsRecords r = readRecords(file);
    QCOMPARE(r.option.path.Text2[0], demoFolder + QLatin1Char('/'));
    QCOMPARE(r.option.path.Text2[1], demoFolder + QLatin1Char('/'));
    QCOMPARE(r.option.sound.txtSelectSound[1], demoFolder + QStringLiteral("/click.wav"));
    QCOMPARE(r.option.sound.txtSelectSound[0], demoFolder + QStringLiteral("/route-set.mp3"));
    QCOMPARE(r.option.sound.txtSelectSound[7], demoFolder + QStringLiteral("/step.mid"));
    // The options load into the model without an error.
    OptionValues values;
    SetOptionInfo(values, r.option, nullptr);
    QCOMPARE(values.Text2(0), demoFolder + QLatin1Char('/'));
}

// The first prepare makes the file, the test then edits one sound in it, and the second prepare
// must leave that edit alone because the demo folder has not changed.
void TestDemoSettings::userChangesStay()
{
    QTemporaryDir tmp;
    const QString demoFolder = tmp.path();
    const QString file = tmp.filePath(QStringLiteral("demo.in4"));
    QVERIFY(demo::prepare(demoFolder, file, nullptr));
    SettingsRecords r = readRecords(file);
    r.option.sound.txtSelectSound[1] = QStringLiteral("/my/own.wav");
    {
        // The inner block closes the file before prepare runs again. Bytes still in QFile's buffer
        // would otherwise be missing from what prepare reads.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(settingslayout::encode(r));
    }
    QVERIFY(demo::prepare(demoFolder, file, nullptr));
    QCOMPARE(readRecords(file).option.sound.txtSelectSound[1], QStringLiteral("/my/own.wav"));
}

void TestDemoSettings::remadeWhenTheDemoHasMoved()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("demo.in4"));
    const QString old = tmp.filePath(QStringLiteral("old"));
    QVERIFY(QDir().mkpath(old));
    QVERIFY(demo::prepare(old, file, nullptr));
    // The paths stored in the file now name a folder that is gone, which sets this case apart from
    // a user's own change in userChangesStay.
    QVERIFY(QDir(old).removeRecursively());
    const QString now = tmp.filePath(QStringLiteral("new"));
    QVERIFY(QDir().mkpath(now));
    QVERIFY(demo::prepare(now, file, nullptr));
    QCOMPARE(readRecords(file).option.path.Text2[0], now + QLatin1Char('/'));
}

// A plain file standing where a folder is needed makes the failure independent of permissions, so
// the test also holds for a user who may write everywhere.
void TestDemoSettings::unwritableFileIsTold()
{
    QTemporaryDir tmp;
    QFile plain(tmp.filePath(QStringLiteral("a-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString error;
    // The settings' folder would have to be made where a file is.
    QVERIFY(!demo::prepare(tmp.path(), tmp.filePath(QStringLiteral("a-file/demo.in4")), &error));
    QVERIFY(error.contains(QStringLiteral("a-file/demo.in4")));
}

void TestDemoSettings::fullDiskIsTold()
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("demo.in4"));
    // The demo's file is some 500 bytes: under a 100-byte limit it cannot be written whole.
    const kztest::ChildRun r = kztest::underFileSizeLimit(100, [&](QByteArray &out) {
        QString error;
        const bool ok = demo::prepare(tmp.path(), file, &error);
        out = error.toUtf8();
        return ok ? 0 : 1;
    });
    QCOMPARE(r.status, 1);
    const QString error = QString::fromUtf8(r.output);
    QVERIFY2(error.contains(file) && error.contains(QStringLiteral("ディスクがいっぱいです")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(file));
    // Hidden files are listed too, so a temporary file left behind by the failed write would be
    // found.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The readers by meaning against the controls they stand for, on the values a user can leave.
class TestReadersByMeaning : public QObject {
    Q_OBJECT
private slots:
    void ticketDateMode_data();
    void ticketDateMode();
    void userPanelPicture_data();
    void userPanelPicture();
    void soundsAndCells();
};

void TestReadersByMeaning::ticketDateMode_data()
{
    QTest::addColumn<int>("button"); // the Option4 button selected, -1 none
    QTest::addColumn<int>("mode");
    QTest::newRow("system date at every stop") << 0 << int(OptionValues::TicketDate::EveryStop);
    QTest::newRow("date of the route setting") << 1 << int(OptionValues::TicketDate::RouteSet);
    QTest::newRow("fixed date") << 2 << int(OptionValues::TicketDate::Fixed);
    QTest::newRow("none selected: fixed") << -1 << int(OptionValues::TicketDate::Fixed);
}

void TestReadersByMeaning::ticketDateMode()
{
    QFETCH(int, button);
    QFETCH(int, mode);
    OptionValues v;
    // Selecting a button is written as -1. Writing 0 to button 0 takes its selection away, which
    // gives the state with none selected.
    if (button >= 0)
        v.setOption4(button, -1);
    else
        v.setOption4(0, 0);
    QCOMPARE(int(v.ticketDateMode()), mode);
}

// The user picture has its own button number for each state: 6 for OFF, 2 for ON1, 5 for ON2. The
// first row selects 6 while the individual choice is off, and the button must then count for
// nothing.
void TestReadersByMeaning::userPanelPicture_data()
{
    QTest::addColumn<bool>("individual"); // Option3(1): each state chosen on its own
    QTest::addColumn<int>("userButton");  // the state's "ユーザーパネル" button selected
    QTest::addColumn<QList<bool>>("user"); // OFF, ON1, ON2
    QTest::newRow("automatic") << false << 6 << QList<bool>{false, false, false};
    QTest::newRow("OFF's user picture") << true << 6 << QList<bool>{true, false, false};
    QTest::newRow("ON1's user picture") << true << 2 << QList<bool>{false, true, false};
    QTest::newRow("ON2's user picture") << true << 5 << QList<bool>{false, false, true};
    QTest::newRow("individual, all built in") << true << -1 << QList<bool>{false, false, false};
}

void TestReadersByMeaning::userPanelPicture()
{
    QFETCH(bool, individual);
    QFETCH(int, userButton);
    QFETCH(QList<bool>, user);
    OptionValues v;
    v.setOption3(individual ? 1 : 0, -1);
    if (userButton >= 0) v.setOption3(userButton, -1);
    for (int state = 0; state < 3; ++state) QCOMPARE(v.userPanelPicture(state), user.at(state));
    QVERIFY_THROWS_EXCEPTION(KzError, v.userPanelPicture(3));
}

// Each box holds its own number as a file name, so a reader that looks in the wrong box shows
// which one it took. Flags count on from the first box: stepping flag 3 is box 7 + 3 = 10,
// announcement flag 1 is box 3 + 1 = 4.
void TestReadersByMeaning::soundsAndCells()
{
    OptionValues v;
    for (int box : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}) v.setTxtSelectSound(box, QStringLiteral("%1.wav").arg(box));
    QCOMPARE(v.routeSetSound(), QStringLiteral("0.wav"));
    QCOMPARE(v.keySound(), QStringLiteral("1.wav"));
    QVERIFY(!v.steppingSoundByColumn()); // the default: one sound for every step
    v.setOption2(1, -1);
    QVERIFY(v.steppingSoundByColumn());
    QCOMPARE(v.steppingSound(), QStringLiteral("7.wav"));
    QCOMPARE(v.steppingSoundForFlag(3), QStringLiteral("10.wav"));
    QVERIFY(!v.announcementSoundByLine());
    v.setOption2(3, -1);
    QVERIFY(v.announcementSoundByLine());
    QCOMPARE(v.announcementSound(), QStringLiteral("3.wav"));
    QCOMPARE(v.announcementSoundForFlag(1), QStringLiteral("4.wav"));
    QVERIFY(!v.steppingSoundWaits());
    v.setOption6(0, -1);
    QVERIFY(v.steppingSoundWaits());
    QVERIFY(v.announcementSoundWaits());
    v.setOption7(1, -1);
    QVERIFY(!v.announcementSoundWaits());
    v.setCombo1(-1);
    QCOMPARE(v.steppingSoundColumn(), 0); // none chosen
    // List positions start at 0 and cells at 1, so position 39 stands for cell 40.
    v.setCombo4(2, 39);
    v.setCheck3(2, 1);
    QCOMPARE(v.informationCell(OptionValues::Information::Route), 40);
    QVERIFY(v.informationShown(OptionValues::Information::Route));
    v.setCheck3(2, 2); // greyed is not shown
    QVERIFY(!v.informationShown(OptionValues::Information::Route));
    v.setCheck1(2); // greyed labels are shown
    QVERIFY(v.ticketNumbersShown());
}

int main(int argc, char **argv)
{
    return kztest::runEach<QCoreApplication, TestRecordLayout, TestDemoSettings, TestReadersByMeaning>(argc, argv);
}

#include "tst_options.moc"
