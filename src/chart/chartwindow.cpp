/*
 * Shows a laid-out chart on screen and sends the same data and options to print or to a file.
 * setChart stores copies, relayout computes the page layout from them, and the view reads data,
 * options and layout back through its window each time it paints. Zoom has one path: wheel,
 * shortcuts and setZoom all move the combo box, whose change signal sets the view's factor and
 * refits it. Printing and saving work on a copy of the options with the marked row cleared.
 */
#include "chart/chartwindow.h"

#include "chart/chartpainter.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace kz::chart {

namespace {
constexpr int kPageGap = 16; // pixels between pages on screen
}

// The pages one under the other, drawn as vectors at the zoom (sharp at any size).
class ChartView : public QWidget {
public:
    explicit ChartView(ChartWindow &w) : QWidget(&w), m_w(w) {}

    // Set by the combo box's handler; refit must follow a change, or the widget keeps its old
    // size.
    double zoom = 1.0;

    // Pixels per point: 96/72 at zoom 1, so exactly 2 at zoom 1.5.
    double scale() const { return zoom * 96.0 / 72.0; }
    QSize pageSize() const { return (m_w.layout().pageSize * scale()).toSize(); }
    // Needed after a change of layout or zoom. Three pages 800 pixels high give 3 * (800 + 16) +
    // 16 = 2464, a gap above, between and below. The explicit update repaints even when the new
    // chart has the same size and setFixedSize changes nothing.
    void refit()
    {
        const QSize p = pageSize();
        const int n = int(m_w.layout().pages.size());
        setFixedSize(p.width() + int(2 * kPageGap), n * (p.height() + kPageGap) + kPageGap);
        update();
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(110, 110, 110));
        const QSize ps = pageSize();
        for (int i = 0; i < m_w.layout().pages.size(); ++i) {
            const QRect page(kPageGap, kPageGap + i * (ps.height() + kPageGap), ps.width(), ps.height());
            // Only pages touching the exposed area are drawn, which keeps scrolling a long chart
            // cheap.
            if (!page.intersects(e->rect())) continue;
            p.save();
            // The clip is set while coordinates are still widget pixels. The move to the page
            // corner is in pixels too, so it comes before the scale to points.
            p.setClipRect(page);
            p.translate(page.topLeft());
            p.scale(scale(), scale());
            paintPage(p, m_w.data(), m_w.layout(), m_w.options(), i);
            p.restore();
        }
    }

private:
    ChartWindow &m_w;
};

// Positions here are also the combo box's indexes, so the order must stay ascending for a step of
// one to mean larger or smaller. 1.0 must stay in the list: the constructor selects it.
const QList<double> &ChartWindow::zooms()
{
    static const QList<double> z{0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
    return z;
}

ChartWindow::ChartWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("運賃表"));
    auto *bar = new QHBoxLayout;
    m_zoom = new QComboBox(this);
    for (double z : zooms()) m_zoom->addItem(QStringLiteral("%1%").arg(qRound(z * 100)), z);
    // Selected before the signal is connected, because the handler uses m_view, which is created
    // further down.
    m_zoom->setCurrentIndex(int(zooms().indexOf(1.0)));
    m_zoom->setToolTip(QStringLiteral("表示の大きさ（Ctrl＋ホイール、Ctrl＋＋、Ctrl＋－）"));
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] {
        m_view->zoom = m_zoom->currentData().toDouble();
        m_view->refit();
    });
    auto *printButton = new QPushButton(QStringLiteral("印刷..."), this);
    auto *saveButton = new QPushButton(QStringLiteral("保存..."), this);
    auto *closeButton = new QPushButton(QStringLiteral("閉じる"), this);
    connect(printButton, &QPushButton::clicked, this, &ChartWindow::print);
    connect(saveButton, &QPushButton::clicked, this, &ChartWindow::save);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    m_summary = new QLabel(this);
    bar->addWidget(new QLabel(QStringLiteral("倍率"), this));
    bar->addWidget(m_zoom);
    bar->addWidget(m_summary, 1);
    bar->addWidget(printButton);
    bar->addWidget(saveButton);
    bar->addWidget(closeButton);

    m_view = new ChartView(*this);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_view);
    m_scroll->setAlignment(Qt::AlignHCenter);
    // The viewport gets the wheel events, so the filter sits there to see them before they scroll.
    m_scroll->viewport()->installEventFilter(this);
    auto *box = new QVBoxLayout(this);
    box->addLayout(bar);
    box->addWidget(m_scroll, 1);

    // Clamped at both ends: a step up from 400% stays at 400%.
    const auto step = [this](int by) {
        const int i = std::clamp(m_zoom->currentIndex() + by, 0, m_zoom->count() - 1);
        m_zoom->setCurrentIndex(i);
    };
    new QShortcut(QKeySequence::ZoomIn, this, [step] { step(1); });
    new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this, [step] { step(1); });
    new QShortcut(QKeySequence::ZoomOut, this, [step] { step(-1); });
    new QShortcut(QKeySequence::Print, this, [this] { print(); });
    new QShortcut(QKeySequence::Save, this, [this] { save(); });
    resize(960, 720);
}

ChartWindow::~ChartWindow() = default;

void ChartWindow::setChart(const ChartData &data, const ChartOptions &options)
{
    m_data = data;
    m_options = options;
    setWindowTitle(options.title.isEmpty() ? QStringLiteral("運賃表") : options.title);
    relayout();
}

// The layout does not depend on the mark, so a repaint is enough and the scroll position is kept.
void ChartWindow::setMarkedRow(int row)
{
    if (m_options.markedRow == row) return;
    m_options.markedRow = row;
    m_view->update();
}

// Must run after any change that affects the layout. The layout comes first, since both the
// summary and the view's refit read it.
void ChartWindow::relayout()
{
    m_layout = layoutChart(m_data, m_options);
    m_summary->setText(QStringLiteral("停留所 %1、整理券 %2、%3（%4）%5ページ")
                           .arg(m_data.stops.size())
                           .arg(m_data.ticketCount)
                           .arg(m_options.paper == Paper::A3 ? QStringLiteral("A3") : QStringLiteral("A4"),
                                m_layout.landscape ? QStringLiteral("横") : QStringLiteral("縦"))
                           .arg(m_layout.pages.size()));
    m_view->refit();
}

double ChartWindow::zoom() const { return m_view->zoom; }

// Takes only a factor found in zooms(); another, such as 1.1, is ignored.
void ChartWindow::setZoom(double z)
{
    const int i = int(zooms().indexOf(z));
    if (i >= 0) m_zoom->setCurrentIndex(i);
}

bool ChartWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_scroll->viewport() && e->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(e);
        if (w->modifiers() & Qt::ControlModifier) {
            // One step per event, whatever the distance turned. A purely horizontal turn gives 0
            // and leaves the zoom alone, but the event is still consumed.
            const int by = w->angleDelta().y() > 0 ? 1 : w->angleDelta().y() < 0 ? -1 : 0;
            m_zoom->setCurrentIndex(std::clamp(m_zoom->currentIndex() + by, 0, m_zoom->count() - 1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

bool ChartWindow::saveTo(const QString &path, QString *error) const
{
    ChartOptions o = m_options;
    // -1 is no row's index, so the file carries no mark while the window keeps its own.
    o.markedRow = -1;
    return writeChart(m_data, o, path, error);
}

void ChartWindow::save()
{
    QString selected;
    const QString base = m_options.title.isEmpty() ? QStringLiteral("運賃表") : m_options.title;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("運賃表の保存"), base + QStringLiteral(".pdf"),
                                                QStringLiteral("PDF (*.pdf);;SVG (*.svg);;PNG (*.png)"), &selected);
    if (path.isEmpty()) return;
    if (formatOf(path) == Format::Unknown) {
        // The filter chosen names the format when the name has no suffix of one.
        if (selected.startsWith(QLatin1String("SVG"))) path += QStringLiteral(".svg");
        else if (selected.startsWith(QLatin1String("PNG"))) path += QStringLiteral(".png");
        else path += QStringLiteral(".pdf");
    }
    QString error;
    if (!saveTo(path, &error)) QMessageBox::warning(this, QStringLiteral("運賃表の保存"), error);
}

void ChartWindow::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_options.title);
    // No printer margins, because the layout already includes its own blank border.
    printer.setPageLayout(QPageLayout(QPageSize(m_options.paper == Paper::A3 ? QPageSize::A3 : QPageSize::A4),
                                      m_layout.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    // Puts the origin at the paper's corner, where paintPage starts, and not at the printable
    // area's.
    printer.setFullPage(true);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("運賃表の印刷"));
    // Runs whenever the preview wants the pages, possibly after the user has changed the printer's
    // settings, so the scale is worked out anew from the printer passed in.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *pr) {
        QPainter p(pr);
        ChartOptions o = m_options;
        o.markedRow = -1;
        // The paper's points onto the printer's page, whatever its resolution and margins.
        const QRectF page = pr->paperRect(QPrinter::DevicePixel);
        // On A4 at 1200 dpi this is about 1200 / 72 = 16.7 dots a point. The smaller ratio keeps
        // the whole page on paper of another shape.
        const double s = std::min(page.width() / m_layout.pageSize.width(), page.height() / m_layout.pageSize.height());
        for (int i = 0; i < m_layout.pages.size(); ++i) {
            // The painter starts on a first page already open; a newPage before it would print a
            // blank sheet.
            if (i > 0) pr->newPage();
            // Scaling accumulates, so without save and restore the second page would be drawn at s
            // * s.
            p.save();
            p.scale(s, s);
            paintPage(p, m_data, m_layout, o, i);
            p.restore();
        }
    });
    preview.exec();
}

} // namespace kz::chart
