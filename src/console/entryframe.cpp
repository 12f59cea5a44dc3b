/*
 * Passes a left-button double click on the frame to the callback given at construction; an empty
 * callback is skipped.
 */
#include "console/entryframe.h"

#include <QMouseEvent>

namespace kz {

EntryFrame::EntryFrame(QWidget *parent, std::function<void()> onDoubleClick)
    : QFrame(parent), m_onDoubleClick(std::move(onDoubleClick))
{
}

void EntryFrame::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_onDoubleClick) m_onDoubleClick();
}

} // namespace kz
