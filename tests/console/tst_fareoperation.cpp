/*
 * Drives the fare operation through a Model built afresh in each test function, and checks the
 * cells, the strip, the sound log, the message boxes and the state left behind. A typical run
 * writes a numbered route file and sets the route with a section, which loads the announcements,
 * lights the cells for a lamp test and shows the start stop; steps then go on from there.
 * Sections, records and cells count from 1 but CurrentIndex counts from 0, so section 3 is index
 * 2. In the default route data a fare is the record times 100 plus the cell, so 205 is record 2,
 * cell 5.
 */
#include "tst_fareoperation.h"
#include "unreadable.h"

#include <QDir>

#include "model.h"

#include "platform/kzerror.h"

#include <QDate>
#include <QSignalSpy>
#include <QTest>

using namespace kz;
using namespace kztest;

// ---- route entry and setting ----------------------------------------------------------------

void TestRouteSetting::keypad_data()
{
    // Keys 10 and 11 choose the route or the section as the target and empty it; the digits that
    // follow are appended there. In the fourth row 10, 7, 11, 3 gives route 7 and section 3, then
    // 10 empties the route again and 8 is typed into it while the section keeps its 3.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("section");
    QTest::newRow("route keeps five digits") << QList<int>{10, 1, 2, 3, 4, 5, 6} << "12345" << "";
    QTest::newRow("section keeps three") << QList<int>{11, 1, 2, 3, 4} << "" << "123";
    QTest::newRow("before any target: section") << QList<int>{4, 2} << "" << "42";
    QTest::newRow("route key empties only route") << QList<int>{10, 7, 11, 3, 10, 8} << "8" << "3";
    QTest::newRow("section key empties only section") << QList<int>{11, 9, 10, 1, 11, 2} << "1" << "2";
}

void TestRouteSetting::keypad()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, route);
    QFETCH(QString, section);
    Model b;
    for (int k : keys) b.op.keyClick(k);
    QCOMPARE(b.op.routeDisplay(), route);
    QCOMPARE(b.op.sectionDisplay(), section);
}

void TestRouteSetting::keysAlwaysSound()
{
    Model b;
    for (int k : {10, 1, 2, 3, 4, 5, 6}) b.op.keyClick(k); // the sixth digit is ignored but sounds
    QCOMPARE(b.log.entries.size(), 7);
    for (const QString &e : b.log.entries) QCOMPARE(e, QStringLiteral("play S1 key.wav async 0"));
}

// The route lists join in the order of their numbers: 3 from list 1, 0 from list 2 and 5 from list
// 4 make 305. Section 2 is below the three records written, so the setting is not refused.
void TestRouteSetting::listsSoundAndJoin()
{
    Model b;
    b.writeRoute(305, route(3));
    b.op.routeListClick(1, 3);
    b.op.routeListClick(2, 0);
    b.op.routeListClick(4, 5); // lists 0 and 3 stay unselected and add nothing
    b.op.sectionListClick(2, 2);
    // Compared before SetRoute runs, so the route.wav entry here comes from the list clicks and
    // not from the setting.
    QCOMPARE(b.log.entries, (QStringList{"play S1 key.wav async 0", "play S1 key.wav async 0",
                                         "play S1 key.wav async 0", "play S1 route.wav async 0"}));
    b.op.SetRoute(0);
    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    QCOMPARE(b.fares.state.RouteText, QStringLiteral("305"));
    QCOMPARE(b.fares.state.Section, qint16(2));
    QVERIFY(b.stripShows(QStringLiteral("停留所2")));
}

// The hooks on the tape load and on the wait sample the state in the middle of the setting,
// because the end state alone cannot show in which order the steps ran.
void TestRouteSetting::setRouteInOrder()
{
    Model b;
    b.writeRoute(12, route(10));
    // At the announcement load the fare file is not read yet; during the lamp test every cell is lit
    // and the strip says so; the start stop comes after the pause.
    int countAtTapeLoad = -1;
    // A marker that differs from the 10 records in the file: finding 77 at the tape load proves
    // that the count had not been read by then.
    b.fares.state.RecordCount = 77;
    b.tape.onLoad = [&] { countAtTapeLoad = b.fares.state.RecordCount; };
    // These flags start at the values that fail the checks below, so the test also fails if the
    // wait is never reached.
    bool litDuringWait = false;
    bool stripDuringWait = false;
    bool steppingDuringWait = true;
    b.waits.onWait = [&](int) {
        litDuringWait = true;
        for (int i = 1; i <= 40; ++i) litDuringWait &= b.lit(i);
        stripDuringWait = b.stripShows(QStringLiteral("系統選別中"));
        steppingDuringWait = b.op.enables().stepping;
    };
    b.setRoute(QStringLiteral("12"), QStringLiteral("3"));

    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    // Neighbouring positions in the log: nothing else may be logged between the route sound and
    // the tape load.
    QCOMPARE(b.log.indexOf("play S1 route.wav"), b.log.indexOf("tapeload") - 1);
    QCOMPARE(b.log.entries.at(b.log.indexOf("tapeload")), QStringLiteral("tapeload %1/tape/|12").arg(b.dir.path()));
    QCOMPARE(countAtTapeLoad, 77);
    QCOMPARE(b.waits.waited, QList<int>{3000});
    QVERIFY(litDuringWait);
    QVERIFY(stripDuringWait);
    QVERIFY(!steppingDuringWait);
    QVERIFY(b.op.enables().stepping);
    QVERIFY(b.op.enables().displayClear);
    QCOMPARE(b.fares.state.RecordCount, qint16(10));
    QCOMPARE(b.fares.state.CurrentIndex, qint16(2));
    // Record 3 from cell 3 on; cells 1 and 2 keep the 0 of the lamp test's end.
    QCOMPARE(b.cellInt(1), 0);
    QCOMPARE(b.cellInt(2), 0);
    QCOMPARE(b.cellInt(3), 303);
    QCOMPARE(b.cellInt(40), 340);
    QVERIFY(b.stripShows(QStringLiteral("停留所3")));
    // Stop 4 would be on the strip if the section were used as an index without taking off 1.
    QVERIFY(!b.stripShows(QStringLiteral("停留所4")));
    QVERIFY(!b.stripShows(QString()));
    QCOMPARE(b.op.routeSetDate(), QStringLiteral("03-14-2026")); // the clock's date
    QVERIFY(b.operationAgrees());
}

void TestRouteSetting::sectionBounds_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("300") << "300" << 300;
    QTest::newRow("301") << "301" << 300;
    QTest::newRow("999") << "999" << 300;
}

// The section is limited to 1 to 300, and the state holds the limited value even when the setting
// is refused. The file has five records, so sections 7 and 300 are too high for it, but only the
// limit is compared here.
void TestRouteSetting::sectionBounds()
{
    QFETCH(QString, section);
    QFETCH(int, expected);
    Model b;
    b.writeRoute(1, route(5));
    b.setRoute(QStringLiteral("1"), section);
    QCOMPARE(int(b.fares.state.Section), expected);
}

void TestRouteSetting::refusals_data()
{
    // The number of records to write: -1 writes no file at all, and -3 writes two records under a
    // count of -3.
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("指定した系統のデータがありません...");
    const QString zero = QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");
    const QString beyond = QStringLiteral("指定した区間はデータの数よりも多いです...\r\n  解決法：正しい区間を入力して下さい.");
    QTest::newRow("missing route") << -1 << "1" << none;
    QTest::newRow("no records") << 0 << "1" << zero;
    // The section has to be below the count, so the last record cannot be set directly but only
    // reached by stepping. With a single record even section 1 is refused.
    QTest::newRow("section equal to count") << 10 << "10" << beyond;
    QTest::newRow("section above count") << 10 << "25" << beyond;
    QTest::newRow("one record never sets") << 1 << "1" << beyond;
    // Unlike 0, a negative count gets past the check for no data and fails the comparison with the
    // section, since 1 is not below -3.
    QTest::newRow("negative count") << -3 << "1" << beyond;
}

void TestRouteSetting::refusals()
{
    QFETCH(int, records);
    QFETCH(QString, section);
    QFETCH(QString, message);
    Model b;
    // Route 4 at stop 2 gives the board and the table known contents, so that anything the refused
    // setting changes shows up: cell 5 has to stay at 205.
    b.writeRoute(4, route(6, QStringLiteral("前")));
    b.setRoute(QStringLiteral("4"), QStringLiteral("2"));
    QVERIFY(b.boxes.shown.isEmpty());
    if (records == -3)
        b.writeRoute(9, route(2), -3);
    else if (records >= 0)
        b.writeRoute(9, route(records));
    // Emptied so that the tape load and the pause checked below can only belong to the refused
    // setting.
    b.log.entries.clear();
    b.waits.waited.clear();
    b.setRoute(QStringLiteral("9"), section);
    QCOMPARE(b.boxes.shown.size(), 1);
    QCOMPARE(b.boxes.lastText(), message);
    QCOMPARE(b.boxes.shown.last().icon, MbIcon::None);
    QCOMPARE(b.boxes.shown.last().buttons, MbButtons::Ok);
    // The announcements were asked for; the board, the table and the stop stay as they were.
    QVERIFY(b.log.indexOf("tapeload") >= 0);
    QVERIFY(b.waits.waited.isEmpty());
    QCOMPARE(b.fares.state.CurrentIndex, qint16(1));
    QCOMPARE(b.fares.table.record(2).StopName, QStringLiteral("前2"));
    QCOMPARE(b.cellInt(5), 205);
    QVERIFY(b.stripShows(QStringLiteral("前2")));
    // The route text is taken over before the refusal, so it reads 9 while the board and the table
    // still hold route 4.
    QCOMPARE(b.fares.state.RouteText, QStringLiteral("9"));
}

// Leading zeros stay in the route text but are dropped for the file and the announcements: 00012
// opens 12.hy3 and loads 12. A folder that brings its own slash must not lead to a doubled one in
// the tape path.
void TestRouteSetting::leadingZerosAndFolders()
{
    Model b;
    b.options.setText2(0, b.dir.path() + QStringLiteral("/")); // a folder that already ends in "/"
    b.writeRoute(12, route(4));
    b.setRoute(QStringLiteral("00012"), QStringLiteral("1"));
    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    QCOMPARE(b.fares.state.RouteText, QStringLiteral("00012"));
    QVERIFY(b.log.entries.contains(QStringLiteral("tapeload %1/tape/|12").arg(b.dir.path())));
}

void TestRouteSetting::fileRouteSettingOpens_data()
{
    QTest::addColumn<QString>("folderEnd");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("file");
    QTest::newRow("leading zeros") << QString() << "00012" << "12.hy3";
    QTest::newRow("plain") << QString() << "12" << "12.hy3";
    // An empty route counts as number 0.
    QTest::newRow("no route typed") << QString() << QString() << "0.hy3";
    QTest::newRow("folder ending in /") << "/" << "7" << "7.hy3";
}

// For 00012 the decoys are 00012.hy3 and 012.hy3; for 12 the first decoy name is the right file
// itself and is skipped. Stops in a decoy begin with 誤, so 正1 on the strip proves which file was
// read.
void TestRouteSetting::fileRouteSettingOpens()
{
    QFETCH(QString, folderEnd);
    QFETCH(QString, route);
    QFETCH(QString, file);
    Model b;
    b.options.setText2(0, b.dir.path() + folderEnd);
    // The kztest:: is needed because the local string route hides the helper function of the same
    // name.
    writeFile(b.dir.filePath(file), hy3(kztest::route(3, QStringLiteral("正"))));
    // Decoys a wrong name would open instead.
    for (const QString &decoy : {route + QStringLiteral(".hy3"), QStringLiteral("0") + file})
        if (decoy != file) writeFile(b.dir.filePath(decoy), hy3(kztest::route(3, QStringLiteral("誤"))));
    b.setRoute(route, QStringLiteral("1"));
    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    QVERIFY(b.stripShows(QStringLiteral("正1")));
}

void TestRouteSetting::cutFileKeepsBoard()
{
    Model b;
    b.writeRoute(4, route(6, QStringLiteral("前")));
    b.setRoute(QStringLiteral("4"), QStringLiteral("2"));
    // The file still announces eight records, but its last 100 bytes are gone, so reading breaks
    // off in record 8 and the message names that record.
    QByteArray cut = hy3(route(8));
    cut.chop(100);
    writeFile(b.dir.filePath(QStringLiteral("8.hy3")), cut);
    b.setRoute(QStringLiteral("8"), QStringLiteral("5"));
    QVERIFY(b.boxes.lastText().contains(QStringLiteral("8.hy3")));
    QVERIFY(b.boxes.lastText().contains(QStringLiteral("8件目")));
    QCOMPARE(b.fares.table.record(6).StopName, QStringLiteral("前6"));
    // Route 4 has only six records, while record 7 of the cut file is still complete. A name here
    // would mean that part of the failed file had got into the table.
    QCOMPARE(b.fares.table.record(7).StopName, QString());
    QCOMPARE(b.cellInt(5), 205);
    // The shown stop stays the current one: stepping goes on from it.
    QCOMPARE(b.fares.state.CurrentIndex, qint16(1));
    b.op.StepData(1);
    QVERIFY(b.stripShows(QStringLiteral("前3")));
    QCOMPARE(b.cellInt(5), 305);
}

void TestRouteSetting::unusableFileKeepsBoard_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty file") << "empty" << QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");
    // The single byte 05 is not taken as a count of five; the file is reported just like an empty
    // one.
    QTest::newRow("one byte") << "one byte" << QStringLiteral("指定した系統はデータの数が0(未登録)の可能性があります...");
    QTest::newRow("a folder") << "folder" << QStringLiteral("パス名が無効です。");
    QTest::newRow("unreadable") << "unreadable" << QStringLiteral("パス名が無効です。");
}

void TestRouteSetting::unusableFileKeepsBoard()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Model b;
    b.writeRoute(4, route(6, QStringLiteral("前")));
    b.setRoute(QStringLiteral("4"), QStringLiteral("2"));
    QVERIFY(b.boxes.shown.isEmpty());
    const QString file = b.dir.filePath(QStringLiteral("9.hy3"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else {
        writeFile(file, kind == QLatin1String("one byte") ? QByteArray("\x05", 1) : kind == QLatin1String("empty") ? QByteArray() : hy3(route(3)));
        if (kind == QLatin1String("unreadable")) QVERIFY(kztest::makeUnreadable(file));
    }
    {
        // Root can read a file whatever its permissions are, so the unreadable row needs an
        // ordinary user for the setting. If the change of user does not work, only that row fails.
        kztest::NotRoot user; // only around the setting: the board's own files stay the test's
        QVERIFY(user.ok() || kind != QLatin1String("unreadable"));
        if (kind == QLatin1String("unreadable")) b.setRoute(QStringLiteral("9"), QStringLiteral("1"));
    }
    // The other kinds are set outside the block, so exactly one of the two calls runs for each row
    // and exactly one box is expected.
    if (kind != QLatin1String("unreadable")) b.setRoute(QStringLiteral("9"), QStringLiteral("1"));
    QCOMPARE(b.boxes.shown.size(), 1);
    QCOMPARE(b.boxes.lastText(), message);
    QCOMPARE(b.fares.table.record(2).StopName, QStringLiteral("前2"));
    QCOMPARE(b.cellInt(5), 205);
    QVERIFY(b.stripShows(QStringLiteral("前2")));
}

// The step leaves 201 in cell 1. Setting the same route again has to bring back 101 and pause a
// second time, so an unchanged route may not be taken as a reason to skip the work.
void TestRouteSetting::sameRouteTwiceRepeatsLampTest()
{
    Model b;
    b.writeRoute(3, route(5));
    b.setRoute(QStringLiteral("3"), QStringLiteral("1"));
    b.op.StepData(1);
    b.setRoute(QStringLiteral("3"), QStringLiteral("1"));
    QCOMPARE(b.waits.waited, (QList<int>{3000, 3000}));
    QCOMPARE(b.fares.state.CurrentIndex, qint16(0));
    QCOMPARE(b.cellInt(1), 101);
}

// ---- stop display and stepping ---------------------------------------------------------------

void TestStopDisplay::faresFromSection()
{
    Model b;
    b.writeRoute(2, route(8));
    b.setRoute(QStringLiteral("2"), QStringLiteral("5"));
    b.op.StepData(1);
    // Section 5 limits the writing to cells 5 to 40, for a step as well as for the setting. Cells
    // 1 to 4 keep the 0 from the end of the lamp test instead of showing 601 to 604.
    for (int i = 1; i <= 4; ++i) QCOMPARE(b.cellInt(i), 0);
    QCOMPARE(b.cellInt(5), 605);
    QCOMPARE(b.cellInt(40), 640);
}

// With section 45 the first cell to write lies beyond cell 40, so the zeros of the lamp test stay,
// but the stop name still goes to the strip. Sixty records keep the section below the count.
void TestStopDisplay::sectionAbove40WritesNoFare()
{
    Model b;
    b.writeRoute(2, route(60));
    b.setRoute(QStringLiteral("2"), QStringLiteral("45"));
    for (int i = 1; i <= 40; ++i) QCOMPARE(b.cellInt(i), 0);
    QVERIFY(b.stripShows(QStringLiteral("停留所45")));
}

// A doubled fare has to fit in 16 bits with a sign, -32768 to 32767: 16383 gives 32766, and -16384
// gives exactly the lowest value. -1 marks a cell without a fare and must not become -2.
void TestStopDisplay::nightFare_data()
{
    QTest::addColumn<int>("fare");
    QTest::addColumn<int>("shown");
    QTest::newRow("doubled") << 210 << 420;
    QTest::newRow("no fare stays") << -1 << -1;
    QTest::newRow("zero") << 0 << 0;
    QTest::newRow("largest") << 16383 << 32766;
    QTest::newRow("negative") << -16384 << -32768;
}

void TestStopDisplay::nightFare()
{
    QFETCH(int, fare);
    QFETCH(int, shown);
    Model b;
    // The second record is needed because section 1 has to be below the record count.
    b.writeRoute(2, {{QStringLiteral("甲"), 1, [&](int) { return fare; }}, {QStringLiteral("乙"), 2}});
    b.op.setNightFare(true);
    b.setRoute(QStringLiteral("2"), QStringLiteral("1"));
    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    QCOMPARE(b.cellInt(1), shown);
    QCOMPARE(b.cellInt(40), shown);
}

void TestStopDisplay::nightFareOverflow()
{
    Model b;
    // Cell 3 doubles to 32768, one more than the largest value that fits. Cell 2 is already
    // written as 200 by then, and cell 4 keeps the 0 of the lamp test because the writing ends at
    // the error.
    b.writeRoute(2, {{QStringLiteral("甲"), 1, [](int c) { return c == 3 ? 16384 : 100; }}, {QStringLiteral("乙"), 2}});
    b.op.setNightFare(true);
    b.setRoute(QStringLiteral("2"), QStringLiteral("1"));
    QCOMPARE(b.boxes.lastText(), KzError::standardDescription(err::Overflow));
    // The cells written before the error keep their new values.
    QCOMPARE(b.cellInt(2), 200);
    QCOMPARE(b.cellInt(4), 0);
    // Stepping is off during the lamp test, so it has to come back on after an error too, or the
    // operator could not go on to the next stop.
    QCOMPARE(b.op.enables().stepping, true);
}

// A cell given over to information shows that value in place of its fare: cell 40 would otherwise
// hold 2 * 140 = 280, and cell 1 would hold 202. Cell 10 would show 7 if the ticket number won, or
// 198 if the night fare touched column 3. Cell 2 is an ordinary fare, 2 * 102 = 204.
void TestStopDisplay::informationNumbers()
{
    Model b;
    b.writeRoute(12, {{QStringLiteral("甲"), 7, [](int c) { return c == 3 ? 99 : 100 + c; }}, {QStringLiteral("乙"), 8}});
    b.options.setCheck3(0, 1);
    b.options.setCheck3(4, 1);
    b.options.setCombo4(0, 39); // cell 40, counted from 0
    b.options.setCheck3(1, 1);
    b.options.setCombo4(1, 9);  // ticket number in cell 10 ...
    b.options.setCheck3(3, 1);
    b.options.setCombo4(3, 9);  // ... and column 3 in cell 10 too: the column wins
    // Counted from 0, so 2 means column 3, where the record holds 99.
    b.options.setCombo4(4, 2);
    b.options.setCheck3(2, 1);
    b.options.setCombo4(2, 0);  // route text in cell 1
    b.op.setNightFare(true);      // never doubles information numbers
    b.setRoute(QStringLiteral("00012"), QStringLiteral("1"));
    QVERIFY2(b.boxes.shown.isEmpty(), qPrintable(b.boxes.lastText()));
    QCOMPARE(b.cellInt(40), 0);
    QCOMPARE(b.cellInt(10), 99);
    QCOMPARE(b.text(1), QStringLiteral("00012"));
    QCOMPARE(b.cellInt(2), 204);
}

void TestStopDisplay::ticketPreviewCall()
{
    Model b;
    b.writeRoute(12, {{QStringLiteral("駅前"), 3}, {QStringLiteral("市役所前"), 4}});
    // A reference, so it follows the requests added later without being fetched again.
    const QList<preview::TicketRequest> &calls = b.tickets.calls;
    b.setRoute(QStringLiteral("012"), QStringLiteral("1"));
    QVERIFY(calls.isEmpty()); // preview off: nothing drawn
    b.options.setChkUseSeiriPrev(1);
    b.options.setTxtSeiriPlgDir(QStringLiteral("/plugins/a.4SP"));
    // Button 2 of Option4 takes the ticket date from Label10 instead of the clock.
    b.options.setOption4(2, -1);
    b.options.setLabel10(QStringLiteral("2026/01/02"));
    b.op.setCompany(2);
    // Drawn again at once for the stop shown, then at the next stop.
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().company, qint16(2));
    QCOMPARE(calls.first().recordNo, qint16(1));
    b.op.setCompany(2);
    QCOMPARE(calls.size(), 1); // the same company: nothing to draw again
    b.op.StepData(1);
    QCOMPARE(calls.size(), 2);
    // This refers into the list, so it holds only until the next request is added.
    const auto &r = calls.last();
    QCOMPARE(r.plugin, QStringLiteral("/plugins/a.4SP"));
    QCOMPARE(r.stopName, QStringLiteral("市役所前"));
    QCOMPARE(r.date, QStringLiteral("2026/01/02"));
    // Only the length is checked here, eight characters as in 23:59:58. The route below is a
    // number in the request, so the typed 012 arrives as 12.
    QCOMPARE(r.time.size(), 8);
    QCOMPARE(r.route, 12);
    QCOMPARE(r.ticketNo, qint16(4));
    QCOMPARE(r.recordNo, qint16(2));
    QCOMPARE(r.company, qint16(2));
}

// StepData(1) goes forward and StepData(0) goes back. At either end a step does nothing and makes
// no sound, so with three records the index stays within 0 to 2.
void TestStopDisplay::stepping()
{
    Model b;
    b.options.setTxtSelectSound(7, QStringLiteral("step.wav"));
    b.writeRoute(5, route(3));
    b.setRoute(QStringLiteral("5"), QStringLiteral("1"));
    b.log.entries.clear();
    b.op.StepData(0); // back on the first stop: nothing
    QVERIFY(b.log.entries.isEmpty());
    b.op.StepData(1);
    b.op.StepData(1);
    QCOMPARE(b.fares.state.CurrentIndex, qint16(2));
    QCOMPARE(b.cellInt(1), 301);
    b.log.entries.clear();
    b.op.StepData(1); // forward on the last stop: nothing
    QVERIFY(b.log.entries.isEmpty());
    QCOMPARE(b.fares.state.CurrentIndex, qint16(2));
    b.op.StepData(0);
    QCOMPARE(b.log.entries, QStringList{"play S2 step.wav async 0"});
    QCOMPARE(b.cellInt(1), 201);
    QVERIFY(b.stripShows(QStringLiteral("停留所2")));
}

void TestStopDisplay::steppingSounds_data()
{
    QTest::addColumn<int>("flag");
    QTest::addColumn<bool>("sync");
    QTest::addColumn<QString>("played");
    QTest::newRow("1") << 1 << false << "play S2 one.wav async 0";
    QTest::newRow("2 synchronous") << 2 << true << "play S2 two.wav sync 0";
    QTest::newRow("3") << 3 << false << "play S2 three.wav async 0";
    QTest::newRow("4 plays nothing") << 4 << false << "";
    QTest::newRow("0 plays nothing") << 0 << true << "";
}

// The step lands on the second record, whose column 3 holds the flag. The values 1, 2 and 3 pick
// the sound texts 8, 9 and 10, while 0 and 4 have no text and stay silent.
void TestStopDisplay::steppingSounds()
{
    QFETCH(int, flag);
    QFETCH(bool, sync);
    QFETCH(QString, played);
    Model b;
    b.options.setOption2(1, -1);
    b.options.setCombo1(2); // column 3 decides
    // Button 0 of Option6 makes the stepping sound synchronous, which the log shows as sync
    // instead of async.
    if (sync) b.options.setOption6(0, -1);
    b.options.setTxtSelectSound(8, QStringLiteral("one.wav"));
    b.options.setTxtSelectSound(9, QStringLiteral("two.wav"));
    b.options.setTxtSelectSound(10, QStringLiteral("three.wav"));
    b.writeRoute(5, {{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2, [&](int c) { return c == 3 ? flag : 500; }}});
    b.setRoute(QStringLiteral("5"), QStringLiteral("1"));
    b.log.entries.clear();
    b.op.StepData(1);
    QCOMPARE(b.log.entries, played.isEmpty() ? QStringList() : QStringList{played});
    QCOMPARE(b.cellInt(1), 500); // the stop is shown either way
}

// A step asked for while another is still being shown is dropped and not kept for later: the index
// ends at 1, where a second step carried out would have made it 2.
void TestStopDisplay::noDisplayInsideAnother()
{
    Model b;
    b.writeRoute(5, route(4));
    b.setRoute(QStringLiteral("5"), QStringLiteral("1"));
    // A step that the display's repaint pass lets through, before the stop name goes out.
    int nested = 0;
    b.waits.onRepaint = [&] {
        // Only the first repaint asks for a step; otherwise a nested display that did get through
        // would ask for another from its own repaint, and so on.
        if (nested++ == 0) b.op.StepData(1);
    };
    b.op.StepData(1);
    // The hook refers to nested, which is destroyed before b, so it is taken off while both still
    // exist.
    b.waits.onRepaint = {};
    QCOMPARE(nested, 1);
    QCOMPARE(b.fares.state.CurrentIndex, qint16(1));
    QCOMPARE(b.cellInt(1), 201);
    QVERIFY(b.stripShows(QStringLiteral("停留所2")));
}

void TestStopDisplay::steppingWithoutSoundColumn()
{
    // A settings file can leave the sound column list without a choice.
    Model b;
    b.options.setOption2(1, -1);
    // -1 means that nothing is chosen, and looking up that column fails with an index error. The
    // sound is lost and one box appears, but the display of the stop must not depend on it.
    b.options.setCombo1(-1);
    b.writeRoute(5, route(3));
    b.setRoute(QStringLiteral("5"), QStringLiteral("1"));
    b.op.StepData(1);
    QCOMPARE(b.boxes.shown.size(), 1);
    QVERIFY(b.boxes.lastText().contains(KzError::standardDescription(err::IndexOutOfRange)));
    // The step still shows its stop.
    QCOMPARE(b.fares.state.CurrentIndex, qint16(1));
    QCOMPARE(b.cellInt(1), 201);
    QVERIFY(b.stripShows(QStringLiteral("停留所2")));
}

void TestStopDisplay::steppingStaysInHeldRecords()
{
    Model b;
    b.writeRoute(5, route(3));
    b.writeRoute(6, route(30));
    b.setRoute(QStringLiteral("5"), QStringLiteral("1"));
    // A refused attempt leaves the new count with the old table: stepping keeps to the 3 held.
    b.setRoute(QStringLiteral("6"), QStringLiteral("40"));
    QCOMPARE(b.fares.state.RecordCount, qint16(30));
    // RecordCount now comes from the refused file while the table is still that of route 5, so the
    // count cannot serve as the limit. Ten steps have to end at index 2, the third record held.
    for (int i = 0; i < 10; ++i) b.op.StepData(1);
    QCOMPARE(b.fares.state.CurrentIndex, qint16(2));
    QCOMPARE(b.fares.table.record(3).StopName, QStringLiteral("停留所3"));
    // A file of more than 301 records: the table holds 301, and so does stepping.
    b.writeRoute(7, route(305));
    b.setRoute(QStringLiteral("7"), QStringLiteral("299"));
    QCOMPARE(b.boxes.lastText(), KzError::standardDescription(err::IndexOutOfRange));
    QCOMPARE(b.op.recordsHeld(), 301);
    // Section 299 starts two stops before the last one held: two steps reach index 300, which is
    // record 301, and the other three do nothing.
    for (int i = 0; i < 5; ++i) b.op.StepData(1);
    QCOMPARE(b.fares.state.CurrentIndex, qint16(300));
}

void TestStopDisplay::refusedRouteStepsOnFromTheShownStop()
{
    // A refused attempt with a smaller count than the table holds: the stops held stay reachable,
    // one step at a time from the one shown.
    Model b;
    b.writeRoute(5, route(20));
    b.writeRoute(6, route(0));
    b.writeRoute(7, route(4));
    b.setRoute(QStringLiteral("5"), QStringLiteral("11"));
    // File 6 has no records and file 7 has four, so section 11 is refused both times and the count
    // left behind is smaller than the number of the shown stop. A limit taken from that count
    // would throw stepping off stop 11.
    for (const char *refused : {"6", "7"}) {
        b.setRoute(QString::fromLatin1(refused), QStringLiteral("11"));
        b.op.StepData(0);
        QCOMPARE(b.fares.state.CurrentIndex, qint16(9));
        QVERIFY(b.stripShows(QStringLiteral("停留所10")));
        b.op.StepData(1);
        b.op.StepData(1);
        QCOMPARE(b.fares.state.CurrentIndex, qint16(11));
        QVERIFY(b.stripShows(QStringLiteral("停留所12")));
        // Back to stop 11, so that the second refused route starts from the same place as the
        // first.
        b.op.StepData(0);
    }
}

void TestStopDisplay::steppingErrorIsShownAndProgramGoesOn()
{
    Model b;
    b.writeRoute(5, {{QStringLiteral("甲"), 1}, {QStringLiteral("乙"), 2, [](int) { return 20000; }}, {QStringLiteral("丙"), 3}});
    b.setRoute(QStringLiteral("5"), QStringLiteral("1"));
    // Switched on after the setting, so that the first stop is shown at the normal fare and the
    // error belongs to the step: 20000 doubled is 40000, beyond 32767.
    b.op.setNightFare(true);
    b.op.StepData(1);
    QCOMPARE(b.boxes.shown.size(), 1);
    QVERIFY(b.boxes.lastText().contains(QStringLiteral("6")));
    QVERIFY(b.boxes.lastText().contains(KzError::standardDescription(err::Overflow)));
    b.op.setNightFare(false);
    // A single step reaches index 2, which shows that the failed step had already moved the index
    // to 1.
    b.op.StepData(1);
    QCOMPARE(b.fares.state.CurrentIndex, qint16(2));
    QVERIFY(b.stripShows(QStringLiteral("丙")));
}

void TestStopDisplay::displayClear()
{
    Model b;
    b.writeRoute(5, route(4));
    b.tape.ready = true;
    b.setRoute(QStringLiteral("5"), QStringLiteral("2"));
    QSignalSpy cleared(&b.op, &FareOperation::displayClearChanged);
    // Drops the calls made by the route setting, so that the list compared at the end holds only
    // those of the clearing.
    b.board.calls.clear();
    b.op.setDisplayClear(true);
    QVERIFY(b.stripShows(QString()));
    for (int i = 1; i <= 40; ++i) QVERIFY(b.blank(i));
    QVERIFY(!b.board.clockRunning);
    QVERIFY(!b.op.enables().entryFrames);
    QVERIFY(!b.op.enables().stepping);
    QVERIFY(!b.op.enables().tapeGroup);
    QVERIFY(!b.op.enables().frame6);
    QVERIFY(b.op.displayClear());
    b.op.setDisplayClear(true); // no change, no signal
    b.op.setDisplayClear(false);
    QCOMPARE(cleared.size(), 2);
    QVERIFY(b.op.enables().entryFrames && b.op.enables().stepping && b.op.enables().frame6);
    QVERIFY(b.op.enables().tapeGroup);
    QVERIFY(b.board.clockRunning); // the clock runs again
    QVERIFY(b.blank(1)); // below the section stays blank
    QCOMPARE(b.cellInt(2), 202);
    QVERIFY(b.stripShows(QStringLiteral("停留所2")));
    QVERIFY(b.operationAgrees());
    // When the clearing ends, the stop is sent to the board once more because its display was
    // blanked. The 0 at the end of that entry is the night fare switch, off here.
    QCOMPARE(b.board.calls, (QStringList{"cleared 1", "cleared 0", "stop 2 停留所2 0"}));
}

void TestStopDisplay::ticketDates_data()
{
    QTest::addColumn<int>("mode"); // the dialog's Option4 button
    QTest::addColumn<QString>("routeSetDate");
    QTest::addColumn<QString>("date");
    // The route is set on the 14th; the step comes on the 15th at 23:59:58.
    QTest::newRow("every stop: the step's day") << 0 << "03-14-2026" << "03-15-2026";
    QTest::newRow("route setting: the setting's day") << 1 << "03-14-2026" << "03-14-2026";
    QTest::newRow("fixed") << 2 << "2025/12/31" << "2025/12/31";
}

// Modes 0 and 1 can only be told apart when the day changes between the setting and the step, so
// the clock is moved past midnight in between. Dates from the clock come as month, day and year;
// the text of Label10 is passed on as it stands.
void TestStopDisplay::ticketDates()
{
    QFETCH(int, mode);
    QFETCH(QString, routeSetDate);
    QFETCH(QString, date);
    Model b;
    b.options.setOption4(mode, -1);
    b.options.setLabel10(QStringLiteral("2025/12/31"));
    b.options.setChkUseSeiriPrev(1);
    b.writeRoute(3, route(3));
    b.clock.time = QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59));
    b.setRoute(QStringLiteral("3"), QStringLiteral("1"));
    QCOMPARE(b.op.routeSetDate(), routeSetDate);
    b.clock.time = QDateTime(QDate(2026, 3, 15), QTime(23, 59, 58));
    b.op.stepForward();
    // One request for the stop shown by the setting and one for the step.
    QCOMPARE(b.tickets.calls.size(), 2);
    QCOMPARE(b.tickets.calls.last().date, date);
    QCOMPARE(b.tickets.calls.last().time, QStringLiteral("23:59:58"));
}

void TestStopDisplay::outsideCallerCommands()
{
    // What another front end calls: typed route, steps, the switches, and what it reads back.
    Model b;
    b.writeRoute(7, route(5));
    QSignalSpy shown(&b.op, &FareOperation::stopShown);
    QSignalSpy lamp(&b.op, &FareOperation::lampTestChanged);
    bool busyDuringWait = false;
    b.waits.onWait = [&](int) { busyDuringWait = b.op.lampTestRunning(); };
    // Only digits are accepted: a letter in the route or a minus sign in the section makes the
    // call return false.
    QVERIFY(!b.op.typeRoute(QStringLiteral("7a"), QStringLiteral("1")));
    QVERIFY(!b.op.typeRoute(QStringLiteral("7"), QStringLiteral("-1")));
    QVERIFY(b.log.entries.isEmpty() && b.waits.waited.isEmpty()); // refused before any key
    QVERIFY(b.op.typeRoute(QStringLiteral("7"), QStringLiteral("2")));
    QVERIFY(busyDuringWait);
    QVERIFY(!b.op.lampTestRunning());
    // One signal for the start of the lamp test and one for its end.
    QCOMPARE(lamp.size(), 2);
    QCOMPARE(b.op.route(), QStringLiteral("7"));
    QCOMPARE(b.op.section(), 2);
    QCOMPARE(b.op.stopRecord(), 2);
    QCOMPARE(b.op.currentStopName(), QStringLiteral("停留所2"));
    b.op.stepForward();
    b.op.stepForward();
    b.op.stepBack();
    QCOMPARE(b.op.stopRecord(), 3);
    // Four stops were shown: 2 by the setting, then 3, 4 and 3 by the steps. The first argument of
    // the signal is the record number, counted from 1.
    QCOMPARE(shown.size(), 4);
    QCOMPARE(shown.last().at(0).toInt(), 3);
    b.op.setNightFare(true);
    QVERIFY(b.op.nightFare());
    b.op.stepForward();
    QCOMPARE(b.cellInt(2), 2 * 402);
    QCOMPARE(b.op.cell(2).fare, qint16(2 * 402));
    QVERIFY(b.op.cell(1).kind == ShownCell::Kind::Fare); // the lamp test's 0 below the section
    // Cells are numbered 1 to 40, and a number just outside either end gives a blank cell instead
    // of an error.
    QVERIFY(b.op.cell(0).kind == ShownCell::Kind::Blank && b.op.cell(41).kind == ShownCell::Kind::Blank);
    QVERIFY(b.operationAgrees());
    // The last figure of a stop entry is the night fare switch. Turning it on sends nothing by
    // itself; it first shows with the next step, as the 1 after stop 4.
    QCOMPARE(b.board.calls, (QStringList{"lamptest 1", "lamptest 0", "stop 2 停留所2 0", "stop 3 停留所3 0",
                                         "stop 4 停留所4 0", "stop 3 停留所3 0", "stop 4 停留所4 1"}));
}
