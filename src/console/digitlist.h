#pragma once
// A digit list of the console: one item tall, a digit chosen by a click on an item, by any key
// that moves the selection (the arrows, Page Up/Down, Home, End, a digit), by the wheel and by a
// drag (the digit they leave in view), so that the list always uses the digit it shows. Taking the focus (Tab) chooses nothing; a
// focused list is drawn with a frame of its own.
#include <QListWidget>

namespace kz {

class DigitList : public QListWidget {
    Q_OBJECT
public:
    explicit DigitList(QWidget *parent = nullptr);

    // The row a key moves the selection to from `current` (-1 for none) while the list shows
    // the row `shown`; -1 when the key moves nothing.
    static int rowForKey(int key, Qt::KeyboardModifiers modifiers, int current, int shown, int count);

signals:
    // A digit chosen by the user: a click, a key, the wheel or a drag.
    void digitChosen(int digit);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int shownRow() const;
    void choose(int row);
    void chooseShown();
    int m_chosen = -1; // the digit last chosen, -1 none
    int m_clicks = 0;
};

} // namespace kz
