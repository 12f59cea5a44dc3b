/*
 * Draws a coloured frame first, then the label's own content over it.
 */
#include "console/boxlabel.h"

#include <QPainter>

namespace kz {

BoxLabel::BoxLabel(const QColor &border, QWidget *parent) : QLabel(parent), m_border(border)
{
    setContentsMargins(1, 1, 1, 1);
}

void BoxLabel::paintEvent(QPaintEvent *e)
{
    {
        QPainter p(this);
        p.setPen(m_border);
        p.setBrush(Qt::NoBrush);
        // A 1px pen covers width + 1 pixels, so the rectangle shrinks by one.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    QLabel::paintEvent(e);
}

} // namespace kz
