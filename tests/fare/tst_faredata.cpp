/*
 * Tests how .hy3 fare files are read into a FareTable and a RouteState, and how the table guards
 * its indexes. A test typically writes a file built by the hy3() helpers, then calls open(), which
 * stores the record count, and load(), which fills the table. Failures arrive as KzError, and
 * errorOf() turns them into numbers to compare. Several tests load an old route first, to see what
 * a refused file leaves in the table, the count and the reader.
 */
#include "tst_faredata.h"

#include "hy3.h"
#include "unreadable.h"

#include "fare/farefile.h"
#include "platform/kzerror.h"

#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace kz;
using namespace kztest;

namespace {
// Returns 0 when nothing was thrown, so 0 stands for success in the comparisons. Exceptions other
// than KzError pass through and fail the test.
int errorOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const KzError &e) {
        return e.number();
    }
    return 0;
}

// Has no catch of its own: a KzError from open() or load() goes to the calling test.
void loadFile(const QString &p, FareTable &t, RouteState &s)
{
    FareFileReader r(t, s);
    r.open(p);
    r.load();
}
} // namespace

void TestFareData::init()
{
    // Qt Test calls init() before each test and each data row. The folder belongs to the test
    // object, so files written by earlier tests are still there.
    QVERIFY(m_dir.isValid());
}

void TestFareData::setFareDataFieldsAndBounds()
{
    FareTable t;
    // Field 1 is the name, field 2 the ticket number and fields 3 to 152 the 150 fares. Field f
    // goes to Column[f - 3], so 152 lands in Column[149], while columnAt() counts from 1.
    t.SetFareData(301, 152, 7);
    QCOMPARE(t.record(301).Column[149], qint16(7));
    t.SetFareData(1, 1, QStringLiteral("駅前"));
    t.SetFareData(1, 2, -5);
    t.SetFareData(1, 3, 210);
    QCOMPARE(t.record(1).StopName, QStringLiteral("駅前"));
    QCOMPARE(t.record(1).TicketNo, qint16(-5));
    QCOMPARE(t.record(1).columnAt(1), qint16(210));
    // Each refused index is one step outside its range: fields run from 1 to 152 and records from
    // 1 to 301.
    QCOMPARE(errorOf([&] { t.SetFareData(1, 153, 1); }), err::IndexOutOfRange);
    QCOMPARE(errorOf([&] { t.SetFareData(302, 3, 1); }), err::IndexOutOfRange);
    QCOMPARE(errorOf([&] { t.SetFareData(0, 1, 1); }), err::IndexOutOfRange);
    QCOMPARE(errorOf([&] { t.SetFareData(2, 0, 1); }), err::IndexOutOfRange);
    QCOMPARE(errorOf([&] { (void)t.record(302); }), err::IndexOutOfRange);
    t.ClearFareData();
    QCOMPARE(t.record(1).StopName, QString());
    QCOMPARE(t.record(301).Column[149], qint16(0));
}

void TestFareData::loadsRecordsOfAnyNameLength()
{
    // Names take a varying number of bytes, so a length read wrongly would shift each record after
    // it. Empty, one-character and ten-character names in a row would show that.
    writeFile(path("3.hy3"), hy3({{QString(), 1}, {QStringLiteral("A"), 2}, {QStringLiteral("市役所前バス停留所前"), 3}}));
    FareTable t;
    RouteState s;
    loadFile(path("3.hy3"), t, s);
    QCOMPARE(s.RecordCount, qint16(3));
    QCOMPARE(t.record(1).StopName, QString());
    QCOMPARE(t.record(2).StopName, QStringLiteral("A"));
    QCOMPARE(t.record(3).StopName, QStringLiteral("市役所前バス停留所前"));
    QCOMPARE(t.record(3).TicketNo, qint16(3));
}

void TestFareData::shorterRouteClearsTheRest()
{
    writeFile(path("20.hy3"), hy3(route(20)));
    writeFile(path("5.hy3"), hy3(route(5, QStringLiteral("新"))));
    FareTable t;
    RouteState s;
    loadFile(path("20.hy3"), t, s);
    // route() gives record n, column c the fare 100 n + c: here 100 x 20 + 40 = 2040, and below
    // 100 x 5 + 150 = 650.
    QCOMPARE(t.record(20).columnAt(40), qint16(2040));
    loadFile(path("5.hy3"), t, s);
    QCOMPARE(s.RecordCount, qint16(5));
    QCOMPARE(t.record(5).StopName, QStringLiteral("新5"));
    QCOMPARE(t.record(5).columnAt(150), qint16(650));
    // These records were filled by the longer route. Left in place, they would mix its stops with
    // those of the new one.
    for (int n = 6; n <= 20; ++n) {
        QCOMPARE(t.record(n).StopName, QString());
        QCOMPARE(t.record(n).TicketNo, qint16(0));
        QCOMPARE(t.record(n).columnAt(1), qint16(0));
    }
}

void TestFareData::extremeValuesReadUnchanged()
{
    const QList<int> values = {-1, 32767, -32768, 0, 210};
    // The five values repeat along the 150 columns: column 1 holds -1, column 2 holds 32767,
    // column 6 holds -1 again.
    writeFile(path("x.hy3"), hy3({{QStringLiteral("端"), -32768, [&](int c) { return values[(c - 1) % 5]; }}}));
    FareTable t;
    RouteState s;
    loadFile(path("x.hy3"), t, s);
    QCOMPARE(t.record(1).TicketNo, qint16(-32768));
    for (int c = 1; c <= 150; ++c) QCOMPARE(int(t.record(1).columnAt(c)), values[(c - 1) % 5]);
}

void TestFareData::missingFileIs53AndTouchesNothing()
{
    FareTable t;
    RouteState s;
    t.SetFareData(1, 1, QStringLiteral("前の路線"));
    s.RecordCount = 7;
    FareFileReader r(t, s);
    QCOMPARE(errorOf([&] { r.open(path("nothing.hy3")); }), err::FileNotFound);
    QVERIFY(!QFile::exists(path("nothing.hy3"))); // opening never creates the file
    QCOMPARE(s.RecordCount, qint16(7));
    QCOMPARE(t.record(1).StopName, QStringLiteral("前の路線"));
}

void TestFareData::openStoresCountBeforeAnyRecord()
{
    // A count of 0, a negative count: open() stores it and reads nothing more.
    for (int count : {0, -3, 10}) {
        // The second argument replaces the count in the header, while the file still holds one
        // record. Even a count of 10 passes open(), as the records are not looked at until load().
        writeFile(path("c.hy3"), hy3(route(1), count));
        FareTable t;
        RouteState s;
        FareFileReader r(t, s);
        r.open(path("c.hy3"));
        QCOMPARE(int(s.RecordCount), count);
        QVERIFY(r.isOpen());
        r.close();
        QVERIFY(!r.isOpen());
    }
    // A file too short for the count holds no records.
    writeFile(path("empty.hy3"), QByteArray());
    FareTable t;
    RouteState s;
    // Set to 9 so that the 0 below is seen to be stored by open(), unlike a missing file, which
    // leaves the count alone.
    s.RecordCount = 9;
    FareFileReader r(t, s);
    r.open(path("empty.hy3"));
    QCOMPARE(s.RecordCount, qint16(0));
}

void TestFareData::truncatedFileIsRejectedAndTableKept()
{
    writeFile(path("old.hy3"), hy3(route(4, QStringLiteral("旧"))));
    QByteArray bytes = hy3(route(3));
    bytes.chop(10); // the third record ends early
    writeFile(path("cut.hy3"), bytes);
    FareTable t;
    RouteState s;
    loadFile(path("old.hy3"), t, s);
    FareFileReader r(t, s);
    r.open(path("cut.hy3"));
    // open() has already replaced the old count of 4, and a failing load() does not bring it back,
    // although the table keeps the old records.
    QCOMPARE(s.RecordCount, qint16(3));
    try {
        r.load();
        QFAIL("a cut file must be rejected");
    } catch (const KzError &e) {
        QCOMPARE(e.number(), err::InputPastEnd);
        // The message names the file and the record at which it ended, which errorOf() would lose.
        QVERIFY2(e.description().contains(QStringLiteral("cut.hy3")), qPrintable(e.description()));
        QVERIFY2(e.description().contains(QStringLiteral("3件目")), qPrintable(e.description()));
    }
    QVERIFY(!r.isOpen());
    // No record of the cut file reached the table.
    QCOMPARE(t.record(1).StopName, QStringLiteral("旧1"));
    QCOMPARE(t.record(4).StopName, QStringLiteral("旧4"));
}

void TestFareData::moreThan301StopsAtRecord302()
{
    writeFile(path("big.hy3"), hy3(route(303)));
    FareTable t;
    RouteState s;
    FareFileReader r(t, s);
    r.open(path("big.hy3"));
    QCOMPARE(errorOf([&] { r.load(); }), err::IndexOutOfRange);
    QVERIFY(!r.isOpen());
    QCOMPARE(s.RecordCount, qint16(303));
    // Unlike a cut file, this one leaves its records up to 301 in the table, and the count stays
    // at 303.
    QCOMPARE(t.record(301).StopName, QStringLiteral("停留所301"));
    QCOMPARE(t.record(301).columnAt(150), qint16(30250));
}

void TestFareData::countBeyondTheFileIsRefusedAtItsEnd()
{
    // The largest count a file can state, over one record: refused where the file ends.
    QByteArray bytes = hy3(route(1));
    // The count is stored low byte first, so FF 7F is 0x7FFF = 32767.
    bytes[0] = char(0xFF);
    bytes[1] = char(0x7F);
    writeFile(path("claims.hy3"), bytes);
    writeFile(path("old.hy3"), hy3(route(2, QStringLiteral("旧"))));
    FareTable t;
    RouteState s;
    loadFile(path("old.hy3"), t, s);
    FareFileReader r(t, s);
    r.open(path("claims.hy3"));
    QCOMPARE(s.RecordCount, qint16(32767));
    try {
        r.load();
        QFAIL("a count beyond the file must be refused");
    } catch (const KzError &e) {
        QCOMPARE(e.number(), err::InputPastEnd);
        QVERIFY2(e.description().contains(QStringLiteral("2件目")), qPrintable(e.description()));
    }
    QVERIFY(!r.isOpen());
    // -1 says that load() stored nothing, which is why the old route is still in the table.
    QCOMPARE(r.recordsStored(), -1);
    QCOMPARE(t.record(2).StopName, QStringLiteral("旧2"));
}

void TestFareData::badNameKeptAsFarAsItDecodes()
{
    Hy3Stop stop{QStringLiteral("X"), 1};
    // Replace the one-byte name "X" by 駅 followed by 0x81 0x20, which is no character.
    const QByteArray body = hy3Record(stop).mid(2 + 1);
    QByteArray rec;
    char raw[2];
    // The length counts bytes, not characters: two for 駅 and two for the pair that does not
    // decode.
    qToLittleEndian<quint16>(4, raw);
    rec.append(raw, 2);
    rec += QByteArray("\x89\x77\x81\x20", 4);
    rec += body;
    QByteArray file;
    putI16(file, 1);
    file += rec;
    writeFile(path("bad.hy3"), file);
    FareTable t;
    RouteState s;
    FareFileReader r(t, s);
    r.open(path("bad.hy3"));
    r.load();
    QCOMPARE(t.record(1).StopName, QStringLiteral("駅"));
    // A bad name is listed by its record number and does not stop the load. The ticket number
    // after it is still right, because all four name bytes were consumed.
    QCOMPARE(r.badNames(), QList<int>{1});
    QCOMPARE(t.record(1).TicketNo, qint16(1));
}

void TestFareData::directoryIsNotAFareFile()
{
    QDir(m_dir.path()).mkdir(QStringLiteral("9.hy3"));
    FareTable t;
    RouteState s;
    FareFileReader r(t, s);
    QCOMPARE(errorOf([&] { r.open(path("9.hy3")); }), err::PathFileAccess);
}

void TestFareData::pipeOrDeviceIsNotAFareFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("device") << "device";
}

void TestFareData::pipeOrDeviceIsNotAFareFile()
{
    // Refused at once: a FIFO nobody writes would hold a plain open for ever, a device never ends.
    QFETCH(QString, kind);
    QString file = path("pipe.hy3");
    if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0644), 0);
    else file = QStringLiteral("/dev/zero");
    FareTable t;
    RouteState s;
    FareFileReader r(t, s);
    QCOMPARE(errorOf([&] { r.open(file); }), err::PathFileAccess);
    QVERIFY(!r.isOpen());
}

void TestFareData::hugeFileIsReadOnlyToItsRecords_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("error"); // 0: loads
    QTest::newRow("2 records, then a gigabyte") << 2 << 0;
    QTest::newRow("303 records, then a gigabyte") << 303 << err::IndexOutOfRange;
}

void TestFareData::hugeFileIsReadOnlyToItsRecords()
{
    QFETCH(int, records);
    QFETCH(int, error);
    writeFile(path("big.hy3"), hy3(route(records)));
    {
        // Sparse: a gigabyte that takes no room on the disk.
        QFile f(path("big.hy3"));
        // ReadWrite keeps the records already in the file; WriteOnly alone would empty it.
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.resize(qint64(1) << 30));
    }
    // ru_maxrss is the peak so far, in kilobytes on Linux, and never falls. The growth across the
    // load must stay under 100 MB, a tenth of what the whole file would take.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    FareTable t;
    RouteState s;
    FareFileReader r(t, s);
    r.open(path("big.hy3"));
    QCOMPARE(errorOf([&] { r.load(); }), error);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    // At most 302 records were read (some 100 KB here), never the file.
    QVERIFY2(after.ru_maxrss - before.ru_maxrss < 100 * 1024, qPrintable(QString::number(after.ru_maxrss - before.ru_maxrss)));
    QCOMPARE(t.record(2).StopName, QStringLiteral("停留所2"));
}

void TestFareData::unreadableFileIsRefusedAndTouchesNothing()
{
    writeFile(path("old.hy3"), hy3(route(2, QStringLiteral("旧"))));
    writeFile(path("5.hy3"), hy3(route(3)));
    QVERIFY(makeUnreadable(path("5.hy3")));
    FareTable t;
    RouteState s;
    loadFile(path("old.hy3"), t, s);
    FareFileReader r(t, s);
    int number = 0;
    {
        // Permission bits do not stop root, so the open has to run as another user. The result is
        // kept in number and compared once the block has ended.
        NotRoot user;
        QVERIFY(user.ok());
        number = errorOf([&] { r.open(path("5.hy3")); });
    }
    QCOMPARE(number, err::PathFileAccess);
    QVERIFY(!r.isOpen());
    QCOMPARE(s.RecordCount, qint16(2));
    QCOMPARE(t.record(1).StopName, QStringLiteral("旧1"));
}
