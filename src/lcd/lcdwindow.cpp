#include "lcd/lcdwindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kz::lcd {

LcdWindow::LcdWindow(LcdBoard &board, QWidget *parent) : QWidget(parent, Qt::Window), m_board(board)
{
    setWindowTitle(QStringLiteral("液晶運賃表示器"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMinimumSize(320, 90);
    resize(kDefaultSize);
    connect(&m_board, &LcdBoard::changed, this, &LcdWindow::boardChanged);
}

LcdWindow::~LcdWindow() { m_board.setActive(false); }

void LcdWindow::setTheme(const Theme &theme)
{
    m_theme = theme;
    m_chromeKey.clear();
    update();
}

void LcdWindow::boardChanged()
{
    // Only what changed is drawn again; the rest stays on the screen as it is.
    if (!m_shown || !isVisible()) {
        update();
        return;
    }
    const QRegion r = changedRegion(size(), *m_shown, m_board.view(size()));
    if (!r.isEmpty()) update(r);
}

void LcdWindow::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    const View v = m_board.view(size());
    if (v.mode != Mode::Stops) {
        // The start and clear screens are drawn whole: they show seldom, and keep no picture.
        m_chrome = QImage();
        m_chromeKey.clear();
        paintBoard(p, size(), v, m_theme);
    } else {
        // The chrome as a picture of its own, drawn again only when it changes (the size, the
        // theme, the brightness, the frames of a page); the texts and marks over it.
        const qreal ratio = devicePixelRatioF();
        const QString key = chromeKey(size(), v, m_theme) + QLatin1Char(' ') + QString::number(ratio);
        if (key != m_chromeKey) {
            m_chrome = QImage(size() * ratio, QImage::Format_RGB32);
            m_chrome.setDevicePixelRatio(ratio);
            QPainter c(&m_chrome);
            paintBoard(c, size(), v, m_theme, Layer::Chrome);
            m_chromeKey = key;
        }
        for (const QRect &r : e->region())
            p.drawImage(QRectF(r), m_chrome, QRectF(QPointF(r.topLeft()) * ratio, QSizeF(r.size()) * ratio));
        paintBoard(p, size(), v, m_theme, Layer::Content);
    }
    m_shown = v;
    // The next stop's names drawn ahead, once the step's picture is out, so that the next step
    // finds them ready (into a picture of one pixel: it is the texts' pictures that are kept).
    const QPair<int, QSize> shown{m_board.record(), size()};
    if (v.mode == Mode::Stops && shown != m_drawnAhead) {
        m_drawnAhead = shown;
        QTimer::singleShot(30, this, [this] {
            const View next = m_board.upcomingView(size());
            if (next.mode != Mode::Stops) return;
            const qreal ratio = devicePixelRatioF();
            QImage scratch(QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
            scratch.setDevicePixelRatio(ratio);
            QPainter ahead(&scratch);
            paintBoard(ahead, size(), next, m_theme, Layer::Content);
        });
    }
}

QImage LcdWindow::grabPicture(const QSize &size) const
{
    const QSize s = size.isEmpty() ? this->size() : size;
    QImage image(s, QImage::Format_RGB32);
    QPainter p(&image);
    paintBoard(p, s, m_board.view(s), m_theme);
    return image;
}

void LcdWindow::resizeEvent(QResizeEvent *)
{
    // Resizes that belong to a full-screen switch must not count, or m_normal would take the full
    // screen's size and the way back would be lost.
    if (!isFullScreen() && !m_switching) m_normal = geometry();
    if (isVisible()) m_board.setActive(true, size());
}

void LcdWindow::showEvent(QShowEvent *) { m_board.setActive(true, size()); }

void LcdWindow::hideEvent(QHideEvent *) { m_board.setActive(false); }

QRect LcdWindow::normalPlace() const
{
    if (!isFullScreen()) return geometry();
    return m_normal.isValid() ? m_normal : normalGeometry();
}

void LcdWindow::setFullScreenOn(int n)
{
    m_switching = true;
    if (n < 0) {
        if (isFullScreen()) {
            showNormal();
            if (m_normal.isValid()) setGeometry(m_normal);
        }
        m_switching = false;
        emit fullScreenChanged(-1);
        return;
    }
    // Going from one full screen to another skips this, so the place from before the first switch
    // survives.
    if (!isFullScreen()) m_normal = geometry();
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *target = n < screens.size() ? screens[n] : screen();
    if (target) {
        if (windowHandle()) windowHandle()->setScreen(target);
        // The window manager fills the screen the window stands on.
        setGeometry(QRect(target->geometry().topLeft(), size()));
    }
    showFullScreen();
    m_switching = false;
    // Sends the index read back, not n: asking for screen 5 with two screens falls back to the
    // window's own.
    emit fullScreenChanged(fullScreenIndex());
}

int LcdWindow::fullScreenIndex() const
{
    if (!isFullScreen()) return -1;
    const int i = int(QGuiApplication::screens().indexOf(screen()));
    return i < 0 ? 0 : i;
}

void LcdWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F11) {
        const int here = int(QGuiApplication::screens().indexOf(screen()));
        setFullScreenOn(isFullScreen() ? -1 : qMax(0, here));
    } else if (e->key() == Qt::Key_Escape && isFullScreen()) {
        setFullScreenOn(-1);
    } else {
        QWidget::keyPressEvent(e);
    }
}

void LcdWindow::contextMenuEvent(QContextMenuEvent *e) { emit menuRequested(e->globalPos()); }

} // namespace kz::lcd
