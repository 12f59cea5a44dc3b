/*
 * Presents a bar with its maximum at the left by mirroring its appearance and correcting the steps
 * the mouse causes. A left press raises m_mouseSteps before the base class handles it, the base
 * class emits actionTriggered for an arrow or trough step, and turnRound() then replaces the
 * slider position the base class chose. Painting is separate and changes no state: the base class
 * supplies the option, the style supplies the rectangles, and the two helpers draw into them.
 */
#include "console/leftismaxscrollbar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <qdrawutil.h>

namespace kz {
namespace {

// The classic bar's small soft arrow, two pixels wide and four high, at the middle of r.
void smallArrow(QPainter &p, const QRect &r, bool left)
{
    const QColor strong(0, 0, 0, 160), soft(0, 0, 0, 80);
    // Both directions use the same two columns with the roles swapped: in a 17 by 17 rectangle at
    // 0,0 mid is 8, so the left arrow has its base at x 8 and tip at 7, the right arrow the
    // reverse, over rows 6 to 9.
    const int mid = r.x() + r.width() / 2;
    const int base = left ? mid : mid - 1, tipX = left ? mid - 1 : mid;
    const int y = r.y() + r.height() / 2 - 2;
    p.fillRect(base, y, 1, 1, soft);
    p.fillRect(base, y + 1, 1, 2, strong);
    p.fillRect(base, y + 3, 1, 1, soft);
    p.fillRect(tipX, y + 1, 1, 2, soft);
}

// Two lines a side, outer then inner; the bottom and right lines cover the corners.
void raisedBevel(QPainter &p, const QRect &r, const QColor &outerTopLeft, const QColor &outerBottomRight,
                 const QColor &innerTopLeft, const QColor &innerBottomRight)
{
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w < 2 || h < 2) return;
    p.fillRect(x, y, w - 1, 1, outerTopLeft);
    p.fillRect(x, y, 1, h - 1, outerTopLeft);
    p.fillRect(x, y + h - 1, w, 1, outerBottomRight);
    p.fillRect(x + w - 1, y, 1, h, outerBottomRight);
    // A side of 2 or 3 pixels has no room for the inner lines, whose length is w - 3 or h - 3, so
    // such a part gets the outer lines alone.
    if (w < 4 || h < 4) return;
    p.fillRect(x + 1, y + 1, w - 3, 1, innerTopLeft);
    p.fillRect(x + 1, y + 1, 1, h - 3, innerTopLeft);
    p.fillRect(x + 1, y + h - 2, w - 2, 1, innerBottomRight);
    p.fillRect(x + w - 2, y + 1, 1, h - 2, innerBottomRight);
}

} // namespace

LeftIsMaxScrollBar::LeftIsMaxScrollBar(QWidget *parent) : QScrollBar(Qt::Horizontal, parent)
{
    setInvertedAppearance(true);
    setContextMenuPolicy(Qt::NoContextMenu); // its edge and page entries go the wrong way too
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { turnRound(action); });
}

void LeftIsMaxScrollBar::mousePressEvent(QMouseEvent *e)
{
    // Set before the base class runs, because its press handler can already trigger the first
    // step. Key steps arrive with the flag down and keep Qt's direction.
    m_mouseSteps = e->button() == Qt::LeftButton;
    QScrollBar::mousePressEvent(e);
}

void LeftIsMaxScrollBar::mouseReleaseEvent(QMouseEvent *e)
{
    QScrollBar::mouseReleaseEvent(e);
    m_mouseSteps = false;
}

void LeftIsMaxScrollBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QColor face = palette().color(QPalette::Button);
    p.fillRect(rect(), face);
    const QBrush fill(face);
    auto part = [&](QStyle::SubControl sc) { return style()->subControlRect(QStyle::CC_ScrollBar, &opt, sc, this); };
    auto bevel = [&](const QRect &r, bool sunken) {
        if (sunken)
            qDrawPlainRect(&p, r, QColor(0x9f, 0x9f, 0x9f), 1, &fill);
        else
            raisedBevel(p, r, face, QColor(0x76, 0x76, 0x76), Qt::white, QColor(0x9f, 0x9f, 0x9f));
    };
    const bool sub = opt.activeSubControls == QStyle::SC_ScrollBarSubLine && (opt.state & QStyle::State_Sunken);
    const bool add = opt.activeSubControls == QStyle::SC_ScrollBarAddLine && (opt.state & QStyle::State_Sunken);
    const QRect subRect = part(QStyle::SC_ScrollBarSubLine), addRect = part(QStyle::SC_ScrollBarAddLine);
    bevel(subRect, sub);
    bevel(addRect, add);
    // With an empty range there is nowhere to move, so no thumb is drawn.
    if (maximum() > minimum()) bevel(part(QStyle::SC_ScrollBarSlider), false);
    // Drawn after the bevels, since a sunken bevel fills its whole rectangle.
    smallArrow(p, sub ? subRect.translated(1, 1) : subRect, true);
    smallArrow(p, add ? addRect.translated(1, 1) : addRect, false);
}

void LeftIsMaxScrollBar::turnRound(int action)
{
    if (!m_mouseSteps) return;
    int step = 0;
    // With value 50 and page step 10, SliderPageStepAdd has moved the position to 60; step becomes
    // -10 and the position ends at 40. Other actions, such as a thumb drag, stay as Qt made them.
    switch (action) {
    case SliderSingleStepAdd: step = -singleStep(); break;
    case SliderSingleStepSub: step = singleStep(); break;
    case SliderPageStepAdd: step = -pageStep(); break;
    case SliderPageStepSub: step = pageStep(); break;
    default: return;
    }
    // The value still holds the position before the action; the new position is taken after it.
    setSliderPosition(qBound(minimum(), value() + step, maximum()));
}

} // namespace kz
