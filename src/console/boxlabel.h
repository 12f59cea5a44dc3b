#pragma once
// A label in a 1px border, its text kept clear of the border by a margin.
#include <QColor>
#include <QLabel>

namespace kz {

class BoxLabel : public QLabel {
public:
    BoxLabel(const QColor &border, QWidget *parent = nullptr);

    QColor border() const { return m_border; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_border;
};

} // namespace kz
