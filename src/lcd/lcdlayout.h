#pragma once
// Where things stand on the LCD board, as pure geometry: the two screens in their housing, the
// fare table's grid of frames and its pages, the timing of page turns and of the language cycle.
// The painter draws what these say; tests read them without drawing.
#include <QRectF>
#include <QSizeF>

namespace kz::lcd {

struct Screens {
    QRectF left;  // the fare table
    QRectF right; // the stop guidance
    qreal bezel = 0;
};

// Two screens side by side, each the half of the window less a thin bezel around it.
Screens screensFor(const QSizeF &window);

// The fare table's parts inside the left screen: the stop's name above, the grid, the page line.
struct FareTableRects {
    QRectF header;
    QRectF grid;
    QRectF footer;
};
FareTableRects fareTableRects(const QRectF &screen);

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

// Page turns and the language cycle, both counted from when the stop was shown.
struct Cycle {
    static constexpr qint64 kPageMs = 6000;
    static constexpr qint64 kLanguageMs = 5000;
    int pages = 1;
    int languages = 1;

    int pageAt(qint64 elapsedMs) const;
    int languageAt(qint64 elapsedMs) const;
    // The time of the next page turn or language change after elapsedMs; -1 when nothing changes.
    qint64 nextChange(qint64 elapsedMs) const;
};

} // namespace kz::lcd
