#pragma once
// A horizontal bar whose left end is its largest value. Qt draws it mirrored, but its arrows and
// its trough still step by value, which sends the thumb away from the arrow pressed; a step the
// mouse asks for is turned round so that the thumb moves towards the arrow or the place clicked.
// The program's style places the parts and answers the mouse; they are drawn as classic bevels on
// a plain trough.
#include <QScrollBar>

namespace kz {

class LeftIsMaxScrollBar : public QScrollBar {
public:
    explicit LeftIsMaxScrollBar(QWidget *parent);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    void turnRound(int action);

    bool m_mouseSteps = false;
};

} // namespace kz
