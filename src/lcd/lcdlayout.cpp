/*
 * Computes the board's rectangles and its cycle positions from sizes, counts and elapsed time
 * alone, keeping no state. A window is split by screensFor(), the left screen by fareTableRects(),
 * and its grid space by fitGrid(), whose page count then feeds Cycle. The same input gives the
 * same result, which lets the model and the painter each compute the screens and agree.
 */
#include "lcd/lcdlayout.h"

#include <QtMath>

namespace kz::lcd {

Screens screensFor(const QSizeF &window)
{
    Screens s;
    const qreal w = qMax<qreal>(window.width(), 2);
    const qreal h = qMax<qreal>(window.height(), 2);
    s.bezel = qMax<qreal>(2, qMin(w, h) * 0.025);
    const qreal half = w / 2;
    // The gap between the screens is one bezel, half taken from each: 800 by 480 gives a bezel of
    // 12, the left screen from 12 to 394 and the right from 406 to 788.
    s.left = QRectF(s.bezel, s.bezel, half - 1.5 * s.bezel, h - 2 * s.bezel);
    s.right = QRectF(half + 0.5 * s.bezel, s.bezel, half - 1.5 * s.bezel, h - 2 * s.bezel);
    return s;
}

FareTableRects fareTableRects(const QRectF &screen)
{
    FareTableRects r;
    const qreal h = screen.height();
    const qreal pad = h * 0.03;
    r.header = QRectF(screen.left(), screen.top(), screen.width(), h * 0.17);
    r.footer = QRectF(screen.left(), screen.bottom() - h * 0.08, screen.width(), h * 0.08);
    r.grid = QRectF(screen.left() + pad, r.header.bottom() + pad, screen.width() - 2 * pad,
                    r.footer.top() - r.header.bottom() - 2 * pad);
    return r;
}

FareGrid fitGrid(const QRectF &space, int frames)
{
    FareGrid g;
    if (frames <= 0 || space.width() <= 0 || space.height() <= 0) {
        g.pages = frames > 0 ? 1 : 0;
        g.area = QRectF(space.center(), QSizeF());
        return g;
    }
    // The smallest legible frame, and so the most a page can hold.
    const qreal minH = qMin(space.width(), space.height()) / 4;
    // The tiny addition keeps a quotient that rounding left just under a whole number from losing
    // a row or column.
    const int maxRows = qMax(1, int(std::floor(space.height() / minH + 1e-9)));
    const int maxCols = qMax(1, int(std::floor(space.width() / (FareGrid::kAspect * minH) + 1e-9)));
    const int onPage = qMin(frames, maxRows * maxCols);
    // Of the shapes that hold a page, the one with the largest frames (rows before columns at a tie).
    qreal best = -1;
    // The last row count always passes the column test, so a shape is found and the divisions
    // below are by at least 1. In 360 by 240, five frames fit equally large as 2 by 3 and 3 by 2;
    // the first found, 2 rows, stays.
    for (int rows = 1; rows <= maxRows; ++rows) {
        const int cols = (onPage + rows - 1) / rows;
        if (cols > maxCols) continue;
        const qreal cellW = space.width() / cols;
        const qreal cellH = space.height() / rows;
        const qreal scale = qMin(cellW / FareGrid::kAspect, cellH); // frame height at the aspect
        if (scale > best + 1e-9) {
            best = scale;
            g.rows = rows;
            g.cols = cols;
        }
    }
    // Few frames are not blown up beyond what a page of many would make legible enough.
    const qreal frameH = qMin(space.height() / g.rows, space.height() / 2.5);
    // A single frame in 360 by 240 thus becomes 201.6 by 96 instead of filling the space.
    const qreal frameW = qMin(space.width() / g.cols, frameH * FareGrid::kAspect * 1.4);
    g.frame = QSizeF(frameW, frameH);
    g.perPage = g.rows * g.cols;
    // Rounded up: 20 frames at 16 a page make 2 pages.
    g.pages = (frames + g.perPage - 1) / g.perPage;
    const QSizeF total(g.frame.width() * g.cols, g.frame.height() * g.rows);
    g.area = QRectF(space.left() + (space.width() - total.width()) / 2, space.top() + (space.height() - total.height()) / 2,
                    total.width(), total.height());
    return g;
}

QRectF FareGrid::frameRect(int i) const
{
    if (cols <= 0 || i < 0) return {};
    const int r = i / cols;
    const int c = i % cols;
    return QRectF(area.left() + c * frame.width(), area.top() + r * frame.height(), frame.width(), frame.height());
}

int Cycle::pageAt(qint64 elapsedMs) const
{
    if (pages <= 1 || elapsedMs < 0) return 0;
    return int((elapsedMs / kPageMs) % pages);
}

int Cycle::languageAt(qint64 elapsedMs) const
{
    if (languages <= 1 || elapsedMs < 0) return 0;
    return int((elapsedMs / kLanguageMs) % languages);
}

qint64 Cycle::nextChange(qint64 elapsedMs) const
{
    // The result lies strictly after t: at exactly 6000 the next page turn is 12000, so a wake on
    // the boundary doesn't ask for itself again.
    const qint64 t = qMax<qint64>(0, elapsedMs);
    qint64 next = -1;
    if (pages > 1) next = (t / kPageMs + 1) * kPageMs;
    if (languages > 1) {
        const qint64 l = (t / kLanguageMs + 1) * kLanguageMs;
        next = next < 0 ? l : qMin(next, l);
    }
    return next;
}

} // namespace kz::lcd
