/*
 * Draws a fare chart with QPainter and writes it as PDF, SVG or PNG. paintPage() does the drawing
 * for all three, in points, so each caller must first set up its device or scale to make one
 * painter unit one point. The places come from a ChartLayout, which has to be made from the same
 * data and options: layoutChart() divides the chart into pages for PDF and PNG, layoutWhole()
 * serves the single SVG drawing. writeChart() chooses by the path's suffix, renders each file in
 * memory and only then hands the bytes to writeFileSafely().
 */
#include "chart/chartpainter.h"

#include "platform/fonts.h"
#include "platform/safefile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace kz::chart {

namespace {

// A font of s points on whatever device the painter draws on (its unit being one point).
QFont typeFont(const QPainter &p, double s, bool bold = false)
{
    // On a 96 dpi device a size of 8 is set as 8 * 72 / 96 = 6 points, which that device turns
    // into 8 pixels, that is 8 painter units. At 72 dpi the size stays as it is.
    QFont f = installedFont(kFontGothic);
    const int dpi = p.device() ? p.device()->logicalDpiY() : 72;
    // A point size becomes pixels by the device's resolution, before the painter's scale: this keeps
    // the size at s of the painter's units.
    f.setPointSizeF(s * 72.0 / dpi);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Characters a vertical line turns on their side (long vowel mark, dashes, brackets, tilde).
bool turnsInVertical(char32_t c)
{
    static const char32_t turned[] = {U'ー', U'－', U'―', U'‐', U'-', U'～', U'〜', U'~', U'(', U')', U'（', U'）',
                                      U'「', U'」', U'『', U'』', U'【', U'】', U'［', U'］', U'[', U']', U'＝', U'=',
                                      U'…', U'‥', U'：', U':'};
    return std::find(std::begin(turned), std::end(turned), c) != std::end(turned);
}

bool isDigit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'０' && c <= U'９'); }

// A vertical name's units: one character each, but two digits side by side in one (as posted
// charts set "21" across the line).
QStringList verticalUnits(const QString &name)
{
    // Taken as whole code points, so that a kanji outside the basic plane, two QChars long, stays
    // one unit.
    const QList<uint> cps = name.toUcs4();
    QStringList units;
    for (int i = 0; i < cps.size(); ++i) {
        char32_t c = cps[i];
        int run = 0;
        while (i + run < cps.size() && isDigit(cps[i + run])) ++run;
        if (run == 2) {
            units.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cps[i]), 2));
            // With the loop's own increment this steps past both digits.
            ++i;
            continue;
        }
        units.append(QString::fromUcs4(&c, 1));
    }
    return units;
}

// Draws a name downwards in the column box, its last unit at the box's bottom; squeezed when it does
// not fit, and cut with a vertical ellipsis when squeezing would make it unreadable.
void drawVertical(QPainter &p, const QString &name, const QRectF &box, double s)
{
    QStringList units = verticalUnits(name);
    if (units.isEmpty()) return;
    double adv = s * 1.08;
    // The 0.3 s held back is the gap at the two ends of the name; half of it is taken off at the
    // bottom when y is set.
    const double room = box.height() - s * 0.3;
    // With s = 10 and a box 150 high, room is 147. Fifteen units need 162, so they are squeezed to
    // 9.8 each. Twenty would get 7.35, under the limit of 7.8: the step goes back to 9, int(16.3)
    // - 1 = 15 units are kept, and with the ellipsis they take 144.
    if (units.size() * adv > room) {
        adv = room / units.size();
        if (adv < s * 0.78) {
            adv = s * 0.9;
            const int keep = std::max(1, int(room / adv) - 1);
            units = units.mid(0, keep);
            units.append(QStringLiteral("︙"));
        }
    }
    const QFont f = typeFont(p, s);
    // Two digits side by side fit the column at nearly full size; never under the smallest type.
    QFont pair = typeFont(p, std::max(s * 0.85, kMinTypePt));
    double y = box.bottom() - units.size() * adv - s * 0.15;
    for (const QString &u : units) {
        const QRectF cell(box.left(), y, box.width(), adv);
        const char32_t c = u.toUcs4().value(0);
        // Only a digit pair has two code points; the other units have one.
        if (u.toUcs4().size() == 2) {
            p.setFont(pair);
            p.drawText(cell, Qt::AlignCenter, u);
        } else if (turnsInVertical(c)) {
            p.setFont(f);
            p.save();
            p.translate(cell.center());
            p.rotate(90);
            // After the quarter turn the text runs along the column, so the cell's height and
            // width change places. The extra s at each end gives the glyph room where the step has
            // been squeezed.
            p.drawText(QRectF(-cell.height() / 2 - s, -cell.width() / 2, cell.height() + 2 * s, cell.width()),
                       Qt::AlignCenter, u);
            p.restore();
        } else {
            p.setFont(f);
            p.drawText(cell, Qt::AlignCenter, u);
        }
        y += adv;
    }
}

// Measures with the painter's current font, so the font to draw with must be set before the call.
QString elided(const QPainter &p, const QString &text, double width)
{
    return QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, width);
}

const QColor kInk(0, 0, 0);
const QColor kRule(90, 90, 90);
const QColor kDiagonal(225, 225, 225);
const QColor kMarked(255, 236, 140);

QString kindNote(FareKind kind)
{
    switch (kind) {
    case FareKind::Night: return QStringLiteral("深夜運賃（2倍）");
    case FareKind::Child: return QStringLiteral("小児運賃（半額、10円未満切り上げ）");
    case FareKind::Normal: break;
    }
    return QString();
}

} // namespace

// Route "12" with the child fare gives "12系統 運賃表 小児運賃（半額、10円未満切り上げ）"; the normal fare has no note
// and adds no trailing space.
QString defaultTitle(const QString &route, FareKind kind)
{
    QString t = route.isEmpty() ? QStringLiteral("運賃表") : QStringLiteral("%1系統 運賃表").arg(route);
    const QString note = kindNote(kind);
    if (!note.isEmpty()) t += QStringLiteral(" ") + note;
    return t;
}

void paintPage(QPainter &p, const ChartData &d, const ChartLayout &l, const ChartOptions &o, int pageIndex)
{
    // An index outside the layout draws nothing and leaves the painter untouched.
    if (pageIndex < 0 || pageIndex >= l.pages.size()) return;
    const ChartPage &page = l.pages[pageIndex];
    const double s = l.typePt;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(QRectF(QPointF(0, 0), l.pageSize), Qt::white);
    p.setPen(kInk);

    // Title, the page's place among the pages, and how to read the chart.
    p.setFont(typeFont(p, 13, true));
    const QRectF titleBox(l.margin, l.margin, l.pageSize.width() - 2 * l.margin, l.titleH * 0.62);
    const QString title = o.title.isEmpty() ? defaultTitle(QString(), o.kind) : o.title;
    // The title may take 70 percent of the width; the rest is kept for the page count, drawn into
    // the same box from the right.
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, elided(p, title, titleBox.width() * 0.7));
    if (l.pages.size() > 1) {
        p.setFont(typeFont(p, 9));
        p.drawText(titleBox, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 / %2 ページ").arg(pageIndex + 1).arg(l.pages.size()));
    }
    p.setFont(typeFont(p, 7));
    p.drawText(QRectF(titleBox.left(), titleBox.bottom(), titleBox.width(), l.titleH * 0.38),
               Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("乗った停留所の整理券番号の列を下へたどり、降りる停留所の行にある金額が運賃です。"));

    // row1 and ticket1 are the first ones not on the page, here and in the loops below.
    const int rows = page.row1 - page.row0;
    const int cols = page.ticket1 - page.ticket0;
    const QRectF grid(l.margin + l.rowLabelW, l.margin + l.titleH + l.bandH, cols * l.cellW, rows * l.cellH);

    // The marked stop's row.
    if (o.markedRow >= page.row0 && o.markedRow < page.row1) {
        // Its label and its fares, up to its own ticket's cell where that is on the page.
        int last = page.ticket1 - 1;
        // If the marked stop issues ticket 5 and the page holds tickets 1 to 10, the stripe ends
        // with column 5.
        for (int t = page.ticket0; t < page.ticket1; ++t)
            if (d.issuingRow(t) == o.markedRow) last = t;
        const QRectF r = cellRect(l, page, o.markedRow, last);
        // Starts at the margin to take in the row's label. It has to be painted before the cells,
        // whose rules and numbers lie on top of it.
        p.fillRect(QRectF(l.margin, r.top(), r.right() - l.margin, l.cellH), kMarked);
    }

    // Cells: fares below the diagonal, the ticket number on it.
    const QFont fareFont = typeFont(p, s);
    const QFont diagFont = typeFont(p, s, true);
    QPen rule(kRule);
    rule.setWidthF(0.4);
    for (int r = page.row0; r < page.row1; ++r) {
        for (int t = page.ticket0; t < page.ticket1; ++t) {
            // The row of the stop that issues ticket t decides what the cell is. For a ticket
            // issued in row 4, rows 0 to 3 stay blank, row 4 shows the ticket number and the rows
            // from 5 on show fares.
            const int from = d.issuingRow(t);
            const QRectF c = cellRect(l, page, r, t);
            if (from == r) {
                // This fill covers the stripe, so the marked row gets a darker shade of the
                // stripe's colour to keep its diagonal cell visible.
                p.fillRect(c, r == o.markedRow ? kMarked.darker(115) : kDiagonal);
                p.setPen(rule);
                p.drawRect(c);
                p.setPen(kInk);
                p.setFont(diagFont);
                p.drawText(c, Qt::AlignCenter, QString::number(t));
                continue;
            }
            if (from < 0 || from > r) continue; // above the diagonal: the names' room
            p.setPen(rule);
            p.drawRect(c);
            const QString text = fareText(d.fare(r, t), o.kind, o.zeroMode);
            // The frame is already drawn, so a fare without a text leaves an empty ruled cell.
            if (text.isEmpty()) continue;
            p.setPen(kInk);
            p.setFont(fareFont);
            p.drawText(c, Qt::AlignCenter, text);
        }
    }

    // Names: each column's stop, vertical, standing on its diagonal cell or in the band above the
    // page when the diagonal is on an earlier page.
    p.setPen(kInk);
    for (int t = page.ticket0; t < page.ticket1; ++t) {
        const int from = d.issuingRow(t);
        if (from < 0) continue;
        // The clamp keeps the row at the page's edge when the diagonal is elsewhere; then only the
        // cell's left side is used, and the name's lower end comes from the grid's top.
        const QRectF c = cellRect(l, page, std::clamp(from, page.row0, page.row1), t);
        const double bottom = from >= page.row0 && from < page.row1 ? c.top() : grid.top();
        const QRectF box(c.left(), l.margin + l.titleH, l.cellW, bottom - (l.margin + l.titleH));
        drawVertical(p, d.stops[from].name, box, s);
    }

    // The rows' labels: the stop's ticket number (and its name, where the diagonal does not carry it).
    const bool namesBeside = l.rowLabelW > s * 3;
    for (int r = page.row0; r < page.row1; ++r) {
        const QRectF c = cellRect(l, page, r, page.ticket0);
        const QRectF label(l.margin, c.top(), l.rowLabelW, l.cellH);
        const int t = d.stops[r].ticket;
        p.setFont(diagFont);
        const QRectF number(label.left(), label.top(), s * 2.2, label.height());
        // A stop whose ticket number is not positive gets a dash.
        p.drawText(number, Qt::AlignRight | Qt::AlignVCenter, t > 0 ? QString::number(t) : QStringLiteral("－"));
        if (namesBeside) {
            p.setFont(fareFont);
            // The name has what the number and the gaps leave over: with s = 10 and a label 100
            // wide, 100 - 22 - 6 = 72.
            const QRectF name(number.right() + s * 0.3, label.top(), label.width() - number.width() - s * 0.6,
                              label.height());
            p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter, elided(p, d.stops[r].name, name.width()));
        }
    }
    // The columns' ticket numbers under the grid.
    p.setFont(diagFont);
    for (int t = page.ticket0; t < page.ticket1; ++t) {
        const QRectF c = cellRect(l, page, page.row1 - 1, t);
        p.drawText(QRectF(c.left(), c.bottom(), l.cellW, l.footH), Qt::AlignCenter, QString::number(t));
    }
    p.restore();
}

QByteArray chartPdf(const ChartData &d, const ChartLayout &l, const ChartOptions &o)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before the bytes are returned,
        // because the closing part of a PDF is written only when painting ends.
        QPdfWriter pdf(&buffer);
        // At 72 dpi one device unit is one point, the unit paintPage() draws in.
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("カザミ"));
        pdf.setTitle(o.title);
        // No margins here, since the layout has its own and paintPage() counts from the paper's
        // corner.
        pdf.setPageLayout(QPageLayout(QPageSize(l.pageSize, QPageSize::Point), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
        QPainter p(&pdf);
        for (int i = 0; i < l.pages.size(); ++i) {
            // The writer starts with a page open; a call before the first chart page would put an
            // empty one in front.
            if (i > 0) pdf.newPage();
            paintPage(p, d, l, o, i);
        }
    }
    return bytes;
}

QByteArray chartSvg(const ChartData &d, const ChartOptions &o)
{
    const ChartLayout l = layoutWhole(d, o);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(72);
        svg.setSize(l.pageSize.toSize());
        // The size above is rounded to whole numbers; the view box keeps the exact page size, so
        // the drawing's coordinates still fit.
        svg.setViewBox(QRectF(QPointF(0, 0), l.pageSize));
        svg.setTitle(o.title);
        QPainter p(&svg);
        paintPage(p, d, l, o, 0);
    }
    return bytes;
}

QImage pageImage(const ChartData &d, const ChartLayout &l, const ChartOptions &o, int page, double dpi)
{
    // A page of 595 by 842 points at 150 dpi becomes 1240 by 1754 pixels.
    const QSize px = (l.pageSize * (dpi / 72.0)).toSize();
    QImage img(px, QImage::Format_RGB32);
    // typeFont() divides by the image's resolution and the scale below multiplies by the same
    // factor, so both must follow from one dpi or the type would no longer fit its cells. It is
    // set before the painter opens.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(dpi / 72.0, dpi / 72.0);
    paintPage(p, d, l, o, page);
    return img;
}

Format formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) return Format::Pdf;
    if (suffix == QLatin1String("svg")) return Format::Svg;
    if (suffix == QLatin1String("png")) return Format::Png;
    return Format::Unknown;
}

// The first page keeps the path as given and later ones get a number: "fares.png" with three pages
// gives fares.png, fares-2.png and fares-3.png. The path must have a suffix, because the stem is
// cut by the suffix's length and its dot.
QStringList pngPaths(const QString &path, int pages)
{
    QStringList out{path};
    const QFileInfo fi(path);
    const QString stem = path.left(path.size() - fi.suffix().size() - 1);
    for (int i = 2; i <= pages; ++i) out.append(QStringLiteral("%1-%2.%3").arg(stem).arg(i).arg(fi.suffix()));
    return out;
}

// On a failure at a later PNG page the pages before it stay on disk, and *written names just the
// files that were completed.
bool writeChart(const ChartData &d, const ChartOptions &o, const QString &path, QString *error, QStringList *written)
{
    const auto put = [&](const QString &file, const QByteArray &bytes) {
        if (bytes.isEmpty()) {
            if (error) *error = QStringLiteral("%1: 運賃表を描けませんでした").arg(file);
            return false;
        }
        const WriteResult w = writeFileSafely(file, bytes);
        if (!w) {
            if (error) *error = w.message;
            return false;
        }
        if (written) written->append(file);
        return true;
    };
    switch (formatOf(path)) {
    case Format::Pdf: return put(path, chartPdf(d, layoutChart(d, o), o));
    case Format::Svg: return put(path, chartSvg(d, o));
    case Format::Png: {
        const ChartLayout l = layoutChart(d, o);
        const QStringList files = pngPaths(path, int(l.pages.size()));
        for (int i = 0; i < files.size(); ++i) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A failed save may leave part of an image in the buffer; clearing it makes put()
            // report the failure instead of writing the fragment.
            if (!pageImage(d, l, o, i, 150).save(&buffer, "PNG")) bytes.clear();
            if (!put(files[i], bytes)) return false;
        }
        return true;
    }
    case Format::Unknown: break;
    }
    if (error) *error = QStringLiteral("%1: 運賃表の形式は、名前の末尾で .pdf、.svg、.png のどれかにしてください").arg(path);
    return false;
}

} // namespace kz::chart
