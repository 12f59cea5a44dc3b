// The fare chart: what it shows in each cell, how it is paged, and what it finds wrong, read back
// from the PDF it writes as a reader of the paper would see it.
#include "chart/chartpainter.h"
#include "chart/farechart.h"
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "fare/fullfaretable.h"

#include "hy3.h"

#include "sizelimit.h"
#include "testrun.h"

#include "platform/fonts.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace kz;
using namespace kz::chart;

namespace {

// A route of n stops, stop j issuing ticket j, fares growing with the distance.
ChartData route(int n, int base = 170, int step = 20)
{
    ChartData d;
    d.ticketCount = n;
    for (int r = 0; r < n; ++r) {
        d.stops.append({QStringLiteral("停留所%1").arg(r + 1), r + 1});
        std::vector<int> row(n, 0);
        // Tickets count from 1 and the vector from 0. With the defaults, row 4 holds 170 + 20 x 4
        // = 250 for ticket 1 and 170 for ticket 5. Tickets issued further on stay 0.
        for (int k = 1; k <= r + 1; ++k) row[k - 1] = base + step * (r + 1 - k);
        d.fares.push_back(row);
    }
    return d;
}

// A word and its box, in the same points and from the same corner as the layout's rectangles, so
// the two are compared without conversion.
struct Word {
    QRectF box;
    QString text;
};

// The words of every page as pdftotext places them (points, from each page's top-left corner).
QList<QList<Word>> pdfWords(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // A failed or late run gives no pages, which the callers' page counts then catch.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<QList<Word>> pages;
    // One pattern matches either a page's opening tag or a word. Matches come in document order,
    // so a word belongs to the page tag seen last.
    static const QRegularExpression tag(
        QStringLiteral("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            pages.append(QList<Word>());
            continue;
        }
        // A word ahead of any page tag has no page to go to, and last() must not be called on an
        // empty list.
        if (pages.isEmpty()) continue;
        pages.last().append({QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                    QPointF(m.captured(3).toDouble(), m.captured(4).toDouble())),
                             m.captured(5)});
    }
    return pages;
}

// A word counts by its centre, so a glyph box that reaches a little over a cell's edge still
// belongs to that cell. Words are joined without spaces; an empty result means the cell is blank.
QString textIn(const QList<Word> &words, const QRectF &r)
{
    QString t;
    for (const Word &w : words)
        if (r.contains(w.box.center())) t += w.text;
    return t;
}

// A name read downwards from the words in a column above a given line.
QString columnText(const QList<Word> &words, const ChartLayout &l, double left, double right, double above)
{
    QList<Word> in;
    const double below = l.margin + l.titleH; // the title's lines stand above every column
    for (const Word &w : words) {
        const QPointF c = w.box.center();
        if (c.x() > left && c.x() < right && c.y() < above && c.y() > below) in.append(w);
    }
    // The characters of a name written downwards may come as separate words, so they are put in
    // order by their top edge before joining.
    std::sort(in.begin(), in.end(), [](const Word &a, const Word &b) { return a.box.top() < b.box.top(); });
    QString t;
    for (const Word &w : in) t += w.text;
    return t;
}

// When pdfinfo fails or prints no count, the capture is empty and the result is 0, which matches
// no layout that has pages.
int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    return re.match(QString::fromUtf8(p.readAllStandardOutput())).captured(1).toInt();
}

// The reader fills table and state through the references it is given, so RecordCount is read
// after load(), and both objects are declared before the reader.
ChartData demoData()
{
    FareTable table;
    RouteState state;
    FareFileReader reader(table, state);
    reader.open(QStringLiteral(KZ_DEMO_HY3));
    reader.load();
    return fromFareTable(table, state.RecordCount);
}

} // namespace

// Charts are drawn to PDF and read back with pdftotext. The expected place of a cell comes from
// calling layoutChart again with the same data and options, so a test must give both calls the
// same input.
class ChartTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, as the charts cannot be read back
        // without the tool.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }

    void fareRules_data()
    {
        // zeroMode works as two switches: 1 prints a fare of 0 as 0, 2 prints -1 as 0, and 3 does
        // both. Without them 0 is left blank and -1 is printed as it is.
        QTest::addColumn<int>("fare");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("zeroMode");
        QTest::addColumn<QString>("text");
        // The kinds travel as int because the column is an int; the test casts them back.
        const int N = int(FareKind::Normal), Nt = int(FareKind::Night), C = int(FareKind::Child);
        QTest::newRow("plain") << 170 << N << 0 << "170";
        QTest::newRow("zero blank") << 0 << N << 0 << "";
        QTest::newRow("minus one shown") << -1 << N << 0 << "-1";
        QTest::newRow("zero as 0") << 0 << N << 1 << "0";
        QTest::newRow("minus one as 0, zero blank") << -1 << N << 2 << "0";
        QTest::newRow("zero blank in mode 2") << 0 << N << 2 << "";
        QTest::newRow("both as 0") << -1 << N << 3 << "0";
        QTest::newRow("night doubles") << 170 << Nt << 0 << "340";
        // -1 is a marker and not an amount, so it is not doubled to -2.
        QTest::newRow("night keeps -1") << -1 << Nt << 0 << "-1";
        // A child's fare is half, rounded up to the next 10: 170 gives 85 and so 90, 180 gives 90
        // exactly, 190 gives 95 and so 100.
        QTest::newRow("child 170 -> 90") << 170 << C << 0 << "90";
        QTest::newRow("child 180 -> 90") << 180 << C << 0 << "90";
        QTest::newRow("child 190 -> 100") << 190 << C << 0 << "100";
        QTest::newRow("child 1 -> 10") << 1 << C << 0 << "10";
        // A fare of 0 stays blank and is not rounded up to 10, unlike the fare of 1 above.
        QTest::newRow("child zero blank") << 0 << C << 0 << "";
    }
    void fareRules()
    {
        QFETCH(int, fare);
        QFETCH(int, kind);
        QFETCH(int, zeroMode);
        QFETCH(QString, text);
        QCOMPARE(fareText(fare, FareKind(kind), zeroMode), text);
    }

    // Every fare of the demo route at its ticket and stop, and every name down its column above its
    // diagonal, read back from the PDF.
    void theDemoChartReadsBack()
    {
        const ChartData d = demoData();
        // Guards the loops below, which would check nothing if the demo file had not loaded.
        QVERIFY(d.stops.size() >= 10);
        ChartOptions o;
        o.title = QStringLiteral("1系統 運賃表");
        const ChartLayout l = layoutChart(d, o);
        QCOMPARE(l.pages.size(), 1);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
        QString error;
        QVERIFY2(writeChart(d, o, pdf, &error), qPrintable(error));
        const auto pages = pdfWords(pdf);
        QCOMPARE(pages.size(), 1);
        const QList<Word> &words = pages[0];
        const ChartPage &page = l.pages[0];
        for (int r = 0; r < d.stops.size(); ++r)
            for (int t = 1; t <= d.ticketCount; ++t) {
                const int from = d.issuingRow(t);
                // No stop issues the ticket, or it is issued further along than this row, so there
                // is no fare to compare.
                if (from < 0 || from > r) continue;
                // The cell on the diagonal, where the ticket is issued, shows the ticket's number
                // in place of a fare: ticket 3 issued at row 2 reads 3 there.
                const QString expected = from == r ? QString::number(t) : fareText(d.fare(r, t), o.kind, 0);
                QCOMPARE(textIn(words, cellRect(l, page, r, t)), expected);
            }
        for (int t = 1; t <= d.ticketCount; ++t) {
            const int from = d.issuingRow(t);
            const QRectF diag = cellRect(l, page, from, t);
            // The name stands directly over the diagonal cell, so the top of that cell is the
            // lower limit of the search.
            QCOMPARE(columnText(words, l, diag.left(), diag.right(), diag.top()), d.stops[from].name);
        }
    }

    void nightAndChildChartsCarryTheirFares()
    {
        const ChartData d = route(5);
        QTemporaryDir dir;
        for (FareKind kind : {FareKind::Night, FareKind::Child}) {
            ChartOptions o;
            o.kind = kind;
            const QString pdf = dir.filePath(QStringLiteral("k%1.pdf").arg(int(kind)));
            QVERIFY(writeChart(d, o, pdf, nullptr));
            const ChartLayout l = layoutChart(d, o);
            // value(0) gives an empty list when the PDF has no page, so a failure shows up in the
            // comparison and not as an index out of range.
            const auto words = pdfWords(pdf).value(0);
            QCOMPARE(textIn(words, cellRect(l, l.pages[0], 4, 1)), QString::number(shownFare(d.fare(4, 1), kind)));
            // Fixes the amounts themselves, since the line above trusts shownFare for both sides.
            // Row 4 and ticket 1 of route(5) cost 170 + 20 x 4 = 250: doubled 500, halved 125 and
            // rounded up to 130.
            QCOMPARE(shownFare(d.fare(4, 1), kind), kind == FareKind::Night ? 500 : 130);
        }
    }

    // Long routes split over pages with their headings, never under the stated smallest type, and
    // every fare on some page.
    void longRoutesArePagedAtLegibleType_data()
    {
        // The rows stand on both sides of the point where a route no longer fits on one page.
        QTest::addColumn<int>("stops");
        QTest::addColumn<bool>("onePage");
        QTest::newRow("10") << 10 << true;
        QTest::newRow("40") << 40 << true;
        QTest::newRow("100") << 100 << false;
        QTest::newRow("300") << 300 << false;
    }
    void longRoutesArePagedAtLegibleType()
    {
        QFETCH(int, stops);
        QFETCH(bool, onePage);
        const ChartData d = route(stops);
        ChartOptions o;
        const ChartLayout l = layoutChart(d, o);
        QVERIFY(l.typePt >= kMinTypePt);
        QCOMPARE(l.pages.size() == 1, onePage);
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
        QVERIFY(writeChart(d, o, pdf, nullptr));
        // The page count is taken from pdfinfo as well as from the words, so a page without any
        // text would still be counted.
        QCOMPARE(pdfPages(pdf), int(l.pages.size()));
        const auto pages = pdfWords(pdf);
        QCOMPARE(pages.size(), l.pages.size());
        // Type as the reader gets it: no word smaller than the smallest type (a glyph's box is at
        // least its size tall in these faces).
        double smallest = 1e9;
        for (const auto &words : pages)
            for (const Word &w : words) smallest = std::min(smallest, w.box.height());
        // The 0.01 allows for the rounding of the coordinates pdftotext prints.
        QVERIFY2(smallest >= kMinTypePt - 0.01, qPrintable(QString::number(smallest)));
        // Every fare of the triangle is on exactly one page, in its cell.
        QList<int> seen(stops * stops, 0);
        for (int i = 0; i < l.pages.size(); ++i) {
            const ChartPage &pg = l.pages[i];
            QVERIFY(pg.ticket1 - pg.ticket0 >= 1);
            // Reading each cell of 300 stops would be slow, so about seven rows and seven tickets
            // of a page are sampled: 30 rows give a step of 4. The max keeps the step at 1 when a
            // page has fewer than seven, where a step of 0 would loop for ever. Page ranges leave
            // out their end, and t <= r keeps to the cells under the diagonal, as ticket t is
            // issued at row t - 1.
            for (int r = pg.row0; r < pg.row1; r += std::max(1, (pg.row1 - pg.row0) / 7))
                for (int t = pg.ticket0; t < pg.ticket1 && t <= r; t += std::max(1, (pg.ticket1 - pg.ticket0) / 7))
                    QCOMPARE(textIn(pages[i], cellRect(l, pg, r, t)), QString::number(d.fare(r, t)));
            // The layout's ranges are counted in full here, without reading the PDF; the index is
            // row times stops plus ticket minus 1.
            for (int r = pg.row0; r < pg.row1; ++r)
                for (int t = pg.ticket0; t < pg.ticket1 && t <= r; ++t) ++seen[r * stops + t - 1];
        }
        // A count of 0 is a fare lost between pages and 2 is one drawn twice.
        for (int r = 0; r < stops; ++r)
            for (int t = 1; t <= r; ++t) QCOMPARE(seen[r * stops + t - 1], 1);
        if (!onePage) {
            // Headings repeated: a page that does not hold a column's diagonal still names it.
            int i = 0;
            while (i < l.pages.size() && l.pages[i].row0 <= d.issuingRow(l.pages[i].ticket0)) ++i;
            // The loop above stops at the first page that starts below the diagonal of its first
            // ticket; running past the end means the layout has no such page.
            QVERIFY(i < l.pages.size());
            const ChartPage &pg = l.pages[i];
            // On such a page the repeated name stands over the page's top row, not over a diagonal
            // cell.
            const QRectF first = cellRect(l, pg, pg.row0, pg.ticket0);
            QCOMPARE(columnText(pages[i], l, first.left(), first.right(), first.top()),
                     d.stops[d.issuingRow(pg.ticket0)].name);
        }
    }

    // A route of more than 40 stops: every ticket from the whole fare table beside its .hy3, in the
    // chart the tool writes; a whole table of another route is not used, and that is said.
    void everyTicketOfALongRouteFromItsWholeFareTable()
    {
        QTemporaryDir dir;
        const int n = 63;
        QList<kztest::Hy3Stop> stops;
        // The .hy3 is filled for 40 tickets at most, so fares for tickets 41 to 63 can come from
        // the whole table alone. The lambda copies j, because the loop variable is gone when the
        // file is built.
        for (int j = 1; j <= n; ++j)
            stops.append({QStringLiteral("停留所%1").arg(j), j, [j](int k) { return k <= std::min(j, 40) ? 170 + 10 * (j - k) : 0; }});
        const QString hy3 = dir.filePath(QStringLiteral("5.hy3"));
        kztest::writeFile(hy3, kztest::hy3(stops));
        fare::FullFareTable full(n, n);
        // setFare takes the ticket and then the stop, both from 1, whereas ChartData::fare takes
        // the row from 0 and then the ticket.
        for (int j = 1; j <= n; ++j)
            for (int k = 1; k <= j; ++k) full.setFare(k, j, qint16(170 + 10 * (j - k)));
        kztest::writeFile(fare::FullFareTable::pathBeside(hy3), full.toCsv());

        QString error, note;
        const ChartData d = loadChart(hy3, &error, &note);
        // The note must be empty too, as it is where an unused whole table is reported.
        QVERIFY2(error.isEmpty() && note.isEmpty(), qPrintable(error + note));
        QCOMPARE(d.ticketCount, n);
        // Row 62 is stop 63, so ticket 50 has travelled 13 stops: 170 + 130 = 300.
        QCOMPARE(d.fare(62, 50), 170 + 10 * (63 - 50));

        const QString pdf = dir.filePath(QStringLiteral("5.pdf"));
        QProcess p;
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("chart"), hy3, pdf});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(p.exitCode(), 0);
        // The tool was given no options, so the default ChartOptions give the layout it drew with.
        const ChartLayout l = layoutChart(d, ChartOptions{});
        const auto pages = pdfWords(pdf);
        QCOMPARE(pages.size(), l.pages.size());
        bool found = false;
        for (int i = 0; i < l.pages.size(); ++i) {
            const ChartPage &pg = l.pages[i];
            // The cell may be on any page; found makes sure the comparison was reached at all.
            if (62 >= pg.row0 && 62 < pg.row1 && 50 >= pg.ticket0 && 50 < pg.ticket1) {
                QCOMPARE(textIn(pages[i], cellRect(l, pg, 62, 50)), QStringLiteral("300"));
                found = true;
            }
        }
        QVERIFY(found);

        // A table for 62 stops takes the place of the one for 63. It does not fit the route, so
        // the chart falls back to the 40 tickets of the .hy3 and the note says why.
        fare::FullFareTable other(n - 1, n - 1);
        kztest::writeFile(fare::FullFareTable::pathBeside(hy3), other.toCsv());
        const ChartData fallback = loadChart(hy3, &error, &note);
        QCOMPARE(fallback.ticketCount, 40);
        QVERIFY(note.contains(QStringLiteral("合わない")));
    }

    // import-gtfs --charts: each pattern's chart beside its files, every ticket of a long pattern.
    void theImportDrawsEachPatternsChart()
    {
        QTemporaryDir dir;
        const QString feed = dir.filePath(QStringLiteral("feed"));
        QDir().mkpath(feed);
        // More than 40 stops, so that the late tickets need the whole fare table the import
        // writes.
        const int n = 45;
        QByteArray stops = "stop_id,stop_name,zone_id\n", times = "trip_id,stop_id,stop_sequence\n";
        QByteArray attrs = "fare_id,price\n", rules = "fare_id,origin_id,destination_id\n";
        // Every stop is a zone of its own and each pair in travelling order has its own fare, 150
        // plus 10 for each stop travelled. That makes 45 x 44 / 2 = 990 fares and as many rules,
        // so a fare read at the wrong place differs from the one expected.
        for (int i = 1; i <= n; ++i) {
            const QByteArray s = QByteArray::number(i);
            stops += "P" + s + ",停留所" + s + ",Z" + s + "\n";
            times += "T1,P" + s + "," + s + "\n";
            for (int j = i + 1; j <= n; ++j) {
                const QByteArray id = "F" + s + "_" + QByteArray::number(j);
                attrs += id + "," + QByteArray::number(150 + 10 * (j - i)) + "\n";
                rules += id + ",Z" + s + ",Z" + QByteArray::number(j) + "\n";
            }
        }
        const auto put = [&](const char *name, const QByteArray &b) { kztest::writeFile(QDir(feed).filePath(QLatin1String(name)), b); };
        put("agency.txt", "agency_id,agency_name,agency_url,agency_timezone\nA,バス,http://example.com,Asia/Tokyo\n");
        put("routes.txt", "route_id,agency_id,route_short_name,route_type\nR1,A,8,3\n");
        put("calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\nWD,1,1,1,1,1,1,1,20250101,20301231\n");
        put("stops.txt", stops);
        put("trips.txt", "route_id,service_id,trip_id\nR1,WD,T1\n");
        put("stop_times.txt", times);
        put("fare_attributes.txt", attrs);
        put("fare_rules.txt", rules);
        const QString out = dir.filePath(QStringLiteral("out"));
        QProcess p;
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), QStringLiteral("--charts"), feed, out});
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        // The output files take their name from the route's short name, 8.
        const QString pdf = QDir(out).filePath(QStringLiteral("8chart.pdf"));
        QVERIFY(QFileInfo::exists(pdf));
        // The same chart as kazami-fare chart draws from the files written beside it.
        QString error, note;
        // The expected layout comes from the files the import wrote and not from the feed, so
        // chart and files must agree.
        const ChartData d = loadChart(QDir(out).filePath(QStringLiteral("8.hy3")), &error, &note);
        QVERIFY2(error.isEmpty() && note.isEmpty(), qPrintable(error + note));
        QCOMPARE(d.ticketCount, n);
        ChartOptions o;
        const ChartLayout l = layoutChart(d, o);
        const auto pages = pdfWords(pdf);
        QCOMPARE(pages.size(), l.pages.size());
        int checked = 0;
        for (int i = 0; i < l.pages.size(); ++i) {
            const ChartPage &pg = l.pages[i];
            // Row 44 is the last stop; pages that do not hold it have nothing to check.
            if (44 < pg.row0 || 44 >= pg.row1) continue;
            for (int t : {1, 43})
                if (t >= pg.ticket0 && t < pg.ticket1) {
                    // Ticket 1 costs 150 + 10 x 44 = 590 and ticket 43 costs 150 + 10 x 2 = 170.
                    // Ticket 43 lies beyond the forty columns.
                    QCOMPARE(textIn(pages[i], cellRect(l, pg, 44, t)), QString::number(150 + 10 * (45 - t)));
                    ++checked;
                }
        }
        // The two tickets may be on different pages, but both must have been met, and once each.
        QCOMPARE(checked, 2);
    }

    void inconsistentFaresAreListed()
    {
        ChartData d = route(6);
        QVERIFY(checkTriangle(d).isEmpty());
        // Row 3 asks 230 from ticket 1, so 150 one stop later is a fall.
        d.fares[4][0] = 150;  // falls below stop 4's fare from ticket 1
        // Index 2 is ticket 3, issued at row 2, so by row 5 it must have a fare.
        d.fares[5][2] = 0;    // missing
        const QList<Finding> f = checkTriangle(d);
        // Looks for one finding by row and ticket, with the ticket counted from 1; other findings
        // do not make it fail.
        const auto has = [&](int row, int ticket) {
            return std::any_of(f.begin(), f.end(), [&](const Finding &x) { return x.row == row && x.ticket == ticket; });
        };
        QVERIFY(has(4, 1));
        QVERIFY(has(5, 3));
        QVERIFY(checkTriangle(demoData()).isEmpty());
    }

    // What stands where the fare file should be is named with the reason, never waited on.
    void anInputThatIsNoFareFileIsToldWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << QStringLiteral("ファイルが見つかりません");
        QTest::newRow("folder") << "folder" << QStringLiteral("フォルダです");
        QTest::newRow("fifo") << "fifo" << QStringLiteral("パイプかデバイスで、通常のファイルではありません");
    }
    void anInputThatIsNoFareFileIsToldWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.hy3"));
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(path));
        // Nobody writes to this pipe, so opening it to read in the ordinary way would block.
        // loadChart has to find out what the path is before it reads.
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        QString error, note;
        const ChartData d = loadChart(path, &error, &note);
        // A refused file leaves the data empty, so a caller that overlooks the error has no
        // half-read route to draw.
        QVERIFY(d.stops.isEmpty());
        QCOMPARE(error, QStringLiteral("「%1」を読めません: %2。").arg(path, reason));
    }

    void theToolWritesEachFormatAndKeepsTheOldFileOnAFullDisk()
    {
        QTemporaryDir dir;
        const QString tool = QStringLiteral(KZ_FARE_TOOL);
        // The output's suffix alone chooses the format; no other argument differs between the
        // runs.
        for (const QString name : {QStringLiteral("c.pdf"), QStringLiteral("c.svg"), QStringLiteral("c.png")}) {
            QProcess p;
            p.start(tool, {QStringLiteral("chart"), QStringLiteral(KZ_DEMO_HY3), dir.filePath(name)});
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitCode(), 0);
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray head = f.read(16);
            // The first bytes are checked, so a file of the wrong format under the right name is
            // caught.
            QVERIFY(head.startsWith(name.endsWith(QLatin1String("pdf")) ? "%PDF" : name.endsWith(QLatin1String("png")) ? "\x89PNG" : "<?xml"));
        }
        QFile svg(dir.filePath(QStringLiteral("c.svg")));
        QVERIFY(svg.open(QIODevice::ReadOnly));
        QVERIFY(svg.readAll().contains(">駅</text>")); // names are text in the drawing

        const auto run = [&](const QStringList &args) {
            QProcess p;
            p.start(tool, args);
            p.waitForFinished(120000);
            return p.exitCode();
        };
        // Exit code 2 is for a command that cannot be carried out as given: no output name here,
        // then a suffix that is no chart format, then an unknown paper. An input file that is not
        // there gives 1.
        QCOMPARE(run({QStringLiteral("chart"), QStringLiteral(KZ_DEMO_HY3)}), 2);
        QCOMPARE(run({QStringLiteral("chart"), QStringLiteral(KZ_DEMO_HY3), dir.filePath(QStringLiteral("c.txt"))}), 2);
        QCOMPARE(run({QStringLiteral("chart"), QStringLiteral("--paper"), QStringLiteral("B5"), QStringLiteral(KZ_DEMO_HY3),
                      dir.filePath(QStringLiteral("d.pdf"))}), 2);
        QCOMPARE(run({QStringLiteral("chart"), dir.filePath(QStringLiteral("none.hy3")), dir.filePath(QStringLiteral("d.pdf"))}), 1);

        // A full disk: the old chart stays whole and the tool says it failed.
        const QString old = dir.filePath(QStringLiteral("c.pdf"));
        QFile f(old);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        // Closed here and opened again after the run, so that the second read goes by the path and
        // sees a file put in its place.
        f.close();
        const kztest::ChildRun child = kztest::inChild(
            [&](QByteArray &) {
                QProcess p;
                // The night chart has other fares than the one already there, so unchanged bytes
                // prove that the old file was kept.
                p.start(tool, {QStringLiteral("chart"), QStringLiteral("--night"), QStringLiteral(KZ_DEMO_HY3), old});
                p.waitForFinished(120000);
                return p.exitCode();
            },
            4096);
        // The lambda returns the tool's own exit code, so this is the tool reporting the failure.
        QCOMPARE(child.status, 1);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    // The substitutions are installed before any test runs, as the layouts and charts made in this
    // process depend on the fonts.
    kz::installFontSubstitutions();
    return kztest::runOne<ChartTest>(argc, argv);
}

#include "tst_chart.moc"
