#include "console/digitlist.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace kz {

DigitList::DigitList(QWidget *parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { emit digitChosen(row(item)); });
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
}

void DigitList::keyPressEvent(QKeyEvent *e)
{
    const bool arrow = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (!arrow) {
        QListWidget::keyPressEvent(e);
        return;
    }
    // A list with nothing chosen keeps nothing chosen.
    if (currentRow() < 0) {
        e->accept();
        return;
    }
    const int before = currentRow();
    QListWidget::keyPressEvent(e);
    if (currentRow() >= 0 && currentRow() != before) emit digitChosen(currentRow());
}

} // namespace kz
