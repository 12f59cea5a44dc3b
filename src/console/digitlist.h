#pragma once
// A digit list of the console: one item tall, scrolled by the wheel, a digit chosen by a click on
// an item or, once the list has a choice, by the arrow keys. Taking the focus (Tab) chooses nothing.
#include <QListWidget>

namespace kz {

class DigitList : public QListWidget {
    Q_OBJECT
public:
    explicit DigitList(QWidget *parent = nullptr);

signals:
    // A digit chosen by the user: a click or an arrow key.
    void digitChosen(int digit);

protected:
    void focusInEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
};

} // namespace kz
