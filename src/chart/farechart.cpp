#include "chart/farechart.h"

#include "fare/farefile.h"
#include "fare/faretable.h"
#include "fare/fullfaretable.h"
#include "platform/inputfile.h"
#include "platform/kzerror.h"

#include <QPageSize>

#include <algorithm>
#include <cmath>

namespace kz::chart {

namespace {

constexpr int kBoardTickets = 40;

// Proportions of a chart set in type of size s (all in units of s).
constexpr double kCellH = 1.55;
constexpr double kNameAdvance = 1.08;  // one character of a vertical name
constexpr double kNumberW = 2.4;       // the rows' ticket numbers
constexpr double kLabelNameChars = 7;  // a row's name in the left margin of a split chart
constexpr double kFootH = 1.7;
constexpr double kSplitTypePt = 8.0;   // a split chart's type: above the minimum, for reading on paper
constexpr double kMarginPt = 28.0;     // about 10 mm of blank paper round the chart
constexpr double kTitleH = 30.0;

int digitsOf(int v)
{
    QString t = QString::number(v);
    return int(t.size());
}

double cellWidth(const ChartData &d, FareKind kind)
{
    int digits = 3;
    for (const auto &row : d.fares)
        for (int f : row) digits = std::max(digits, digitsOf(shownFare(f, kind)));
    return std::max(1.45, digits * 0.56 + 0.5);
}

bool everyRowHasColumn(const ChartData &d)
{
    for (int r = 0; r < d.stops.size(); ++r) {
        const int t = d.stops[r].ticket;
        if (t < 1 || t > d.ticketCount || d.issuingRow(t) != r) return false;
    }
    return true;
}

int nameLength(const QString &name) { return int(name.toUcs4().size()); }

// The names' band of a page, in units of s, before any cap: what the highest name still needs above
// the page's first row. A column's name stands above its diagonal cell, in the empty cells of the
// rows before it; a column whose diagonal is not on the page has its name wholly in the band.
double bandUnits(const ChartData &d, const ChartPage &page)
{
    double need = 0;
    for (int t = page.ticket0; t < page.ticket1; ++t) {
        const int r = d.issuingRow(t);
        const int len = r >= 0 ? nameLength(d.stops[r].name) : 0;
        double h = len * kNameAdvance + 0.4;
        if (r >= page.row0 && r < page.row1) h -= (r - page.row0) * kCellH;
        need = std::max(need, h);
    }
    return need;
}

struct Fit {
    ChartLayout layout;
    double score = 0;
};

QSizeF paperPoints(Paper p, bool landscape)
{
    const QSizeF s = QPageSize(p == Paper::A3 ? QPageSize::A3 : QPageSize::A4).size(QPageSize::Point);
    return landscape ? s.transposed() : s;
}

void setType(ChartLayout &l, const ChartData &d, const ChartOptions &o, double s, bool namesInLabels)
{
    l.typePt = s;
    l.cellW = cellWidth(d, o.kind) * s;
    l.cellH = kCellH * s;
    l.rowLabelW = (kNumberW + (namesInLabels ? kLabelNameChars : 0)) * s;
    l.footH = kFootH * s;
}

ChartLayout fitOne(const ChartData &d, const ChartOptions &o, bool landscape)
{
    ChartLayout l;
    l.pageSize = paperPoints(o.paper, landscape);
    l.landscape = landscape;
    l.margin = kMarginPt;
    l.titleH = kTitleH;
    const double availW = l.pageSize.width() - 2 * l.margin;
    const double availH = l.pageSize.height() - 2 * l.margin - l.titleH;
    const int rows = int(d.stops.size());
    const int cols = d.ticketCount;
    const bool ownColumns = everyRowHasColumn(d);
    // A name may take at most this much of the page above the first row; longer ones are squeezed.
    const double bandCap = availH * 0.4;

    // One page: every length is s times a constant, so the type follows from the room.
    const ChartPage whole{0, rows, 1, cols + 1};
    const double cw = cellWidth(d, o.kind);
    const double labelUnits = kNumberW + (ownColumns ? 0 : kLabelNameChars);
    const double sW = availW / (labelUnits + cols * cw);
    const double band = bandUnits(d, whole);
    double sH = availH / (band + rows * kCellH + kFootH);
    // A band over its cap is squeezed, so the rows may use what it does not.
    if (band * sH > bandCap) sH = (availH - bandCap) / (rows * kCellH + kFootH);
    const double s = std::min({sW, sH, kMaxTypePt});
    if (s >= kMinTypePt) {
        setType(l, d, o, s, !ownColumns);
        l.bandH = std::min(band * s, bandCap);
        l.pages = {whole};
        return l;
    }

    // Pages, each with its headings: the columns' names above, the rows' numbers and names beside.
    l.split = true;
    setType(l, d, o, kSplitTypePt, true);
    double fullBand = 0;
    for (int t = 1; t <= cols; ++t) fullBand = std::max(fullBand, bandUnits(d, {0, 0, t, t + 1}));
    l.bandH = std::min(fullBand * l.typePt, bandCap);
    const int perRow = std::max(1, int((availW - l.rowLabelW) / l.cellW));
    const int perPage = std::max(1, int((availH - l.bandH - l.footH) / l.cellH));
    for (int t0 = 1; t0 <= cols; t0 += perRow) {
        const int t1 = std::min(cols + 1, t0 + perRow);
        // The first row with a fare under these columns: rows above it are blank.
        int first = rows;
        for (int t = t0; t < t1; ++t) {
            const int r = d.issuingRow(t);
            first = std::min(first, r < 0 ? rows : r);
        }
        for (int r0 = first; r0 < rows; r0 += perPage)
            l.pages.append({r0, std::min(rows, r0 + perPage), t0, t1});
    }
    if (l.pages.isEmpty()) l.pages.append({0, rows, 1, cols + 1});
    return l;
}

} // namespace

int ChartData::fare(int row, int ticket) const
{
    if (row < 0 || row >= int(fares.size()) || ticket < 1 || ticket > int(fares[row].size())) return 0;
    return fares[row][ticket - 1];
}

int ChartData::issuingRow(int ticket) const
{
    for (int r = 0; r < stops.size(); ++r)
        if (stops[r].ticket == ticket) return r;
    return -1;
}

ChartData fromFareTable(const FareTable &table, int count)
{
    ChartData d;
    count = std::clamp(count, 0, FareTable::kSize);
    int tickets = 0;
    for (int n = 1; n <= count; ++n) {
        const FareRecord &rec = table.record(n);
        d.stops.append({rec.StopName, rec.TicketNo});
        if (rec.TicketNo >= 1 && rec.TicketNo <= kBoardTickets) tickets = std::max<int>(tickets, rec.TicketNo);
    }
    // A fare under a ticket that no stop issues still belongs in the chart, to be seen.
    for (int n = 1; n <= count; ++n)
        for (int k = tickets + 1; k <= kBoardTickets; ++k)
            if (table.record(n).Column[k - 1] != 0) tickets = std::max(tickets, k);
    d.ticketCount = tickets;
    for (int n = 1; n <= count; ++n) {
        const FareRecord &rec = table.record(n);
        d.fares.emplace_back(rec.Column.begin(), rec.Column.begin() + tickets);
    }
    return d;
}

ChartData fromFareTables(const FareTable &table, int count, const fare::FullFareTable &full, QString *note)
{
    count = std::clamp(count, 0, FareTable::kSize);
    if (full.isEmpty()) return fromFareTable(table, count);
    if (full.stopCount() != count) {
        if (note)
            *note = QStringLiteral("運賃表全体のファイルは停留所%1で、運賃データの停留所%2と合わないため、使いません（整理券40まで）")
                        .arg(full.stopCount())
                        .arg(count);
        return fromFareTable(table, count);
    }
    ChartData d;
    d.ticketCount = full.ticketCount();
    for (int n = 1; n <= count; ++n) {
        const FareRecord &rec = table.record(n);
        d.stops.append({rec.StopName, rec.TicketNo});
        std::vector<int> row(std::size_t(d.ticketCount), 0);
        for (int k = 1; k <= d.ticketCount; ++k) row[std::size_t(k - 1)] = full.fare(k, n);
        d.fares.push_back(std::move(row));
    }
    return d;
}

ChartData loadChart(const QString &hy3Path, QString *error, QString *note)
{
    FareTable table;
    RouteState state;
    try {
        FareFileReader reader(table, state);
        reader.open(hy3Path);
        reader.load();
    } catch (const KzError &e) {
        // The board's own text for a file it cannot open says no more than 「パス名が無効です」: the
        // tool says what stands there instead.
        QString why = e.description();
        if (e.number() == err::PathFileAccess) {
            QFile probe;
            const InputResult r = openInputFile(hy3Path, probe);
            if (!r.ok()) why = r.reason() + QStringLiteral("。");
        }
        if (error) *error = QStringLiteral("「%1」を読めません: %2").arg(hy3Path, why);
        return {};
    }
    QString fullError;
    bool exists = false;
    const fare::FullFareTable full =
        fare::FullFareTable::load(fare::FullFareTable::pathBeside(hy3Path), &fullError, &exists);
    if (exists && full.isEmpty() && note)
        *note = QStringLiteral("「%1」を使いません: %2").arg(fare::FullFareTable::pathBeside(hy3Path), fullError);
    return fromFareTables(table, state.RecordCount, full, note);
}

int shownFare(int fare, FareKind kind)
{
    if (fare == -1) return fare;
    switch (kind) {
    case FareKind::Normal: return fare;
    case FareKind::Night: return 2 * fare;
    case FareKind::Child: return fare > 0 ? (fare + 19) / 20 * 10 : fare;
    }
    return fare;
}

QString fareText(int fare, FareKind kind, int zeroMode)
{
    const int v = shownFare(fare, kind);
    switch (zeroMode) {
    case 1: if (v == 0) return QStringLiteral("0"); break;
    case 2: if (v == -1) return QStringLiteral("0"); if (v == 0) return QString(); break;
    case 3: if (v == -1 || v == 0) return QStringLiteral("0"); break;
    default: if (v == 0) return QString(); break;
    }
    return QString::number(v);
}

QList<Finding> checkTriangle(const ChartData &d)
{
    QList<Finding> out;
    const auto name = [&](int r) { return QStringLiteral("%1（%2）").arg(r + 1).arg(d.stops[r].name); };
    for (int t = 1; t <= d.ticketCount; ++t) {
        const int from = d.issuingRow(t);
        if (from < 0) {
            for (int r = 0; r < d.stops.size(); ++r)
                if (d.fare(r, t) != 0) {
                    out.append({r, t, QStringLiteral("整理券%1を出す停留所がないのに、停留所%2に運賃%3円があります")
                                          .arg(t).arg(name(r)).arg(d.fare(r, t))});
                    break;
                }
            continue;
        }
        int last = 0, lastRow = -1;
        for (int r = 0; r < d.stops.size(); ++r) {
            const int f = d.fare(r, t);
            if (r < from) {
                if (f != 0 && f != -1)
                    out.append({r, t, QStringLiteral("停留所%1に、まだ出ていない整理券%2の運賃%3円があります")
                                          .arg(name(r)).arg(t).arg(f)});
                continue;
            }
            if (r == from) continue; // the ticket's own stop
            if (f == 0) {
                out.append({r, t, QStringLiteral("整理券%1から停留所%2までの運賃がありません").arg(t).arg(name(r))});
                continue;
            }
            if (f == -1) continue;
            if (lastRow >= 0 && f < last)
                out.append({r, t, QStringLiteral("整理券%1から停留所%2までの運賃%3円が、手前の停留所%4までの%5円より安くなっています")
                                      .arg(t).arg(name(r)).arg(f).arg(lastRow + 1).arg(last)});
            last = f;
            lastRow = r;
        }
    }
    // Along a row: a ticket from a stop further back pays at least what a nearer one pays.
    for (int r = 0; r < d.stops.size(); ++r) {
        int nearer = 0, nearerTicket = 0;
        for (int t = d.ticketCount; t >= 1; --t) {
            const int from = d.issuingRow(t);
            if (from < 0 || from >= r) continue;
            const int f = d.fare(r, t);
            if (f <= 0) continue;
            if (nearerTicket && f < nearer)
                out.append({r, t, QStringLiteral("停留所%1で、整理券%2の運賃%3円が、後から乗った整理券%4の%5円より安くなっています")
                                      .arg(name(r)).arg(t).arg(f).arg(nearerTicket).arg(nearer)});
            nearer = f;
            nearerTicket = t;
        }
    }
    return out;
}

ChartLayout layoutChart(const ChartData &data, const ChartOptions &options)
{
    const ChartLayout portrait = fitOne(data, options, false);
    const ChartLayout landscape = fitOne(data, options, true);
    if (portrait.pages.size() != landscape.pages.size())
        return portrait.pages.size() < landscape.pages.size() ? portrait : landscape;
    return landscape.typePt > portrait.typePt ? landscape : portrait;
}

ChartLayout layoutWhole(const ChartData &data, const ChartOptions &options)
{
    ChartLayout l;
    l.margin = kMarginPt;
    l.titleH = kTitleH;
    const bool ownColumns = everyRowHasColumn(data);
    const double s = ownColumns ? kSplitTypePt : kSplitTypePt;
    setType(l, data, options, s, !ownColumns);
    const ChartPage whole{0, int(data.stops.size()), 1, data.ticketCount + 1};
    l.bandH = bandUnits(data, whole) * s;
    l.pages = {whole};
    l.pageSize = QSizeF(2 * l.margin + l.rowLabelW + data.ticketCount * l.cellW,
                        2 * l.margin + l.titleH + l.bandH + data.stops.size() * l.cellH + l.footH);
    return l;
}

QRectF cellRect(const ChartLayout &l, const ChartPage &page, int row, int ticket)
{
    const double x = l.margin + l.rowLabelW + (ticket - page.ticket0) * l.cellW;
    const double y = l.margin + l.titleH + l.bandH + (row - page.row0) * l.cellH;
    return QRectF(x, y, l.cellW, l.cellH);
}

} // namespace kz::chart
