#include "console/digitlist.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>

namespace kz {

DigitList::DigitList(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        ++m_clicks;
        choose(row(item));
    });
}

void DigitList::choose(int row)
{
    m_chosen = row;
    emit digitChosen(row);
}

void DigitList::chooseShown()
{
    // The wheel and a drag's autoscroll move the view, not the choice: the digit left in view is
    // chosen, as the keys choose the digit they move to.
    const int shown = shownRow();
    if (shown < 0 || shown >= count() || shown == m_chosen) return;
    setCurrentRow(shown);
    scrollToItem(item(shown), QAbstractItemView::PositionAtTop);
    choose(shown);
}

void DigitList::wheelEvent(QWheelEvent *e)
{
    QListWidget::wheelEvent(e);
    chooseShown();
}

void DigitList::mouseReleaseEvent(QMouseEvent *e)
{
    const int clicks = m_clicks;
    QListWidget::mouseReleaseEvent(e); // a click on an item chooses it here
    if (m_clicks != clicks && m_chosen >= 0) {
        // A click on the sliver of the next digit: that digit comes into view.
        scrollToItem(item(m_chosen), QAbstractItemView::PositionAtTop);
        return;
    }
    chooseShown();
}

int DigitList::rowForKey(int key, Qt::KeyboardModifiers modifiers, int current, int shown, int count)
{
    if (modifiers & ~(Qt::KeypadModifier | Qt::ShiftModifier)) return -1;
    int target = -1;
    switch (key) {
    // The list is one item tall: a page is one item.
    case Qt::Key_Up:
    case Qt::Key_PageUp: target = current < 0 ? shown : current - 1; break;
    case Qt::Key_Down:
    case Qt::Key_PageDown: target = current < 0 ? shown : current + 1; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count - 1; break;
    // Space chooses the digit shown, as a click on it does (the wheel may have turned the list).
    case Qt::Key_Space:
    case Qt::Key_Select: target = shown; break;
    default:
        if (key >= Qt::Key_0 && key <= Qt::Key_9) target = key - Qt::Key_0;
        break;
    }
    return target >= 0 && target < count && target != current ? target : -1;
}

int DigitList::shownRow() const
{
    const QModelIndex top = indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

void DigitList::focusInEvent(QFocusEvent *e)
{
    // The item view makes its first item current when the focus arrives by keyboard: that would
    // show a digit the user never chose.
    const int before = currentRow();
    {
        const QSignalBlocker block(this);
        QListWidget::focusInEvent(e);
        if (currentRow() != before) {
            setCurrentRow(before);
            if (before < 0) clearSelection();
        }
    }
    viewport()->update();
}

void DigitList::focusOutEvent(QFocusEvent *e)
{
    QListWidget::focusOutEvent(e);
    viewport()->update();
}

void DigitList::keyPressEvent(QKeyEvent *e)
{
    const int target = rowForKey(e->key(), e->modifiers(), currentRow(), shownRow(), count());
    const bool navigation = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp ||
                            e->key() == Qt::Key_PageDown || e->key() == Qt::Key_Home || e->key() == Qt::Key_End ||
                            e->key() == Qt::Key_Space || e->key() == Qt::Key_Select ||
                            (e->key() >= Qt::Key_0 && e->key() <= Qt::Key_9);
    if (!navigation) {
        // Tab and the rest: the item view's own handling; should it move the selection all the
        // same, the digit it moved to is chosen.
        const int before = currentRow();
        QListWidget::keyPressEvent(e);
        if (currentRow() >= 0 && currentRow() != before) choose(currentRow());
        return;
    }
    e->accept();
    if (target < 0) return; // at an end, or already there: nothing moves, nothing sounds
    setCurrentRow(target);
    scrollToItem(item(target), QAbstractItemView::PositionAtTop);
    choose(target);
}

void DigitList::paintEvent(QPaintEvent *e)
{
    QListWidget::paintEvent(e);
    if (!hasFocus()) return;
    // The focus, plain on the white box and on the chosen digit's dark blue alike (red: about 4 : 1
    // against both).
    QPainter p(viewport());
    p.setPen(QPen(QColor(0xFF, 0x00, 0x00), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(viewport()->rect().adjusted(1, 1, -1, -1));
}

} // namespace kz
