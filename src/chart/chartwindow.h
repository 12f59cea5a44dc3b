#pragma once
// 「運賃表」: the chart of the route on the board in a window of its own, its current stop marked,
// zoomable, printed through Qt's print preview and dialog, saved as PDF, SVG or PNG.
#include "chart/farechart.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;

namespace kz::chart {

class ChartView;

class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(QWidget *parent = nullptr);
    ~ChartWindow() override;

    // The chart to show; the layout is the paper's, as printed and saved.
    void setChart(const ChartData &data, const ChartOptions &options);
    void setMarkedRow(int row);
    const ChartData &data() const { return m_data; }
    const ChartOptions &options() const { return m_options; }
    const ChartLayout &layout() const { return m_layout; }

    // The view's scale: 1 is the paper's size at 96 dots an inch.
    double zoom() const;
    void setZoom(double z);
    static const QList<double> &zooms();

    // Writes the chart as the tool does (the mark left out). False with the reason in *error.
    bool saveTo(const QString &path, QString *error) const;

public slots:
    void print();
    void save();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void relayout();

    ChartData m_data;
    ChartOptions m_options;
    ChartLayout m_layout;
    ChartView *m_view = nullptr;
    QScrollArea *m_scroll = nullptr;
    QComboBox *m_zoom = nullptr;
    QLabel *m_summary = nullptr;
};

} // namespace kz::chart
