#pragma once
// A group box drawn flat: a filled area in a 1px border, the title in its own colour at a fixed
// place; where the title crosses the border the border gives way.
#include <QColor>
#include <QGroupBox>

namespace kz {

struct FlatGroupBoxLook {
    QColor background;
    QColor border;
    QColor title;
    int frameTop = 0;  // the border's top edge, from the widget's top
    QPoint titleAt;    // the title's top left corner
};

class FlatGroupBox : public QGroupBox {
public:
    FlatGroupBox(const QString &title, const FlatGroupBoxLook &look, QWidget *parent = nullptr);

    const FlatGroupBoxLook &look() const { return m_look; }
    QRect titleRect() const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    FlatGroupBoxLook m_look;
};

} // namespace kz
