#pragma once
// Where things stand on the LCD board, as pure geometry: the two screens in their housing, the
// fare table's grid of frames and its pages, the timing of page turns and of the language cycle.
// The painter draws what these say; tests read them without drawing.
#include <QRectF>
#include <QSizeF>

namespace kz::lcd {

struct Screens {
    static constexpr qreal kAspect = 16.0 / 9;
    static constexpr qreal kBezel = 0.025; // of a screen's height
    QRectF left;    // the fare table
    QRectF right;   // the stop guidance
    QRectF housing; // both screens and their bezel; black around it
    qreal bezel = 0;
};

// Two 16:9 screens side by side in a thin bezel, as large as the window holds, centred in it
// (letterboxed on black at any other shape).
Screens screensFor(const QSizeF &window);

// The fare table's parts inside the left screen: the stop's name above, the grid, the page line.
struct FareTableRects {
    QRectF header;
    QRectF grid;
    QRectF footer;
};
FareTableRects fareTableRects(const QRectF &screen);

// The guidance's top bar: the route's number, the destination (sized by the screen's width, so
// that it stays legible at any size), the delay beside the clock where there is one, the clock.
struct RouteBarRects {
    QRectF bar, route, destination, delay, clock;
};
RouteBarRects routeBarRects(const QRectF &screen, bool withRoute, bool withDelay);

// The label of the i-th stop after the next (0 or 1), each on its own, apart from the other.
QRectF afterLabelRect(const QRectF &screen, int i);

// Frames of a ticket number and its fare in rows and columns. A frame is never smaller than a
// quarter of the grid's shorter side tall (legible from the back of a bus) nor narrower than
// kAspect times its height; frames beyond what fits go to further pages.
struct FareGrid {
    static constexpr qreal kAspect = 1.5;
    int rows = 0;
    int cols = 0;
    int perPage = 0;
    int pages = 0;
    QSizeF frame;
    QRectF area; // the grid itself, centred in the space given

    // Frame i of its page (0 = top-left, row by row).
    QRectF frameRect(int indexOnPage) const;
};
FareGrid fitGrid(const QRectF &space, int frames);

// Page turns and the language cycle, both counted from when the stop was shown, in one step of
// turns: Japanese every other turn (ja, en, ja, zh, ja, ko ...) and a page turn with each turn,
// so that the picture changes once a turn and never between.
struct Cycle {
    static constexpr qint64 kTurnMs = 5000;
    int pages = 1;
    int languages = 1; // Japanese the first

    int pageAt(qint64 elapsedMs) const;
    // The index into the languages: 0 (Japanese) every other turn, the others in their order between.
    int languageAt(qint64 elapsedMs) const;
    // The time of the next page turn or language change after elapsedMs; -1 when nothing changes.
    qint64 nextChange(qint64 elapsedMs) const;
};

} // namespace kz::lcd
