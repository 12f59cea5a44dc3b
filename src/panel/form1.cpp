/*
 * Builds and runs the fare board window: a stop-name strip, a 5 x 8 grid of fare cells with a
 * ticket-number label above each, and two clock cells. The constructor records where the children
 * stand at zoom 1, and layoutBoard() derives each later position from that record, so zooming back
 * and forth adds no rounding drift. setZoom() and setFullScreenOn() settle the window's size and
 * state first and then call layoutBoard(), which sets the origin and shown zoom that paintEvent()
 * draws with. The background is a picture made by paintBoard() or read from the program's
 * resources. Fares, texts and colours pass through to the child controls, while the labels only
 * hold their data and are drawn by the panel.
 */
#include "panel/form1.h"

#include "panel/chimeictl.h"
#include "panel/mdegit.h"
#include "companion/companion.h"
#include "platform/clock.h"
#include "platform/colour.h"
#include "platform/desktop.h"
#include "platform/fonts.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QResource>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTime>
#include <QTimer>

#include <cmath>

namespace kz {
namespace {

// Window layout in pixels (the layout's twips / 15).
constexpr int kCellX[8] = {149, 207, 264, 322, 380, 437, 495, 553};
// Not the same table as kCellX: columns 4, 6 and 7 (counted from 0) lie one pixel further left.
constexpr int kLabelX[8] = {149, 207, 264, 322, 379, 437, 494, 552};
constexpr int kCellY[5] = {40, 78, 116, 152, 189};
// A label starts 15 pixels above its cell (16 in row 2) and is 16 high, so in the other rows its
// last pixel row overlaps the cell's first.
constexpr int kLabelY[5] = {25, 63, 100, 137, 174};
constexpr int kCellW = 52, kCellH = 20, kLabelW = 52, kLabelH = 16;

// Gives the size for zoom 1; layoutBoard() scales it from there.
QFont labelFont(double points)
{
    QFont f = installedFont(kFontPGothic);
    f.setPointSizeF(points);
    f.setBold(true);
    f.setHintingPreference(QFont::PreferNoHinting); // as the console's captions: the start's tenth
    return f;
}

// A region of w x h with the corners rounded by an ew x eh ellipse.
QRegion roundedRegion(int w, int h, int ew, int eh)
{
    // Starts from the full rectangle and cuts a run of pixels off both ends of the top and bottom
    // rows, as wide as the ellipse leaves uncovered at the middle of that row. With ew = eh = 2
    // only y = 0 is visited: fy is 0.5, the inset is ceil(1 - 0.866) = 1, and each corner loses
    // one pixel. The 1e-9 keeps rounding noise from pushing an exact whole inset up by one.
    const double rx = ew / 2.0, ry = eh / 2.0;
    QRegion r(0, 0, w, h);
    for (int y = 0; y < static_cast<int>(std::ceil(ry)); ++y) {
        const double fy = (ry - y - 0.5) / ry;
        const int inset = static_cast<int>(std::ceil(rx - rx * std::sqrt(std::max(0.0, 1 - fy * fy)) - 1e-9));
        if (inset <= 0) continue;
        for (int row : {y, h - 1 - y}) {
            r -= QRegion(0, row, inset, 1);
            r -= QRegion(w - inset, row, inset, 1);
        }
    }
    return r;
}

void drawScrew(QPainter &p, QPointF c)
{
    QRadialGradient g(c - QPointF(1.5, 1.5), 6);
    g.setColorAt(0, QColor(250, 252, 248));
    g.setColorAt(1, QColor(150, 158, 146));
    p.setPen(QPen(QColor(120, 128, 116), 0.8));
    p.setBrush(g);
    p.drawEllipse(c, 4.5, 4.5);
    p.setPen(QPen(QColor(95, 100, 92), 1.2));
    p.drawLine(c + QPointF(-2.6, 2.6), c + QPointF(2.6, -2.6));
}

// Stacks the characters in squares of pitch x pitch centred on cx. It steps by UTF-16 unit, so a
// character stored as a surrogate pair would be split in two.
void drawVertical(QPainter &p, const QString &text, int cx, int top, int pitch)
{
    for (int i = 0; i < text.size(); ++i) {
        const QRect r(cx - pitch / 2, top + i * pitch, pitch, pitch);
        p.drawText(r, Qt::AlignCenter, QString(text.at(i)));
    }
}

// A ticket-number label: a label's text, font, colour and visibility, painted by the panel with
// the others in one pass instead of one painter each.
class TicketNumberLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Left empty because Form1::paintEvent() draws the text. A changed text or palette still
    // shows: the label asks for an update, and since it is not opaque Qt repaints the panel
    // beneath it.
    void paintEvent(QPaintEvent *) override {}
};

QImage paintBoard()
{
    installFontSubstitutions(); // the board's lettering uses the windows' font names
    // Size and format must agree with what builtInPicture() expects of the pixels in the
    // resources: 634 x 235, four bytes a pixel.
    QImage img(634, 235, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The frame: light grey-green enamel with a soft bevel at the outer edge.
    const QColor frame(222, 231, 214);
    // A new QImage holds undefined pixels, so this fill has to cover all of it before anything is
    // blended on top.
    p.fillRect(img.rect(), frame);
    p.setPen(Qt::NoPen);
    QLinearGradient top(0, 0, 0, 6);
    top.setColorAt(0, QColor(243, 247, 238));
    top.setColorAt(1, frame);
    p.fillRect(QRectF(0, 0, 634, 6), top);
    QLinearGradient bottom(0, 229, 0, 235);
    bottom.setColorAt(0, frame);
    bottom.setColorAt(1, QColor(184, 194, 176));
    p.fillRect(QRectF(0, 229, 634, 6), bottom);
    p.setPen(QColor(160, 170, 152));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 633, 234));
    for (QPointF c : {QPointF(12, 12), QPointF(621, 12), QPointF(12, 222), QPointF(621, 222)})
        drawScrew(p, c);

    // The board face, set into the frame.
    const QRect face(25, 25, 583, 185); // (25, 25) to (607, 209)
    p.setPen(QPen(QColor(150, 160, 142), 1));
    p.drawLine(QPointF(23.5, 23.5), QPointF(609.5, 23.5));
    p.drawLine(QPointF(23.5, 23.5), QPointF(23.5, 211.5));
    p.setPen(QPen(QColor(250, 252, 246), 1));
    p.drawLine(QPointF(23.5, 211.5), QPointF(609.5, 211.5));
    p.drawLine(QPointF(609.5, 23.5), QPointF(609.5, 211.5));
    p.fillRect(QRect(24, 24, 585, 187), QColor(60, 64, 58));
    p.fillRect(face, Qt::black);

    // Behind the stop-name strip: a grey well with a black outline, reaching into the frame.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without antialiasing the one-pixel outlines fall on whole pixels. The well covers x 57 to 98
    // and y 17 to 215, which leaves a margin round the strip that the constructor places at (60,
    // 21).
    p.setPen(Qt::black);
    p.setBrush(QColor(128, 128, 128));
    p.drawRect(57, 17, 41, 198);
    p.setPen(QColor(96, 96, 96));
    p.drawRect(58, 18, 39, 196);
    p.setRenderHint(QPainter::Antialiasing);

    // 運賃は ... まで, read around the stop name.
    QFont big = installedFont(kFontGothic);
    big.setPixelSize(19);
    big.setBold(true);
    p.setFont(big);
    p.setPen(Qt::white);
    drawVertical(p, QStringLiteral("運賃は"), 41, 33, 23);
    drawVertical(p, QStringLiteral("まで"), 118, 162, 23);

    // The ticket tag above the first label.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(110, 25, 35, 19), 2.5, 2.5);
    QFont tag = installedFont(kFontGothic);
    tag.setPixelSize(11);
    tag.setBold(true);
    p.setFont(tag);
    p.setPen(Qt::black);
    p.drawText(QRect(110, 25, 35, 19), Qt::AlignCenter, QStringLiteral("整理券"));

    // Thin rules between the rows of the fare grid.
    p.setPen(QPen(QColor(46, 50, 44), 1));
    for (int r = 1; r < 5; ++r) {
        // The rule runs in the gap between a row's cells and the next row's labels: for r = 1 at y
        // = 60.5, below cells that end at 59 and above labels that start at 63.
        const double y = kLabelY[r] - 2.5;
        p.drawLine(QPointF(147, y), QPointF(606, y));
    }

    // The forty cells: grey frames, each with its dim pattern of four 8s.
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 8; ++c) {
            const QRect cell(kCellX[c], kCellY[r], kCellW, kCellH);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(QColor(150, 150, 150));
            p.setBrush(QColor(128, 128, 128));
            // An outline of this kind covers one pixel more than its width and height, so the
            // frame falls just outside the cell. The first cell fills (149, 40) to (200, 59) and
            // its frame runs from (148, 39) to (201, 60).
            p.drawRect(cell.adjusted(-1, -1, 0, 0));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(150, 150, 150));
            // Four digits of 13 pixels fill the cell's width of 52.
            for (int i = 0; i < 4; ++i)
                degit::drawGlyph(p, QRectF(cell.x() + 13 * i, cell.y() - 1, 13, 20), QLatin1Char('8'), 1, true);
        }
    }
    // Ends painting explicitly, so that no painter is active on the image when it is returned.
    p.end();
    return img;
}

} // namespace

Form1::Form1(MessageBoxes &boxes, companion::Dialogs &dialogs, Desktop &desktop, const Clock &clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_boxes(boxes), m_dialogs(dialogs), m_desktop(desktop),
      m_clock(clock)
{
    setFixedSize(635, 236);
    // Qt no longer clears the background before a paint, so paintEvent() has to cover the whole
    // window itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_chimei = new ChimeiCtl_B(this);
    m_chimei->setGeometry(60, 21, 35, 192);
    m_chimei->readProperties({{QStringLiteral("ForeColor"), QVariant::fromValue<quint32>(0x80C0FF)},
                              {QStringLiteral("Appearance"), QVariant::fromValue<qint16>(0)}});

    // Index 0 is an extra pair that stays hidden outside the grid; 1 to 40 fill the grid row by
    // row. For i = 10, r = 1 and c = 1, so the cell goes to (207, 78) and its label to (207, 63).
    for (int i = 0; i <= 40; ++i) {
        auto *cell = new M_Degit(this);
        auto *label = new TicketNumberLabel(this);
        label->setAlignment(Qt::AlignCenter);
        // A filled background would be painted over the text that the panel has drawn underneath.
        label->setAutoFillBackground(false);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(pal);
        label->setFont(labelFont(11.25));
        if (i == 0) {
            cell->move(140, 2);
            label->setGeometry(79, 3, kLabelW, kLabelH);
            cell->hide();
            label->hide();
        } else {
            const int r = (i - 1) / 8, c = (i - 1) % 8;
            cell->move(kCellX[c], kCellY[r]);
            label->setGeometry(kLabelX[c], kLabelY[r], kLabelW, kLabelH);
            // Placeholder captions until the numbering is set.
            label->setText(fullWidthNumber(10 * r + c + 1, false));
            connect(cell, &M_Degit::DblClick, this, [this, i] { onDegitDblClick(i); });
        }
        m_degit[i] = cell;
        m_label[i] = label;
    }
    // The hour and minute cells start hidden, and setClockRunning() starts the timer only once the
    // hour cell has been shown.
    for (int i = 0; i < 2; ++i) {
        auto *cell = new M_Degit(this);
        cell->setKeta(2);
        cell->move(i == 0 ? 363 : 390, 2);
        cell->hide();
        m_timeDegit[i] = cell;
    }

    m_timer1 = new QTimer(this);
    m_timer1->setInterval(1000);
    connect(m_timer1, &QTimer::timeout, this, &Form1::onTimer);

    m_imgRes[0] = builtInPicture();

    // Has to follow all the placing above, since these rectangles are the zoom 1 layout that
    // layoutBoard() multiplies. The digit cells are stored without a size because layoutBoard()
    // gives them only a zoom and a position.
    for (QWidget *w : {static_cast<QWidget *>(m_chimei)}) m_placed.push_back({w, w->geometry()});
    for (M_Degit *d : m_degit) m_placed.push_back({d, QRect(d->pos(), QSize())});
    for (M_Degit *d : m_timeDegit) m_placed.push_back({d, QRect(d->pos(), QSize())});
    for (int i = 0; i <= 40; ++i) {
        m_placed.push_back({m_label[size_t(i)], m_label[size_t(i)]->geometry()});
        m_labelPoints[size_t(i)] = m_label[size_t(i)]->font().pointSizeF();
    }
}

// Takes a font sized for zoom 1 and remembers that size before scaling. Later zooms start from the
// remembered size, so 11 points shows as 22 at zoom 2 and as 33 at zoom 3 instead of growing from
// 22.
void Form1::setLabelFont(int i, const QFont &atOne)
{
    m_labelPoints[size_t(i)] = atOne.pointSizeF();
    QFont f = atOne;
    f.setPointSizeF(atOne.pointSizeF() * m_shownZoom);
    m_label[size_t(i)]->setFont(f);
}

// Puts every child in its place for the current zoom, or in full screen for the largest whole zoom
// up to kMaxZoom at which the board fits. On a 1920 x 1080 window zoom 3 fits (1905 x 708) and 4
// does not, which gives the origin (7, 186). A window smaller than the board gets zoom 1 and a
// negative origin, so the board is centred and cropped.
void Form1::layoutBoard()
{
    const QSize board(635, 236);
    int z = m_zoom;
    if (m_fullScreen) {
        z = 1;
        while (z < kMaxZoom && board.width() * (z + 1) <= width() && board.height() * (z + 1) <= height()) ++z;
        m_origin = QPoint((width() - board.width() * z) / 2, (height() - board.height() * z) / 2);
    } else {
        m_origin = QPoint();
    }
    // Compared before m_shownZoom is overwritten; the label fonts are set again only when the zoom
    // really differs, not on every resize.
    const bool zoomChangedNow = z != m_shownZoom;
    m_shownZoom = z;
    m_chimei->setZoom(z);
    for (const auto &[w, r] : m_placed) {
        if (auto *d = qobject_cast<M_Degit *>(w)) {
            d->setZoom(z);
            d->move(m_origin + r.topLeft() * z);
        } else {
            w->setGeometry(QRect(m_origin + r.topLeft() * z, r.size() * z));
        }
    }
    if (zoomChangedNow)
        for (int i = 0; i <= 40; ++i) {
            QFont f = m_label[size_t(i)]->font();
            f.setPointSizeF(m_labelPoints[size_t(i)] * z);
            m_label[size_t(i)]->setFont(f);
        }
    // The picture and the labels are the panel's own painting, so moving the children alone would
    // not refresh them.
    update();
}

// Clamps to 1..kMaxZoom and does nothing when the value stays the same. In full screen the new
// zoom is only remembered, since layoutBoard() picks its own there, and it takes effect on
// leaving.
void Form1::setZoom(int zoom)
{
    zoom = qBound(1, zoom, kMaxZoom);
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    if (!m_fullScreen) {
        setFixedSize(QSize(635, 236) * zoom);
        applyRoundedShape();
    }
    layoutBoard();
    emit zoomChanged(zoom);
}

// A negative n leaves full screen; otherwise n is an index into the screens, and one past the end
// means the screen the window is on. Calling it again with another index moves a panel that is
// already full screen.
void Form1::setFullScreenOn(int n)
{
    if (n < 0) {
        if (!m_fullScreen) return;
        // Cleared first, because applyRoundedShape() returns early and layoutBoard() and
        // resizeEvent() follow the window's size while it is set.
        m_fullScreen = false;
        showNormal();
        setFixedSize(QSize(635, 236) * m_zoom);
        if (m_normal.isValid()) move(m_normal.topLeft());
        applyRoundedShape();
        layoutBoard();
        emit fullScreenChanged(-1);
        return;
    }
    // Only kept on entry; when moving between screens the geometry is already the full-screen one
    // and would overwrite the place to return to.
    if (!m_fullScreen) m_normal = geometry();
    m_fullScreen = true;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *target = n < screens.size() ? screens[n] : screen();
    // The rounded mask and the fixed size belong to the normal window; left in place they would
    // crop the panel and stop it from filling the screen.
    clearMask();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (target) {
        if (windowHandle()) windowHandle()->setScreen(target);
        // The window manager fills the screen the window stands on.
        setGeometry(target->geometry());
    }
    showFullScreen();
    layoutBoard();
    // Reports the screen actually in use, which differs from n when n was past the end.
    emit fullScreenChanged(fullScreenIndex());
}

int Form1::fullScreenIndex() const
{
    if (!m_fullScreen) return -1;
    const int i = int(QGuiApplication::screens().indexOf(screen()));
    // Falls back to 0 for a screen not in the list, so that -1 keeps meaning "not full screen".
    return i < 0 ? 0 : i;
}

void Form1::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The full-screen size can arrive after setFullScreenOn() has returned, so the board is laid
    // out again for it. A normal window changes size only with a zoom, whose callers do the layout
    // themselves.
    if (m_fullScreen) layoutBoard();
}

void Form1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_F11) {
        const int here = int(QGuiApplication::screens().indexOf(screen()));
        // Clamped because an index of -1 would ask setFullScreenOn() to leave rather than enter.
        setFullScreenOn(m_fullScreen ? -1 : qMax(0, here));
    } else if (e->key() == Qt::Key_Escape && m_fullScreen) {
        setFullScreenOn(-1);
    } else {
        QWidget::keyPressEvent(e);
    }
}

// Index 0, the hidden extra cell, is accepted here; anything outside 0 to 40 throws. The cell
// stays owned by the panel.
M_Degit *Form1::Degit(int i) const
{
    if (i < 0 || i > 40) throw KzError(err::IndexOutOfRange);
    return m_degit[i];
}

M_Degit *Form1::TimeDegit(int i) const
{
    if (i < 0 || i > 1) throw KzError(err::IndexOutOfRange);
    return m_timeDegit[i];
}

QLabel *Form1::lblSeiriNum(int i) const
{
    if (i < 0 || i > 40) throw KzError(err::IndexOutOfRange);
    return m_label[i];
}

ChimeiCtl_B *Form1::ChimeiCtl() const { return m_chimei; }

// Passes the fare as a 16-bit number where setCellText() passes a string; both throw through
// Degit() for a bad index.
void Form1::setFare(int cell, qint16 value) { Degit(cell)->setValue(QVariant::fromValue<qint16>(value)); }

void Form1::setCellText(int cell, const QString &text) { Degit(cell)->setValue(text); }

void Form1::resetCells(bool lit)
{
    for (int i = 1; i <= 40; ++i) m_degit[size_t(i)]->ResetDegit(lit);
}

void Form1::setStopName(const QString &name) { m_chimei->SetChimei(name); }

// Starts the clock only if the hour cell is not hidden. isHidden() looks at the cell's own flag,
// so this also works before the panel itself is on screen. The first time appears one interval
// after the start; stopping blanks both cells.
void Form1::setClockRunning(bool on)
{
    if (on) {
        if (!m_timeDegit[0]->isHidden()) m_timer1->start();
        return;
    }
    m_timer1->stop();
    m_timeDegit[0]->setValue(QString());
    m_timeDegit[1]->setValue(QString());
}
QTimer *Form1::Timer1() const { return m_timer1; }

QPixmap Form1::Picture() const { return m_picture; }
void Form1::setPicture(const QPixmap &p)
{
    m_picture = p;
    update();
}

QPixmap Form1::imgRes(int i) const
{
    if (i < 0 || i > 2) throw KzError(err::IndexOutOfRange);
    return m_imgRes[i];
}

// Only stores the picture; what the board shows changes through setPicture().
void Form1::setImgRes(int i, const QPixmap &p)
{
    if (i < 0 || i > 2) throw KzError(err::IndexOutOfRange);
    m_imgRes[i] = p;
}

QImage Form1::paintBuiltInPicture()
{
    return paintBoard();
}

QPixmap Form1::builtInPicture()
{
    // Every panel shares the same board. The build paints it once into the program's resources
    // as raw pixels, since painting its lettering costs a quarter of the start; without them it
    // is painted here.
    constexpr int w = 634, h = 235;
    const QResource pixels(QStringLiteral(":/panel/board.rgb32"));
    // The bytes are used as pixels directly, so they must be uncompressed and exactly 634 x 235 x
    // 4 = 595960 long. Anything else falls through to painting.
    if (pixels.isValid() && pixels.compressionAlgorithm() == QResource::NoCompression && pixels.size() == qint64(w) * h * 4) {
        // In place: the picture reads the program's own pages (painting on it would copy them).
        QImage board(pixels.data(), w, h, w * 4, QImage::Format_RGB32);
        return QPixmap::fromImage(std::move(board));
    }
    return QPixmap::fromImage(paintBoard());
}

// Moves each digit to its full-width form and a minus sign to U+FF0D. With pad, 7 becomes "07" and
// then "０７"; numbers of two or more digits are unaffected.
QString Form1::fullWidthNumber(int n, bool pad)
{
    const QString digits = pad ? QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) : QString::number(n);
    QString out;
    for (QChar c : digits)
        out += c.isDigit() ? QChar(0xFF10 + (c.unicode() - '0')) : (c == QLatin1Char('-') ? QChar(0xFF0D) : c);
    return out;
}

// Mode 0 numbers the labels 1 to 40 and mode 1 numbers them 0 to 39. Modes 2 to 11 put a word on
// label 1 and number the rest: even modes count 1 to 39, odd ones 2 to 40. A higher mode blanks
// label 1 and leaves the other texts alone.
void Form1::SeirikenNumSet(qint16 mode, qint16 pad)
{
    try {
        QLabel *first = lblSeiriNum(1);
        // This font already carries the board's zoom, but both branches below replace its size, so
        // setLabelFont() receives one meant for zoom 1.
        QFont f = first->font();
        f.setFamily(installedFamily(kFontPGothic));
        if (mode < 2) {
            f.setPointSizeF(11);
        } else {
            static const QString words[5] = {QStringLiteral("な し"), QStringLiteral("無 券"), QStringLiteral("券なし"),
                                             QStringLiteral("券無し"), QString()};
            // Modes share words in pairs: 2 and 3 give index 0, 4 and 5 index 1, up to 10 and 11,
            // whose word is empty.
            first->setText(mode <= 11 ? words[(mode - 2) / 2] : QString());
            f.setPointSizeF(10);
        }
        setLabelFont(1, f); // the sizes at zoom 1, shown at the board's zoom

        const bool padded = pad != 0;
        if (mode == 0) {
            for (int i = 1; i <= 40; ++i) lblSeiriNum(i)->setText(fullWidthNumber(i, padded));
        } else if (mode == 1) {
            for (int i = 0; i <= 39; ++i) lblSeiriNum(i + 1)->setText(fullWidthNumber(i, padded));
        } else if (mode >= 2 && mode <= 11 && mode % 2 == 0) {
            for (int i = 1; i <= 39; ++i) lblSeiriNum(i + 1)->setText(fullWidthNumber(i, padded));
        } else if (mode >= 2 && mode <= 11) {
            for (int i = 1; i <= 39; ++i) lblSeiriNum(i + 1)->setText(fullWidthNumber(i + 1, padded));
        }
    } catch (const KzError &e) {
        m_boxes(errorText(e, {QStringLiteral("エラーです！"), QStringLiteral("IniIO-SeirikenNumSet( )"), true}),
                QStringLiteral("エラー！"), MbIcon::Critical, MbButtons::Ok, this);
    }
}

void Form1::setLabelColour(quint32 colour)
{
    const QColor c = fromBgr(colour);
    // The start gives the same colour three times (defaults, settings, backlight); each new
    // palette had forty labels resolve theirs again.
    if (m_labelColour == c) return;
    m_labelColour = c;
    for (int i = 1; i <= 40; ++i) {
        QPalette pal = m_label[size_t(i)]->palette();
        pal.setColor(QPalette::WindowText, c);
        m_label[size_t(i)]->setPalette(pal);
    }
}

// Colours the clock cells along with the grid, so the two always match; the hidden cell 0 is left
// out.
void Form1::setCellColours(quint32 back, quint32 unlit, quint32 lit)
{
    auto colour = [&](M_Degit *cell) {
        cell->setBackColor(back);
        cell->setBaseForeColor(unlit);
        cell->setDegitForeColor(lit);
    };
    for (int i = 1; i <= 40; ++i) colour(m_degit[size_t(i)]);
    for (M_Degit *clock : m_timeDegit) colour(clock);
}

void Form1::ResetFareCells()
{
    for (int i = 1; i <= 40; ++i) {
        m_degit[i]->setDegitStyle(1);
        m_degit[i]->ResetDegit(false);
    }
}

void Form1::DeleteRgn()
{
    // The shape belongs to the window once set; there is nothing to release.
}

// The corner ellipse grows with the zoom to keep its proportion to the board. Full screen has no
// mask, so nothing is done there.
void Form1::applyRoundedShape()
{
    if (m_fullScreen) return;
    setMask(roundedRegion(width(), height(), 2 * m_zoom, 2 * m_zoom));
    update();
}

void Form1::setConsole(QWidget *console) { m_console = console; }

void Form1::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    if (m_fullScreen) p.fillRect(rect(), Qt::black);
    p.save();
    p.translate(m_origin);
    // Nearest neighbour: without smooth transforms a whole-number scale repeats each pixel.
    p.scale(m_shownZoom, m_shownZoom);
    const QRect board(0, 0, 635, 236);
    p.fillRect(board, palette().window());
    if (!m_picture.isNull()) {
        // Clips a larger picture to the board. The built-in one is a pixel smaller each way, so
        // the last column and row keep the window colour filled above.
        const QRect shown = QRect(QPoint(0, 0), m_picture.size()).intersected(board);
        p.drawPixmap(shown, m_picture, shown);
    }
    // Back to window coordinates: the labels' geometry and fonts are already zoomed by
    // layoutBoard() and would otherwise be scaled twice.
    p.restore();
    // The ticket-number labels, as each would draw itself (a plain text in its contents), clipped
    // to its own place.
    for (QLabel *l : m_label) {
        if (!l->isVisible() || !e->rect().intersects(l->geometry())) continue;
        p.save();
        p.setClipRect(l->geometry());
        p.setFont(l->font());
        const QRect contents = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
        const int align = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        l->style()->drawItemText(&p, contents.translated(l->pos()), align, l->palette(), l->isEnabled(), l->text(),
                                 l->foregroundRole());
        p.restore();
    }
}

void Form1::mousePressEvent(QMouseEvent *e)
{
    // Only the panel's own surface drags; presses on cells, labels and the strip do not.
    if (e->button() != Qt::LeftButton || m_fullScreen || childAt(e->position().toPoint()) != nullptr) return;
    m_desktop.startSystemMove(*this);
}

// Opens the settings dialog of a cell that allows it, with the console disabled meanwhile. On a
// result of 1 the cell's shift, zero fill and zero mode are copied to all forty cells, not just
// the one clicked.
void Form1::onDegitDblClick(int k)
{
    M_Degit *cell = m_degit[k];
    if (!cell->UserSet()) return;
    if (m_console) m_console->setEnabled(false);
    if (cell->ShowSetDlg(m_dialogs) == 1) {
        const qint16 zeroMode = cell->ZeroMode(), shift = cell->Shift(), fillZero = cell->FillZero();
        for (int i = 1; i <= 40; ++i) {
            M_Degit *d = m_degit[i];
            // Read before the settings change and written back after them, so each cell keeps its
            // own value and shows it under the new settings.
            const QVariant value = d->Value();
            d->setShift(shift);
            d->setFillZero(fillZero);
            d->setZeroMode(zeroMode);
            d->setValue(value);
        }
    }
    if (m_console) m_console->setEnabled(true);
}

void Form1::onTimer()
{
    // One reading serves both cells, so the hour and minute cannot come from different moments, as
    // at 9:59 turning 10:00.
    const QTime now = m_clock.now().time();
    m_timeDegit[0]->setValue(now.hour());
    m_timeDegit[1]->setValue(now.minute());
}

} // namespace kz
