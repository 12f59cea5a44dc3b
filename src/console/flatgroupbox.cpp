/*
 * Paints a group box as a filled area, a 1px border and a title. The title's rectangle, measured
 * from the current font, both places the text and cuts the border.
 */
#include "console/flatgroupbox.h"

#include <QPainter>

namespace kz {

FlatGroupBox::FlatGroupBox(const QString &title, const FlatGroupBoxLook &look, QWidget *parent)
    : QGroupBox(title, parent), m_look(look)
{
}

QRect FlatGroupBox::titleRect() const
{
    if (title().isEmpty()) return QRect();
    return QRect(m_look.titleAt, fontMetrics().size(Qt::TextShowMnemonic, title()));
}

void FlatGroupBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect box = rect().adjusted(0, m_look.frameTop, 0, 0);
    const QRect title = titleRect();
    p.fillRect(box, m_look.background);
    p.save();
    QRegion frameArea(box);
    // Only the overlap is cut: with frameTop 6, a title 12px high from y = 0 opens the top edge,
    // while one starting below that edge leaves it whole.
    if (title.isValid()) frameArea -= title;
    p.setClipRegion(frameArea);
    p.setPen(m_look.border);
    p.setBrush(Qt::NoBrush);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    p.restore();
    if (title.isValid()) {
        p.setPen(m_look.title);
        p.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, this->title());
    }
}

} // namespace kz
