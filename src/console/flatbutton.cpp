/*
 * Paints a push button from its own set of colours instead of the desktop style's. paintEvent asks
 * currentFace and currentText for the colours of the present state, then draws the face, the edge,
 * the optional check square, the caption and the focus frame. An optional colour left invalid
 * gives its state no look of its own, and the choice falls through to the next. A focused button
 * without a focus frame colour is left to the desktop style.
 */
#include "console/flatbutton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kz {

FlatButton::FlatButton(const QString &text, const FlatButtonColours &colours, QWidget *parent)
    : QPushButton(text, parent), m_colours(colours)
{
}

void FlatButton::setCheckIndicator(bool on)
{
    m_indicator = on;
    update();
}

QRect FlatButton::indicatorRect() const
{
    if (!m_indicator) return QRect();
    // The square follows the font but stays within the button, and is never below 7. With height
    // 18 and font height 13 the side is min(12, 11) = 11 and the top (18 - 11) / 2 = 3.
    const int side = qMax(7, qMin(height() - 6, fontMetrics().height() - 2));
    return QRect(4, (height() - side) / 2, side, side);
}

bool FlatButton::showsChecked() const { return isChecked() && m_colours.checkedFace.isValid(); }

// Disabled goes before checked and checked before pressed, so a checked button held down keeps its
// checked face.
QColor FlatButton::currentFace() const
{
    if (!isEnabled() && m_colours.disabledFace.isValid()) return m_colours.disabledFace;
    if (showsChecked()) return m_colours.checkedFace;
    if (isDown() && m_colours.pressedFace.isValid()) return m_colours.pressedFace;
    return m_colours.face;
}

QColor FlatButton::currentText() const
{
    if (!isEnabled() && m_colours.disabledText.isValid()) return m_colours.disabledText;
    if (showsChecked() && m_colours.checkedText.isValid()) return m_colours.checkedText;
    return m_colours.text.isValid() ? m_colours.text : palette().color(QPalette::ButtonText);
}

// QRect's right() and bottom() name the last pixel, so 1 is added to reach the outer edge: a
// rectangle 20 wide from 0 has x1 = 20. Each side is a trapezium 2px deep.
void drawSunkenBevel(QPainter &p, const QRect &r, const QColor &dark)
{
    // Edges meet on the diagonals, softened as the lines they replace were; the dark sides last.
    const qreal x0 = r.left(), y0 = r.top(), x1 = r.right() + 1, y1 = r.bottom() + 1;
    const QPointF bottom[4] = {{x0, y1}, {x0 + 2, y1 - 2}, {x1 - 2, y1 - 2}, {x1, y1}};
    const QPointF right[4] = {{x1, y0}, {x1, y1}, {x1 - 2, y1 - 2}, {x1 - 2, y0 + 2}};
    const QPointF top[4] = {{x0, y0}, {x1, y0}, {x1 - 2, y0 + 2}, {x0 + 2, y0 + 2}};
    const QPointF left[4] = {{x0, y0}, {x0 + 2, y0 + 2}, {x0 + 2, y1 - 2}, {x0, y1}};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(dark.lighter());
    p.drawPolygon(bottom, 4);
    p.drawPolygon(right, 4);
    p.setBrush(dark);
    p.drawPolygon(top, 4);
    p.drawPolygon(left, 4);
    p.restore();
}

void FlatButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    QPalette pal = palette();
    pal.setColor(QPalette::Button, currentFace());
    pal.setColor(QPalette::ButtonText, currentText());
    opt.palette = pal;

    if (hasFocus() && !m_focusColour.isValid()) {
        // A button with the keyboard focus shows it in the desktop style's own way.
        QStylePainter sp(this);
        sp.drawControl(QStyle::CE_PushButton, opt);
        if (m_indicator) drawIndicator(sp);
        return;
    }

    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, opt.palette.button());
    // The width of the edge, which the caption must keep clear of: 1 for the border, 2 for the
    // bevel.
    int inset = 1;
    if (showsChecked() && m_colours.checkedBevel.isValid()) {
        drawSunkenBevel(p, r, m_colours.checkedBevel);
        inset = 2;
    } else {
        p.setPen(m_colours.border);
        p.setBrush(Qt::NoBrush);
        // A 1px outline reaches one pixel past the rectangle's size, hence the -1 to keep it
        // inside the widget.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    QRect textArea = r.adjusted(inset, inset, -inset, -inset);
    if (m_indicator) {
        drawIndicator(p);
        // Leaves two free pixels after the square: one ending at pixel 14 puts the caption's left
        // at 17.
        textArea.setLeft(indicatorRect().right() + 3);
    }
    style()->drawItemText(&p, textArea, Qt::AlignCenter | Qt::TextShowMnemonic, opt.palette, isEnabled(), text(),
                          QPalette::ButtonText);
    if (hasFocus()) {
        p.setPen(QPen(m_focusColour, 2));
        p.setBrush(Qt::NoBrush);
        // The 2px pen straddles its line, so moving in by 1 keeps the whole frame within the area.
        p.drawRect(QRectF(m_focusArea).adjusted(1, 1, -1, -1));
    }
}

// A valid colour also takes the focused button off the style's path in paintEvent; an invalid one
// puts it back.
void FlatButton::setFocusFrame(const QColor &colour, const QRect &area)
{
    m_focusColour = colour;
    m_focusArea = area;
    update();
}

void FlatButton::drawIndicator(QPainter &p) const
{
    {
        const QRect box = indicatorRect();
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(currentText(), 1));
        p.setBrush(Qt::NoBrush);
        // Half a pixel in, the 1px line falls on whole pixels and stays sharp under antialiasing.
        p.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        if (isChecked()) {
            // The tick, as a check box draws it.
            p.setPen(QPen(currentText(), qMax(2.0, box.width() / 5.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick keeps a fifth of the box free on each side, 2.2 for a box of 11.
            const QRectF in = QRectF(box).adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2,
                                                   -box.height() * 0.2);
            const QPointF tick[3] = {{in.left(), in.center().y()},
                                     {in.left() + in.width() * 0.4, in.bottom()},
                                     {in.right(), in.top()}};
            p.drawPolyline(tick, 3);
        }
        p.restore();
    }
}

} // namespace kz
