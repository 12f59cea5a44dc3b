#pragma once
// The route's fare chart (運賃表) as operators post it: the triangle of fares between every pair of
// stops, rows by stop, columns by ticket number, the stop names written vertically along the diagonal.
// Pure data and layout here; farechartpainter draws a page onto any paint device.
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace kz {
class FareTable;
namespace fare { class FullFareTable; }
}

namespace kz::chart {

// One stop of the route: a row of the chart.
struct ChartStop {
    QString name;
    int ticket = 0; // the ticket taken at this stop (0: none)
};

// What the chart is drawn from: the stops in order and, for each, the fare of every ticket as the
// fare data holds it (before the night or child rule).
struct ChartData {
    QList<ChartStop> stops;
    int ticketCount = 0;                // columns 1..ticketCount
    std::vector<std::vector<int>> fares; // fares[row][ticket - 1]

    int fare(int row, int ticket) const;
    // The row whose stop issues the ticket (its first), -1 when none does.
    int issuingRow(int ticket) const;
};

// The board's 40 tickets from a fare table of `count` records. The ticket columns are 1 to the
// largest ticket number of the route (at most 40: columns beyond carry other information).
ChartData fromFareTable(const FareTable &table, int count);
// Every ticket of a route with more stops than the board's 40 cells: the names and ticket numbers of
// the fare table, the fares of its whole fare table (<n>fares.csv). The fare table's own 40 when the
// whole table is empty or of another route (its stops not the table's count; *note says so).
ChartData fromFareTables(const FareTable &table, int count, const fare::FullFareTable &full, QString *note = nullptr);
// The chart of the route in the .hy3 at path, with its whole fare table when one lies beside it.
// Empty, with the reason in *error, when the .hy3 cannot be read; *note tells a whole table not used.
ChartData loadChart(const QString &hy3Path, QString *error, QString *note = nullptr);

enum class FareKind { Normal, Night, Child };

// A fare as the chart shows it: night doubles it as the board does, child halves it rounded up to
// 10 yen; -1 is left as it is. The cells' rule (the board's digit cells' zero mode 0 to 3) then
// says whether 0 and -1 show as blank, "0" or "-1".
int shownFare(int fare, FareKind kind);
QString fareText(int fare, FareKind kind, int zeroMode);

// A fare that is not where a consistent triangle would have it.
struct Finding {
    int row = 0;    // 0-based
    int ticket = 0; // 1-based
    QString message;
};
QList<Finding> checkTriangle(const ChartData &data);

enum class Paper { A4, A3 };

struct ChartOptions {
    QString title;
    Paper paper = Paper::A4;
    FareKind kind = FareKind::Normal;
    int zeroMode = 0;
    int markedRow = -1; // a stop drawn marked (the board's current stop), -1 for none
};

// The smallest type the chart uses; a route too long for it on one page is split over pages.
constexpr double kMinTypePt = 7.0;
constexpr double kMaxTypePt = 14.0;

// One page: the rows and ticket columns it holds (half-open ranges, 0-based rows, 1-based tickets).
struct ChartPage {
    int row0 = 0, row1 = 0;
    int ticket0 = 1, ticket1 = 1;
};

// Where everything goes, in points (1/72 inch) on a page of pageSize.
struct ChartLayout {
    QSizeF pageSize;      // points, orientation applied
    bool landscape = false;
    double typePt = 0;    // the fares' and names' type size
    double cellW = 0, cellH = 0;
    double margin = 0;    // the paper's blank edge
    double titleH = 0;
    double rowLabelW = 0; // left margin: the row's ticket number (and its name on split charts)
    double bandH = 0;     // the names' band above the first row of a page
    double footH = 0;     // bottom margin: the columns' ticket numbers
    bool split = false;   // several pages: headings repeated on each
    QList<ChartPage> pages;
};

// Lays the chart out on the paper, portrait or landscape, whichever gives larger type (and fewer
// pages); one page when its type is at least kMinTypePt, else pages at that size.
ChartLayout layoutChart(const ChartData &data, const ChartOptions &options);
// One page holding the whole chart at the smallest type, its size as large as needed (SVG).
ChartLayout layoutWhole(const ChartData &data, const ChartOptions &options);

// A page's cell for (row, ticket), in points.
QRectF cellRect(const ChartLayout &layout, const ChartPage &page, int row, int ticket);

} // namespace kz::chart
