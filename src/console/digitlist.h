#pragma once
// A digit list of the console: one item tall, scrolled by the wheel, a digit chosen by a click on
// an item or by any key that moves the selection (the arrows, Page Up/Down, Home, End, a digit),
// so that the list always uses the digit it shows. Taking the focus (Tab) chooses nothing; a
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
    // A digit chosen by the user: a click or a key.
    void digitChosen(int digit);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    int shownRow() const;
};

} // namespace kz
