/*
 * Tests the full fare table, which holds a fare for each pair of ticket and stop, and its CSV
 * form. Tables go out through toCsv() and back through fromCsv(), first in memory and then through
 * a file that load() finds beside the route's .hy3. Bad input must give an empty table and a
 * message saying where the fault lies. A missing file is told apart from a refused one by the
 * exists flag.
 */
#include "tst_fullfaretable.h"

#include "fare/fullfaretable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using kz::fare::FullFareTable;

namespace {

bool putFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // A short write counts as a failure too.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A line route's table: ticket k at stop n > k costs 100 + 10 (n - k), with extremes in the corners.
FullFareTable lineTable(int stops)
{
    FullFareTable t(stops, stops);
    for (int n = 1; n <= stops; ++n) {
        t.setStopName(n, QStringLiteral("停留所%1").arg(n));
        // With three stops, tickets 1 at stop 2 and 2 at stop 3 both cost 110. Even 301 stops give
        // at most 100 + 10 x 300 = 3100, well within 16 bits.
        for (int k = 1; k < n; ++k) t.setFare(k, n, qint16(100 + 10 * (n - k)));
    }
    t.setFare(stops, 1, -32768);
    // Replaces the fare the loop gave ticket 1 at the last stop, so a round trip has to carry both
    // ends of the 16-bit range.
    t.setFare(1, stops, 32767);
    return t;
}

} // namespace

void TestFullFareTable::roundTripsAtEverySize_data()
{
    QTest::addColumn<int>("stops");
    QTest::newRow("3") << 3;
    QTest::newRow("41") << 41;
    QTest::newRow("74") << 74;
    QTest::newRow("301 (the cap)") << 301;
}

void TestFullFareTable::roundTripsAtEverySize()
{
    QFETCH(int, stops);
    FullFareTable t = lineTable(stops);
    // A comma and quotation marks inside a name force the writer to quote and escape it.
    t.setStopName(2, QStringLiteral("駅前, \"北口\""));
    const QByteArray csv = t.toCsv();
    QVERIFY(csv.size() < FullFareTable::kMaxFileBytes);
    QString error;
    const FullFareTable back = FullFareTable::fromCsv(csv, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(back.stopCount(), stops);
    QCOMPARE(back.ticketCount(), stops);
    QVERIFY(back == t);
    QCOMPARE(back.fare(stops - 1, stops), qint16(110));
    QCOMPARE(back.fare(1, stops), qint16(32767));
    QCOMPARE(back.fare(stops, 1), qint16(-32768));
    // Reading outside the table, at ticket 0 or one stop too far, gives 0 and does not fail.
    QCOMPARE(back.fare(0, 1), qint16(0));
    QCOMPARE(back.fare(1, stops + 1), qint16(0));
    QCOMPARE(back.stopName(2), QStringLiteral("駅前, \"北口\""));
    QVERIFY(csv.startsWith("停留所,停留所名,1,2"));
}

void TestFullFareTable::readsWhatPeopleWrite()
{
    // A BOM, CR LF, blanks around numbers, quoted names, short rows, padding commas and an empty line.
    const QByteArray csv = "\xEF\xBB\xBF停留所,名前,1,2,3,,\r\n"
                           "1,\"駅前\",,,\r\n"
                           "\r\n"
                           "2, 市役所 , 170\r\n"
                           "3,港,210 ,170,,,\r\n";
    QString error;
    const FullFareTable t = FullFareTable::fromCsv(csv, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The empty fields at the end of the header are padding and add no tickets.
    QCOMPARE(t.ticketCount(), 3);
    QCOMPARE(t.stopCount(), 3);
    // The third field of a row is ticket 1, so the short row of stop 2 gives only that fare; the
    // fields it lacks read as 0.
    QCOMPARE(t.fare(1, 2), qint16(170));
    QCOMPARE(t.fare(1, 3), qint16(210));
    QCOMPARE(t.fare(2, 3), qint16(170));
    QCOMPARE(t.fare(3, 3), qint16(0));
    QCOMPARE(t.stopName(2), QStringLiteral("市役所"));
    // Names are cut and control characters turned to spaces only as written.
    FullFareTable big(2, 2);
    big.setStopName(1, QString(5000, QLatin1Char('a')) + QStringLiteral("\n"));
    const FullFareTable back = FullFareTable::fromCsv(big.toCsv(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(back.stopName(1), QString(FullFareTable::kMaxWrittenNameChars, QLatin1Char('a')));
}

void TestFullFareTable::refusesWhatIsNotATable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("見出しの行がありません");
    QTest::newRow("no tickets") << QByteArray("停留所,停留所名\n1,a\n2,b\n") << QStringLiteral("1行目: 見出しに整理券番号");
    QTest::newRow("tickets out of order") << QByteArray("停留所,停留所名,1,3\n1,a\n2,b\n") << QStringLiteral("1行目 4番目の項目");
    QTest::newRow("one stop") << QByteArray("停留所,停留所名,1\n1,a\n") << QStringLiteral("停留所の行が1行です");
    QTest::newRow("stop out of order") << QByteArray("停留所,停留所名,1,2\n1,a\n3,b,170\n") << QStringLiteral("3行目 1番目の項目");
    // The digits are full-width characters, which are not accepted as a number.
    QTest::newRow("not a number") << QByteArray("停留所,停留所名,1,2\n1,a\n2,b,１７０\n") << QStringLiteral("3行目 3番目の項目");
    QTest::newRow("out of range") << QByteArray("停留所,停留所名,1,2\n1,a\n2,b,32768\n") << QStringLiteral("-32768〜32767");
    QTest::newRow("ticket past the header") << QByteArray("停留所,停留所名,1\n1,a\n2,b,170,5\n") << QStringLiteral("3行目 4番目の項目");
    QTest::newRow("open quote") << QByteArray("停留所,停留所名,1\n1,\"a\n2,b,170\n") << QStringLiteral("2行目: 引用符");
    // 0x92 cannot begin a character in UTF-8, so the very first byte settles it.
    QTest::newRow("not UTF-8") << QByteArray("\x92\xe2\x97\xaf\x8f\x8a,1\n") << QStringLiteral("UTF-8");
    QByteArray wide = "停留所,停留所名";
    for (int k = 1; k <= FullFareTable::kMaxTickets + 1; ++k) wide += "," + QByteArray::number(k);
    QTest::newRow("302 tickets") << wide + "\n1,a\n2,b\n" << QStringLiteral("1行目: 項目が多すぎます");
    // One stop over the cap: the header and 302 stops make 303 lines, and the last is the one
    // named.
    QByteArray tall = "停留所,停留所名,1\n";
    for (int n = 1; n <= FullFareTable::kMaxStops + 1; ++n) tall += QByteArray::number(n) + ",s\n";
    QTest::newRow("302 stops") << tall << QStringLiteral("303行目: 行が多すぎます");
    QTest::newRow("over the byte cap") << QByteArray(FullFareTable::kMaxFileBytes + 1, ' ') << QStringLiteral("大きすぎます");
}

void TestFullFareTable::refusesWhatIsNotATable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QString error;
    const FullFareTable t = FullFareTable::fromCsv(bytes, &error);
    // Rows read before the fault must not come back as a partial table.
    QVERIFY(t.isEmpty());
    QCOMPARE(t.ticketCount(), 0);
    QVERIFY2(error.contains(message), qPrintable(error));
}

void TestFullFareTable::loadsBesideItsHy3()
{
    QTemporaryDir dir;
    QCOMPARE(FullFareTable::fileName(QStringLiteral("12")), QStringLiteral("12fares.csv"));
    const QString hy3 = dir.filePath(QStringLiteral("12.hy3"));
    QCOMPARE(FullFareTable::pathBeside(hy3), dir.filePath(QStringLiteral("12fares.csv")));
    QCOMPARE(FullFareTable::pathBeside(QStringLiteral("7.hy3")), QStringLiteral("7fares.csv"));
    QString error;
    // Starts as true, so that load() is seen to set it to false. A missing file is not an error:
    // the table is empty and so is the message.
    bool exists = true;
    QVERIFY(FullFareTable::load(FullFareTable::pathBeside(hy3), &error, &exists).isEmpty());
    QVERIFY(!exists);
    QVERIFY(error.isEmpty());
    const FullFareTable t = lineTable(63);
    QVERIFY(putFile(FullFareTable::pathBeside(hy3), t.toCsv()));
    const FullFareTable back = FullFareTable::load(FullFareTable::pathBeside(hy3), &error, &exists);
    QVERIFY(exists);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(back == t);
    QCOMPARE(back.fare(62, 63), qint16(110));
}

void TestFullFareTable::loadRefusesWhatIsNoFile()
{
    QTemporaryDir dir;
    QString error;
    bool exists = false;
    // A FIFO is refused without waiting for a writer.
    const QString fifo = dir.filePath(QStringLiteral("1fares.csv"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(FullFareTable::load(fifo, &error, &exists).isEmpty());
    // Something is there, though it cannot be read as a table; that sets it apart from a missing
    // file, which gives false and no message.
    QVERIFY(exists);
    QVERIFY2(error.contains(QStringLiteral("普通のファイルではありません")), qPrintable(error));
    const QString folder = dir.filePath(QStringLiteral("2fares.csv"));
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(FullFareTable::load(folder, &error, &exists).isEmpty());
    QVERIFY(!error.isEmpty());
    // A file past the cap is refused before it is read.
    const QString big = dir.filePath(QStringLiteral("3fares.csv"));
    QFile f(big);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Sets the length to 4 GiB without writing any data, so the size alone has to cause the
    // refusal.
    QVERIFY(f.resize(qint64(1) << 32));
    f.close();
    QVERIFY(FullFareTable::load(big, &error, &exists).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("大きすぎます")) && error.contains(big), qPrintable(error));
}
