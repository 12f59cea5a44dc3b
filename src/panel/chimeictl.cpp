#include "panel/chimeictl.h"

#include "panel/dotfont16.h"

#include "panel/properties.h"
#include "platform/boardcolours.h"
#include "platform/colour.h"
#include "platform/cp932.h"
#include "platform/fonts.h"

#include <QHash>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <cstdlib>

namespace kz {
namespace {

constexpr int kTickMs = 16;           // shortest scroll timer interval: a frame
constexpr double kPassesPerMs = 2.0;  // nominal 2000 passes a second
constexpr double kMaxTickMs = 1000.0; // a stalled program does not make up for lost time
// Names of up to this many units are drawn whole; a longer one is drawn as a band of units around
// what the window shows, as it scrolls, so that a name of tens of thousands of units costs no more.
constexpr int kWholeUnits = 256;
constexpr int kBandUnits = 16;

enum class Special { None, Upright1, Transpose, UpperRight };

Special specialOf(const QString &unit)
{
    static const QString transposed = QStringLiteral("（）『』〔〕「」［］＜＞｛｝〈〉《》【】～＝→←⇒⇔");
    if (unit.size() != 1) return Special::None;
    const QChar c = unit.at(0);
    if (c == QChar(0x7533) || c == QChar(0x5C71)) return Special::Upright1; // 申 山
    if (transposed.contains(c)) return Special::Transpose;
    if (c == QChar(0x3002) || c == QChar(0x3001)) return Special::UpperRight; // 。 、
    return Special::None;
}

} // namespace

ChimeiCtl_B::ChimeiCtl_B(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(35, 192);
    m_strip = QImage(37, 192, QImage::Format_RGB32);
    m_strip.fill(fromBgr(m_back));
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    m_timer->setTimerType(Qt::CoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &ChimeiCtl_B::onTick);
}

QStringList ChimeiCtl_B::units(const QString &text)
{
    // Cut at character boundaries: a full-width character stands alone, two half-width characters
    // in a row share a unit, a half-width character before a full-width one stands alone.
    QList<QString> chars;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            chars.append(text.mid(i, 2));
            ++i;
        } else {
            chars.append(QString(text.at(i)));
        }
    }
    QStringList out;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const bool half = cp932::byteLength(chars[i]) == 1;
        if (half && i + 1 < chars.size() && cp932::byteLength(chars[i + 1]) == 1) {
            out.append(chars[i] + chars[i + 1]);
            ++i;
        } else {
            out.append(chars[i]);
        }
    }
    return out;
}

QPair<int, int> ChimeiCtl_B::placement(int b, qint16 mode)
{
    switch (b) {
    case 0: return {0, 0};
    case 1: return {80, 0};
    case 2: return mode == 2 ? QPair<int, int>{48, 64} : QPair<int, int>{32, 96};
    case 3: return {16, 64};
    case 4: return {8, 48};
    case 5: return {4, 38};
    default: return {0, 32};
    }
}

quint16 ChimeiCtl_B::unitCode(const QString &unit)
{
    if (unit.isEmpty()) return 0;
    const qsizetype n = unit.at(0).isHighSurrogate() && unit.size() > 1 ? 2 : 1;
    const QByteArray bytes = cp932::encode(unit.left(n));
    if (bytes.size() >= 2)
        return static_cast<quint16>((static_cast<quint8>(bytes[0]) << 8) | static_cast<quint8>(bytes[1]));
    return bytes.isEmpty() ? 0 : static_cast<quint8>(bytes[0]);
}

QString ChimeiCtl_B::fontFamilyFor(const QString &unit, qint16 fontMode)
{
    const quint16 code = unitCode(unit);
    const bool single = code <= 0xFF;
    bool gothic = true;
    switch (fontMode) {
    case 1: gothic = false; break;
    case 2: gothic = single || code >= 0x889F; break;
    case 3: gothic = !single && code < 0x889F; break;
    case 4: gothic = code >= 0x824F && code <= 0x829A; break;
    default: gothic = true; break;
    }
    return gothic ? kFontGothic : kFontMincho;
}

void ChimeiCtl_B::SetChimei(const QString &text)
{
    // A new name ends whatever is scrolling now.
    stopScroll();
    m_units = units(text);
    const int b = static_cast<int>(m_units.size());
    m_stripHeight = b >= 7 ? 32 * b : 192;
    m_bandTop = 0;
    if (b == 0) {
        m_strip = QImage(37, m_stripHeight, QImage::Format_RGB32);
        m_strip.fill(fromBgr(m_back));
        setTop(0);
        update();
        return;
    }
    m_pos = m_window.height();
    setTop(b <= 6 ? 0 : m_window.height());
    drawBand(0);
    update();
    if (b >= 7) {
        m_scrolling = true;
        m_phase = Phase::Pause;
        m_pauseLeft = qMax(0, m_scrollStartWait);
        m_firstPass = true;
        m_clock.start();
        m_timer->start(qMax(1, msUntilNextChange()));
    }
}

void ChimeiCtl_B::drawBand(int from)
{
    const int b = static_cast<int>(m_units.size());
    const auto [c, d] = placement(b, m_mode);
    int first = 0, last = b - 1;
    if (b <= kWholeUnits) {
        m_bandTop = 0;
        m_strip = QImage(37, m_stripHeight, QImage::Format_RGB32);
    } else {
        // Units start on multiples of 32 here (seven or more units); one unit of margin each way,
        // as a unit's dots may reach into its neighbour's place.
        first = qBound(0, from / 32 - 1, b - 1);
        last = qMin(b - 1, first + kBandUnits - 1);
        m_bandTop = c + d * first;
        m_strip = QImage(37, d * (last - first + 1), QImage::Format_RGB32);
    }
    m_strip.fill(fromBgr(m_back));
    for (int i = qMax(0, first - 1); i <= qMin(b - 1, last + 1); ++i) {
        QString unit = m_units[i];
        DrawDot16(2, c + d * i - m_bandTop, unit);
    }
}

void ChimeiCtl_B::ensureBand()
{
    if (m_units.size() <= kWholeUnits) return;
    const int shownFrom = -m_top, shownTo = -m_top + m_window.height();
    if (shownTo <= 0 || shownFrom >= m_stripHeight) return; // nothing of the name in the window
    // Covered with a unit to spare, or up to the name's own ends.
    const int bandEnd = m_bandTop + m_strip.height();
    const bool top = m_bandTop == 0 ? shownFrom >= 0 || shownTo > 0 : shownFrom >= m_bandTop + 32;
    const bool bottom = bandEnd >= m_stripHeight || shownTo <= bandEnd - 32;
    if (top && bottom) return;
    drawBand(qMax(0, shownFrom));
}

void ChimeiCtl_B::DrawDot16(int x, int y, QString &unit)
{
    if (unit.isEmpty()) return;
    int dx = 0, dy = 0;
    bool transpose = false;
    if (unit == QStringLiteral("ー")) unit = QStringLiteral("丨");
    switch (specialOf(unit)) {
    case Special::Upright1: if (m_fontMode == 0 || m_fontMode == 2) dx = 1; break;
    case Special::Transpose: transpose = true; break;
    case Special::UpperRight: dx = 10; dy = -10; break;
    case Special::None: break;
    }

    QImage work(16, 16, QImage::Format_RGB32);
    work.fill(Qt::white);
    const QString family = fontFamilyFor(unit, m_fontMode);
    const auto dotFamily = family == kFontMincho ? DotFont16::Family::Mincho : DotFont16::Family::Gothic;
    // The 16-dot faces keep dense kanji legible; the outline font covers what they lack.
    if (!DotFont16::shared().drawText(unit, dotFamily, m_fontBold, dx, dy, work)) {
        QFont font = installedFont(family);
        font.setPixelSize(16);
        font.setBold(m_fontBold);
        font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::PreferMatch));
        font.setHintingPreference(QFont::PreferFullHinting);
        QPainter p(&work);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(dx, dy + QFontMetrics(font).ascent(), unit);
    }

    const QRgb fore = fromBgr(m_fore).rgb();
    for (int j = 0; j < 16; ++j) {
        const QRgb *line = reinterpret_cast<const QRgb *>(work.constScanLine(j));
        for (int i = 0; i < 16; ++i) {
            if ((line[i] & 0xFFFFFF) != 0) continue;
            const int sx = x + 2 * (transpose ? j : i), sy = y + 2 * (transpose ? i : j);
            if (sx >= 0 && sy >= 0 && sx < m_strip.width() && sy < m_strip.height())
                m_strip.setPixel(sx, sy, fore);
        }
    }
}

void ChimeiCtl_B::Refresh() { update(); }

void ChimeiCtl_B::stopScroll()
{
    m_scrolling = false;
    m_timer->stop();
}

void ChimeiCtl_B::setTop(int top)
{
    if (top == m_top) return;
    // A move wholly out of the window's sight changes no pixel: no repaint.
    const int h = m_window.height();
    auto inSight = [&](int t) { return t < h && t + m_stripHeight > 0; };
    const bool repaint = inSight(m_top) || inSight(top);
    const int moved = top - m_top;
    m_top = top;
    if (!repaint) return;
    // Zoomed, the pixels already shown are moved and only the rows that come into sight are
    // drawn: a step of one dot is zoom rows, not the whole strip (the edge of Appearance 1 stays
    // where it is, so that strip is drawn whole).
    if (m_zoom > 1 && m_appearance == 0 && std::abs(moved) * m_zoom < height()) scroll(0, moved * m_zoom);
    else update();
}

int ChimeiCtl_B::msUntilNextChange() const
{
    if (!m_scrolling) return -1;
    if (m_phase == Phase::Pause) return qBound(1, static_cast<int>(std::ceil(m_pauseLeft)), 1000);
    const double pxPerMs = m_speed / 200.0 * kPassesPerMs;
    if (pxPerMs <= 0) return kTickMs;
    const double H = m_window.height();
    double px;
    if (m_top + m_stripHeight <= 0) {
        // Out of sight above: nothing shows until the strip starts again from below.
        px = m_pos - (-H - m_stripHeight + 0.5);
    } else {
        // Until the rounded top moves by a pixel.
        px = m_pos - (std::floor(m_pos + 0.5) - 0.5);
    }
    return qBound(kTickMs, static_cast<int>(std::ceil(px / pxPerMs)), 1000);
}

void ChimeiCtl_B::onTick()
{
    const double ms = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
    m_clock.restart();
    advanceScroll(qMin(ms, kMaxTickMs));
    // Wake only when the picture changes: not through the pauses, nor pixel by pixel faster than
    // the frames, nor while the name is out of sight.
    const int next = msUntilNextChange();
    if (next > 0 && m_timer->isActive()) m_timer->start(next);
}

void ChimeiCtl_B::advanceScroll(double elapsedMs)
{
    double ms = elapsedMs;
    const double H = m_window.height();
    while (m_scrolling && ms > 0) {
        if (m_phase == Phase::Pause) {
            if (ms < m_pauseLeft) {
                m_pauseLeft -= ms;
                return;
            }
            ms -= m_pauseLeft;
            m_pauseLeft = 0;
            m_phase = Phase::Moving;
            if (m_firstPass) {
                m_firstPass = false;
                if (m_speed == 0) setSpeed(1);
                m_pos = H;
                setTop(static_cast<int>(H));
            }
            continue;
        }
        const double passes = ms * kPassesPerMs;
        const double step = m_speed / 200.0;
        if (step > 0) {
            // Passes until the strip's bottom has risen a whole window height above the top.
            const double limit = -H - m_stripHeight + 0.5;
            double need = std::floor((m_pos - limit) / step) + 1;
            if (need < 1) need = 1;
            if (passes >= need) {
                ms -= need / kPassesPerMs;
                m_pos = H;
                setTop(static_cast<int>(H));
                m_phase = Phase::Pause;
                m_pauseLeft = qMax(0, m_scrollStartWait);
                continue;
            }
        }
        m_pos = qBound(-1e7, m_pos - passes * step, 1e7);
        ms = 0;
        setTop(static_cast<int>(std::floor(m_pos + 0.5)));
    }
}

quint32 ChimeiCtl_B::BackColor() const { return m_back; }
void ChimeiCtl_B::setBackColor(quint32 c)
{
    m_back = c;
    m_strip.fill(fromBgr(m_back));
    emit propertyChanged(QStringLiteral("BackColor"));
    update();
}

quint32 ChimeiCtl_B::ForeColor() const { return m_fore; }
void ChimeiCtl_B::setForeColor(quint32 c)
{
    m_fore = c;
    emit propertyChanged(QStringLiteral("ForeColor"));
}

qint16 ChimeiCtl_B::Speed() const { return m_speed; }
void ChimeiCtl_B::setSpeed(qint16 v)
{
    m_speed = v;
    emit propertyChanged(QStringLiteral("Speed"));
}

qint32 ChimeiCtl_B::ScrollStartWait() const { return m_scrollStartWait; }
void ChimeiCtl_B::setScrollStartWait(qint32 v)
{
    m_scrollStartWait = v;
    emit propertyChanged(QStringLiteral("ScrollStartWait"));
}

qint16 ChimeiCtl_B::Mode() const { return m_mode; }
void ChimeiCtl_B::setMode(qint16 v)
{
    m_mode = v;
    emit propertyChanged(QStringLiteral("Mode"));
}

qint16 ChimeiCtl_B::Appearance() const { return m_appearance; }
void ChimeiCtl_B::setAppearance(qint16 v)
{
    m_appearance = v;
    m_strip.fill(fromBgr(m_back));
    m_window = v == 0 ? QSize(35, 185) : QSize(37, 195);
    emit propertyChanged(QStringLiteral("Appearance"));
    update();
}

qint16 ChimeiCtl_B::FontMode() const { return m_fontMode; }
void ChimeiCtl_B::setFontMode(qint16 v)
{
    m_fontMode = v;
    emit propertyChanged(QStringLiteral("FontMode"));
}

bool ChimeiCtl_B::FontBold() const { return m_fontBold; }
void ChimeiCtl_B::setFontBold(bool v)
{
    m_fontBold = v;
    emit propertyChanged(QStringLiteral("FontBold"));
}

bool ChimeiCtl_B::isScrolling() const { return m_scrolling; }
const QImage &ChimeiCtl_B::strip() const { return m_strip; }
int ChimeiCtl_B::stripTop() const { return m_top; }
int ChimeiCtl_B::stripBandTop() const { return m_bandTop; }
int ChimeiCtl_B::stripHeight() const { return m_stripHeight; }
int ChimeiCtl_B::windowHeight() const { return m_window.height(); }
int ChimeiCtl_B::windowWidth() const { return m_window.width(); }

void ChimeiCtl_B::setZoom(int zoom)
{
    zoom = qBound(1, zoom, 4);
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    update();
}

void ChimeiCtl_B::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), fromBgr(m_back));
    const QRect area(QPoint(0, 0), size() / m_zoom);
    const QRect win(QPoint(0, 0), m_window);
    ensureBand();
    if (m_zoom == 1) {
        p.setClipRect(win);
        p.drawImage(0, m_top + m_bandTop, m_strip);
    } else {
        // Zoomed, each dot a square of zoom x zoom (nearest neighbour), scaled once per picture of
        // the strip: a scroll step only moves it.
        if (m_zoomedKey != m_strip.cacheKey() || m_zoomedStrip.width() != m_strip.width() * m_zoom) {
            m_zoomedStrip = m_strip.scaled(m_strip.size() * m_zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            m_zoomedKey = m_strip.cacheKey();
        }
        p.setClipRect(QRect(QPoint(0, 0), m_window * m_zoom));
        p.drawImage(0, (m_top + m_bandTop) * m_zoom, m_zoomedStrip);
        p.scale(m_zoom, m_zoom);
    }
    if (m_appearance != 0) {
        // A sunken 3-D edge around the window.
        p.setClipping(false);
        const QRect r = win.intersected(area).adjusted(0, 0, -1, -1);
        p.setPen(QColor(128, 128, 128));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(Qt::white);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

template <typename V> void ChimeiCtl_B::properties(V &v)
{
    v("BackColor", m_back, boardcolours::kStripBack);
    v("ForeColor", m_fore, boardcolours::kStripDots);
    v("Speed", m_speed, qint16(5));
    v("ScrollStartWait", m_scrollStartWait, qint32(1500));
    v("Mode", m_mode, qint16(2));
    v("Appearance", m_appearance, qint16(1)); // no resize on reading
    v("FontMode", m_fontMode, qint16(0));
    v("FontBold", m_fontBold, false);
}

QList<QPair<QString, QVariant>> ChimeiCtl_B::writeProperties() const
{
    PropertyWriter w;
    const_cast<ChimeiCtl_B *>(this)->properties(w);
    return w.list();
}

void ChimeiCtl_B::readProperties(const QList<QPair<QString, QVariant>> &props)
{
    PropertyReader r(props);
    properties(r);
    m_strip.fill(fromBgr(m_back));
    update();
}

} // namespace kz
