#pragma once
// An entry frame of the console (the digit lists' or the keypad's): a black frame that reports a
// double click on its own surface, which brings it to the front.
#include <QFrame>

#include <functional>

namespace kz {

class EntryFrame : public QFrame {
public:
    EntryFrame(QWidget *parent, std::function<void()> onDoubleClick);

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    std::function<void()> m_onDoubleClick;
};

} // namespace kz
