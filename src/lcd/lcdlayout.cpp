/*
 * Turns sizes into rectangles, and elapsed time into a page and a language index, by arithmetic
 * alone: no state is kept, so the same input gives the same result. The window is first split into
 * two screens; the other helpers take a screen's rectangle and measure from its own corner. The
 * grid is fitted to a space first, and its frames are then placed one by one from the stored area
 * and frame size.
 */
#include "lcd/lcdlayout.h"

#include <QtMath>

namespace kz::lcd {

Screens screensFor(const QSizeF &window)
{
    Screens s;
    // An empty or negative window counts as 2 by 2, so the screens keep a positive size.
    const qreal w = qMax<qreal>(window.width(), 2);
    const qreal h = qMax<qreal>(window.height(), 2);
    // Two screens and three bezels across, one screen and two bezels down.
    const qreal k = Screens::kBezel;
    // The tighter direction sets the height: at 1920 by 1080 the width allows about 529 and the
    // height about 1029, so 529 is taken and the rest is left above and below.
    const qreal sh = qMin(h / (1 + 2 * k), w / (2 * Screens::kAspect + 3 * k));
    const qreal sw = sh * Screens::kAspect;
    s.bezel = sh * k;
    const QSizeF total(2 * sw + 3 * s.bezel, sh + 2 * s.bezel);
    s.housing = QRectF(QPointF((w - total.width()) / 2, (h - total.height()) / 2), total);
    s.left = QRectF(s.housing.left() + s.bezel, s.housing.top() + s.bezel, sw, sh);
    s.right = QRectF(s.left.right() + s.bezel, s.left.top(), sw, sh);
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

RouteBarRects routeBarRects(const QRectF &s, bool withRoute, bool withDelay)
{
    RouteBarRects r;
    const qreal u = s.width() / 640;
    const qreal pad = 14 * u;
    r.bar = QRectF(s.left(), s.top(), s.width(), s.height() * 0.22);
    const qreal bh = r.bar.height() * 0.7;
    r.route = withRoute ? QRectF(r.bar.left() + pad, r.bar.center().y() - bh / 2, bh * 1.25, bh) : QRectF();
    r.clock = QRectF(r.bar.right() - pad - 120 * u, r.bar.top(), 120 * u, r.bar.height());
    // Room beside the clock for how late the bus runs, taken from the destination only when shown.
    r.delay = withDelay ? QRectF(r.clock.left() - pad - 130 * u, r.bar.top() + r.bar.height() * 0.2, 130 * u,
                                 r.bar.height() * 0.6)
                        : QRectF();
    const qreal left = withRoute ? r.route.right() + pad : r.bar.left() + pad;
    const qreal right = (withDelay ? r.delay.left() : r.clock.left()) - pad;
    // Never negative, even where the route box and the clock leave no room between them.
    r.destination = QRectF(left, r.bar.top(), qMax<qreal>(0, right - left), r.bar.height());
    return r;
}

QRectF afterLabelRect(const QRectF &s, int i)
{
    const qreal u = s.width() / 640;
    const qreal pad = 18 * u;
    const qreal gap = s.width() * 0.05;
    // The two labels share what is left after both margins, the gap and 6% of the height kept free
    // for the arrow's head at the right.
    const qreal span = (s.width() - 2 * pad - s.height() * 0.06 - gap) / 2;
    return QRectF(s.left() + pad + i * (span + gap), s.top() + s.height() * 0.81, span, s.height() * 0.15);
}

FareGrid fitGrid(const QRectF &space, int frames)
{
    FareGrid g;
    // Rows and columns stay 0 here, so frameRect gives empty rectangles.
    if (frames <= 0 || space.width() <= 0 || space.height() <= 0) {
        g.pages = frames > 0 ? 1 : 0;
        g.area = QRectF(space.center(), QSizeF());
        return g;
    }
    // The smallest legible frame, and so the most a page can hold.
    const qreal minH = qMin(space.width(), space.height()) / 4;
    // The small addend keeps a quotient that should be exactly 4 from rounding down to 3.
    const int maxRows = qMax(1, int(std::floor(space.height() / minH + 1e-9)));
    const int maxCols = qMax(1, int(std::floor(space.width() / (FareGrid::kAspect * minH) + 1e-9)));
    const int onPage = qMin(frames, maxRows * maxCols);
    // Of the shapes that hold a page, the one with the largest frames (rows before columns at a tie).
    qreal best = -1;
    for (int rows = 1; rows <= maxRows; ++rows) {
        const int cols = (onPage + rows - 1) / rows;
        // The last pass, with maxRows rows, always fits, as onPage is at most maxRows * maxCols;
        // so rows and cols are never 0 below.
        if (cols > maxCols) continue;
        const qreal cellW = space.width() / cols;
        const qreal cellH = space.height() / rows;
        const qreal scale = qMin(cellW / FareGrid::kAspect, cellH); // frame height at the aspect
        // Ten frames in 618 by 248: 2 rows of 5 give a height of 82.5, 3 of 4 give 82.8, 4 of 3
        // give 62; 3 by 4 wins.
        if (scale > best + 1e-9) {
            best = scale;
            g.rows = rows;
            g.cols = cols;
        }
    }
    // Few frames are not blown up beyond what a page of many would make legible enough.
    const qreal frameH = qMin(space.height() / g.rows, space.height() / 2.5);
    const qreal frameW = qMin(space.width() / g.cols, frameH * FareGrid::kAspect * 1.4);
    g.frame = QSizeF(frameW, frameH);
    g.perPage = g.rows * g.cols;
    // Counted from perPage, which may exceed onPage: ten frames in 3 by 4 leave two places empty.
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
    return int((elapsedMs / kTurnMs) % pages);
}

int Cycle::languageAt(qint64 elapsedMs) const
{
    if (languages <= 1 || elapsedMs < 0) return 0;
    // Three languages repeat after four turns: 0, 1, 0, 2.
    const qint64 turn = (elapsedMs / kTurnMs) % (2 * (languages - 1));
    return turn % 2 == 0 ? 0 : int(1 + turn / 2);
}

qint64 Cycle::nextChange(qint64 elapsedMs) const
{
    if (pages <= 1 && languages <= 1) return -1;
    const qint64 t = qMax<qint64>(0, elapsedMs);
    // Strictly later than t: 4999 gives 5000, and 5000 gives 10000.
    return (t / kTurnMs + 1) * kTurnMs;
}

} // namespace kz::lcd
