#pragma once
// The one routine that draws the LCD board: a View into a rectangle, as vectors (text, rounded
// frames, lines), so that it is sharp at any size and on screens of any pixel ratio.
#include "lcd/lcdboard.h"

#include <QColor>
#include <QFont>
#include <QRegion>

class QPainter;

namespace kz::lcd {

// The colours of a board's look, as real boards have them: white-based or black-based.
struct Theme {
    QColor housing, background, text, subText;
    QColor headerBack, headerText;
    QColor frameBack, frameBorder, numberBack, numberText, fareText;
    QColor accent, accentText; // "次は" and the route's number
    QColor line, lineMark;     // the stops after the next
    QColor nightBack, nightText;

    static Theme white();
    static Theme black();
};

// The face for a language: Noto Sans CJK in its Japanese, Chinese or Korean form (one design, so
// that the cycle does not jump between looks), bold for the board's large texts.
QFont boardFont(const QString &language, bool bold = true);

// A fare as boards print it: "1,320"; other texts as they are.
QString fareText(const QString &fare);

// The board in layers, so that a window can keep what stays as a picture: the chrome
// (backgrounds, bars, captions, the frames' boxes of a page of that many frames), the content
// over it (every text and mark), or all.
enum class Layer { All, Chrome, Content };
void paintBoard(QPainter &p, const QSizeF &size, const View &view, const Theme &theme, Layer layer = Layer::All);
// Views with the same key have the same chrome at that size.
QString chromeKey(const QSizeF &size, const View &view, const Theme &theme);
// Where the picture of b differs from a's: only that is drawn again.
QRegion changedRegion(const QSizeF &size, const View &a, const View &b);

} // namespace kz::lcd
