/*
 * Turns a cell's value into text, draws that text as seven-segment glyphs into an image and shows
 * the image on the widget. Many setters store their property, emit propertyChanged and then call
 * DrawDegit, which fixes the text and marks the picture stale. The next paintEvent or picture()
 * call runs renderPicture, which takes a matching image from a cache shared by the cells or draws
 * a new one. litSegments and litText go the other way: they read the digits back from the pixels,
 * using the same geometry helpers as the drawing.
 */
#include "panel/mdegit.h"

#include "panel/properties.h"
#include "platform/boardcolours.h"
#include "platform/colour.h"
#include "companion/companion.h"

#include <QCache>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kz {
namespace degit {
namespace {

// Bool is not in the list, so a bool is neither zero nor a number to the cell rules and is shown
// as its plain text.
bool isNumericType(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number as the cell writes it: whole numbers without a fraction, others in full precision.
QString numberText(double d)
{
    // The finite test keeps infinity and NaN away from the cast, and below 1e15 a whole double
    // fits qint64 exactly: 1250.0 gives "1250", while 12.5 goes on to the general format.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    return QString::number(d, 'g', 15);
}

QString valueText(const QVariant &v)
{
    if (!v.isValid()) return QString();
    if (isNumericType(v)) {
        if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float)
            return numberText(v.toDouble());
        return v.toString();
    }
    return v.toString();
}

// The number with at least `digits` digits, leading zeros added, sign in front; rounded to whole.
QString zeroFilled(double d, int digits)
{
    const double r = std::round(d);
    QString body = QString::number(std::fabs(r), 'f', 0);
    if (body.size() < digits) body = QString(digits - body.size(), QLatin1Char('0')) + body;
    // The sign is added after the filling and does not count as a digit: -5 with 3 digits gives
    // "-005". -0.4 rounds to negative zero, which is not below 0, so it gets no minus.
    return (r < 0 ? QStringLiteral("-") : QString()) + body;
}

struct Geometry {
    double L, R, T, B;   // outer edges of the glyph inside the box
    double t;            // segment thickness
    double gap;          // gap between neighbouring segments
    double slant;        // x shift per pixel of height above the middle line
    double yG;           // centre line of the middle segment
};

// Works out the glyph's edges from the position box. For a 13 x 20 box at (0, -1), style 0 and
// bold: t = 2, T = 2, B = 18, lean = 1, L = 2.5, R = 10.5 and yG = 10. Both drawing and reading
// back depend on these numbers, so they must come from here alone.
Geometry geometryFor(const QRectF &box, qint16 style, bool bold)
{
    Geometry g{};
    const double a = box.width(), h = box.height();
    const int s = (style == 1 || style == 2) ? style : 0;
    const double thick[3] = {0.14, 0.17, 0.22};
    g.t = std::round(a * thick[s] * (bold ? 1.0 : 0.75));
    g.t = std::max(g.t, 2.0);
    g.gap = s == 2 ? 0.6 : 0.5;
    g.slant = (s == 0) ? 0.10 : 0.0;
    // The box starts one pixel above the cell, as the digit faces sit; centre the glyph in the cell.
    const double vm = std::round(h * 0.08);
    g.T = box.top() + 1 + vm;
    g.B = box.bottom() + 1 - vm;
    const double hm = std::round(a * 0.14);
    const double lean = std::round(g.slant * (g.B - g.T) / 2);
    g.L = box.left() + hm + lean / 2;
    g.R = box.right() - hm - lean / 2;
    // An odd thickness puts the middle line on a half pixel so that its bar ends on whole pixels:
    // t = 3 with yG = 10.5 covers 9 to 12.
    g.yG = std::floor((g.T + g.B) / 2) + (static_cast<int>(g.t) % 2 ? 0.5 : 0.0);
    return g;
}

QPointF slanted(const Geometry &g, QPointF p)
{
    return {p.x() + g.slant * (g.yG - p.y()), p.y()};
}

// Index i belongs to the segment bit 1 << i, here and in segmentPath; both must keep the same
// order. The points are unslanted, so the caller applies slanted().
QPointF centreOf(const Geometry &g, int i)
{
    const double mx = (g.L + g.R) / 2, h = g.t / 2;
    switch (i) {
    case 0: return {mx, g.T + h};
    case 1: return {g.R - h, (g.T + g.yG) / 2};
    case 2: return {g.R - h, (g.yG + g.B) / 2};
    case 3: return {mx, g.B - h};
    case 4: return {g.L + h, (g.yG + g.B) / 2};
    case 5: return {g.L + h, (g.T + g.yG) / 2};
    default: return {mx, g.yG};
    }
}

QPainterPath segmentPath(const Geometry &g, int i, qint16 style)
{
    const double L = g.L, R = g.R, T = g.T, B = g.B, t = g.t, h = t / 2, gp = g.gap, yG = g.yG;
    QPainterPath path;
    if (style == 2) {
        // Rounded bold bars.
        const double in = t * 0.4 + gp;
        QRectF r;
        switch (i) {
        case 0: r = QRectF(L + in, T, R - L - 2 * in, t); break;
        case 3: r = QRectF(L + in, B - t, R - L - 2 * in, t); break;
        case 6: r = QRectF(L + in, yG - h, R - L - 2 * in, t); break;
        case 1: r = QRectF(R - t, T + in, t, yG - T - in - gp); break;
        case 5: r = QRectF(L, T + in, t, yG - T - in - gp); break;
        case 2: r = QRectF(R - t, yG + gp, t, B - yG - in - gp); break;
        // The default case is index 4 in this switch, but index 2 in the one for the bevelled
        // bars.
        default: r = QRectF(L, yG + gp, t, B - yG - in - gp); break;
        }
        path.addRoundedRect(r, h, h);
        return path;
    }
    // Bevelled bars: the outer bars as trapezoids, the middle one pointed at both ends.
    QPolygonF poly;
    switch (i) {
    // The long edge lies outside and each end is cut at 45 degrees, parallel to the cut of the
    // neighbouring upright bar. With gap 0.5 the two cuts are about 0.7 pixel apart.
    case 0: poly << QPointF(L + gp, T) << QPointF(R - gp, T) << QPointF(R - gp - t, T + t) << QPointF(L + gp + t, T + t); break;
    case 3: poly << QPointF(L + gp, B) << QPointF(R - gp, B) << QPointF(R - gp - t, B - t) << QPointF(L + gp + t, B - t); break;
    case 6:
        poly << QPointF(L + gp, yG) << QPointF(L + gp + h, yG - h) << QPointF(R - gp - h, yG - h) << QPointF(R - gp, yG)
             << QPointF(R - gp - h, yG + h) << QPointF(L + gp + h, yG + h);
        break;
    case 5: poly << QPointF(L, T + gp) << QPointF(L + t, T + t + gp) << QPointF(L + t, yG - h - gp) << QPointF(L + h, yG - gp) << QPointF(L, yG - h - gp); break;
    case 1: poly << QPointF(R, T + gp) << QPointF(R - t, T + t + gp) << QPointF(R - t, yG - h - gp) << QPointF(R - h, yG - gp) << QPointF(R, yG - h - gp); break;
    case 4: poly << QPointF(L, B - gp) << QPointF(L + t, B - t - gp) << QPointF(L + t, yG + h + gp) << QPointF(L + h, yG + gp) << QPointF(L, yG + h + gp); break;
    default: poly << QPointF(R, B - gp) << QPointF(R - t, B - t - gp) << QPointF(R - t, yG + h + gp) << QPointF(R - h, yG + gp) << QPointF(R, yG + h + gp); break;
    }
    // Only the bevelled path needs this: geometryFor gives style 2 a slant of 0, so the rounded
    // bars above can return early without it.
    if (g.slant != 0.0)
        for (QPointF &p : poly) p = slanted(g, p);
    path.addPolygon(poly);
    path.closeSubpath();
    return path;
}

} // namespace

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The number in a text of the form [ \t]*[+-]?(digits[.digits?] | .digits)([eE][+-]?digits)?[ \t]*
// (ASCII digits), without the blanks around it; empty when the text is not of that form.
QStringView plainNumber(QStringView s)
{
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto blank = [&](qsizetype k) { return k < n && (s[k] == QLatin1Char(' ') || s[k] == QLatin1Char('\t')); };
    auto digits = [&](qsizetype &k) {
        const qsizetype from = k;
        while (k < n && isAsciiDigit(s[k])) ++k;
        return k - from;
    };
    while (blank(i)) ++i;
    const qsizetype start = i;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
    qsizetype count = digits(i);
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        count += digits(i);
    }
    // At least one digit must stand before or after the point: "5." and ".5" pass, "." and "+" do
    // not.
    if (count == 0) return {};
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) ++i;
        if (digits(i) == 0) return {};
    }
    const qsizetype end = i;
    while (blank(i)) ++i;
    if (i != n) return {};
    // The result is a view into the caller's text and is valid only as long as that text lives;
    // readsAsNumber keeps it in a local variable for this reason.
    return s.sliced(start, end - start);
}

} // namespace

// Numeric types are taken as they are, text only when plainNumber accepts its whole form. On
// failure *out is left untouched, so callers set their variable beforehand.
bool readsAsNumber(const QVariant &v, double *out)
{
    if (!v.isValid()) return false;
    if (isNumericType(v)) {
        if (out) *out = v.toDouble();
        return true;
    }
    if (v.metaType().id() != QMetaType::QString) return false;
    const QString text = v.toString();
    const QStringView number = plainNumber(text);
    if (number.isEmpty()) return false;
    bool ok = false;
    const double d = number.toDouble(&ok);
    // A well-formed text can still be too large for a double, such as "1e999"; it then counts as
    // text, not as a number.
    if (!ok || !std::isfinite(d)) return false;
    if (out) *out = d;
    return true;
}

// The steps build on each other: the zero rule first, then the filling, then the shift. Value 7
// with fillZero 3 and shift 1 gives "007 ". Value 0 under zeroMode 0 becomes empty text before the
// filling, so it stays blank; under zeroMode 1 it becomes "000".
QString cellText(const QVariant &value, qint16 zeroMode, qint16 fillZero, qint16 shift)
{
    double d = 0;
    const bool num = readsAsNumber(value, &d);
    const bool zero = !value.isValid() || (num && d == 0);
    // Only a text of length zero counts as empty. A text of blanks is neither zero nor empty and
    // passes through the zero rules unchanged.
    const bool emptyText = !value.isValid() || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty());
    const bool minusOne = num && d == -1;

    QVariant v = value;
    const QVariant numberZero = QVariant::fromValue<qint16>(0);
    switch (zeroMode) {
    case 0: if (zero || emptyText) v = QString(); break;
    case 1: if (zero || emptyText) v = numberZero; break;
    // Modes 2 and 3 show -1 as 0, so under mode 2 a cell can still show a zero although a real 0
    // is blank.
    case 2: if (minusOne) v = numberZero; else if (zero) v = QString(); break;
    case 3: if (minusOne || zero || emptyText) v = numberZero; break;
    // Reached by a negative mode, which setZeroMode lets through: the value is shown without a
    // zero rule.
    default: break;
    }

    QString text;
    double n = 0;
    if (fillZero > 0 && readsAsNumber(v, &n))
        text = zeroFilled(n, fillZero);
    else
        text = valueText(v);
    // Trailing blanks take up positions at the right edge and so push the number left. With Keta
    // 4, "1234" shifted by 1 is cut to "234 ", losing its first digit.
    if (shift >= 1) text += QString(shift, QLatin1Char(' '));
    return text;
}

quint8 segmentsOf(QChar c)
{
    static const quint8 digits[10] = {
        SegA | SegB | SegC | SegD | SegE | SegF,          // 0
        SegB | SegC,                                      // 1
        SegA | SegB | SegG | SegE | SegD,                 // 2
        SegA | SegB | SegG | SegC | SegD,                 // 3
        SegF | SegG | SegB | SegC,                        // 4
        SegA | SegF | SegG | SegC | SegD,                 // 5
        SegA | SegF | SegG | SegE | SegC | SegD,          // 6
        SegA | SegB | SegC,                               // 7
        SegAll,                                           // 8
        SegA | SegB | SegC | SegD | SegF | SegG,          // 9
    };
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return digits[c.unicode() - '0'];
    if (c == QLatin1Char('-')) return SegG;
    return 0;
}

// Draws with the brush and pen already set on the painter; the caller picks lit or dim colour that
// way. The point is a dot to the lower right of the glyph in a position of its own, and other
// characters without segments draw nothing.
void drawGlyph(QPainter &p, const QRectF &box, QChar c, qint16 style, bool bold)
{
    const Geometry g = geometryFor(box, style, bold);
    if (c == QLatin1Char('.')) {
        const QPointF at = slanted(g, {g.R + g.t * 0.7, g.B - g.t / 2});
        p.drawEllipse(at, g.t / 2, g.t / 2);
        return;
    }
    const quint8 segs = segmentsOf(c);
    const qint16 s = (style == 1 || style == 2) ? style : 0;
    for (int i = 0; i < 7; ++i)
        if (segs & (1 << i)) p.drawPath(segmentPath(g, i, s));
}

// Must use the same box, style and weight as drawGlyph did, or the point misses the painted bar.
QPointF segmentCentre(const QRectF &box, int segmentIndex, qint16 style, bool bold)
{
    const Geometry g = geometryFor(box, style, bold);
    return slanted(g, centreOf(g, segmentIndex));
}

} // namespace degit

M_Degit::M_Degit(QWidget *parent) : QWidget(parent)
{
    // A current system: no extra character spacing, bold digits.
    m_extraSpacing = 0;
    m_bold = true;
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resizeToClass();
}

quint32 M_Degit::BaseForeColor() const { return m_baseFore; }
void M_Degit::setBaseForeColor(quint32 c)
{
    m_baseFore = c;
    emit propertyChanged(QStringLiteral("BaseForeColor"));
    DrawDegit(m_value);
}

quint32 M_Degit::DegitForeColor() const { return m_degitFore; }
void M_Degit::setDegitForeColor(quint32 c)
{
    m_degitFore = c;
    emit propertyChanged(QStringLiteral("DegitForeColor"));
    DrawDegit(m_value);
}

quint32 M_Degit::BackColor() const { return m_back; }
void M_Degit::setBackColor(quint32 c)
{
    m_back = c;
    emit propertyChanged(QStringLiteral("BackColor"));
    DrawDegit(m_value);
}

qint16 M_Degit::FillZero() const { return m_fillZero; }
void M_Degit::setFillZero(qint16 v)
{
    // A negative value is kept; cellText fills only for values above 0, so it acts like 0.
    m_fillZero = v > m_keta ? m_keta : v;
    emit propertyChanged(QStringLiteral("FillZero"));
}

qint16 M_Degit::ZeroMode() const { return m_zeroMode; }
void M_Degit::setZeroMode(qint16 v)
{
    m_zeroMode = v < 4 ? v : 0;
    emit propertyChanged(QStringLiteral("ZeroMode"));
}

qint16 M_Degit::Shift() const { return m_shift; }
void M_Degit::setShift(qint16 v)
{
    // One position at least stays free for the value: Keta 4 allows 0 to 3. The qMax keeps the
    // upper bound from falling below 0, as Keta can be stored unchecked by readProperties.
    m_shift = qBound<qint16>(0, v, static_cast<qint16>(qMax(0, m_keta - 1)));
    emit propertyChanged(QStringLiteral("Shift"));
}

qint16 M_Degit::Keta() const { return m_keta; }
void M_Degit::setKeta(qint16 v)
{
    m_keta = (v <= 0 || v >= 16) ? 4 : v;
    emit propertyChanged(QStringLiteral("Keta"));
    resizeToClass();
    DrawDegit(m_value);
}

qint16 M_Degit::DegitSize() const { return m_degitSize; }
void M_Degit::setDegitSize(qint16 v)
{
    m_degitSize = (v >= 1 && v <= 3) ? v : 0;
    emit propertyChanged(QStringLiteral("DegitSize"));
    resizeToClass();
    DrawDegit(m_value);
}

qint16 M_Degit::DegitStyle() const { return m_degitStyle; }
void M_Degit::setDegitStyle(qint16 v)
{
    // Stored as given; the glyph code draws values other than 1 and 2 as style 0.
    m_degitStyle = v;
    emit propertyChanged(QStringLiteral("DegitStyle"));
    DrawDegit(m_value);
}

QVariant M_Degit::Value() const { return m_value; }
void M_Degit::setValue(const QVariant &v)
{
    m_value = v;
    emit propertyChanged(QStringLiteral("Value"));
    DrawDegit(m_value);
}

bool M_Degit::UserSet() const { return m_userSet; }
void M_Degit::setUserSet(bool v)
{
    m_userSet = v;
    emit propertyChanged(QStringLiteral("UserSet"));
}

// Replaces the value itself by all eights or by empty text. setValue fixes the shown text at once,
// so the rules must be 0 at that moment: a shift of 1 would leave the last position dark. The
// setters that restore them do not call DrawDegit, so the text stays until the next redraw, which
// applies the rules again.
void M_Degit::ResetDegit(bool lit)
{
    const qint16 shift = m_shift, zeroMode = m_zeroMode, fillZero = m_fillZero;
    setShift(0);
    setZeroMode(0);
    setFillZero(0);
    setValue(lit ? QVariant(QString(m_keta, QLatin1Char('8'))) : QVariant(QString()));
    setShift(shift);
    setZeroMode(zeroMode);
    setFillZero(fillZero);
}

qint32 M_Degit::ShowSetDlg(companion::Dialogs &dialogs)
{
    qint16 zeroMode = m_zeroMode, shift = m_shift, fillZero = m_fillZero;
    const qint32 result = dialogs.Call_dlg100(this, m_keta, zeroMode, shift, fillZero);
    // Stored whatever the result is, and past the setters: no limits are applied and no
    // propertyChanged is emitted.
    m_zeroMode = zeroMode;
    m_shift = shift;
    m_fillZero = fillZero;
    DrawDegit(m_value);
    return result;
}

const QImage &M_Degit::picture() const
{
    if (m_pictureStale) renderPicture();
    return m_picture;
}

QSize M_Degit::positionSize(qint16 degitSize)
{
    switch (degitSize) {
    case 1: return {17, 26};
    case 2: return {19, 29};
    case 3: return {11, 15};
    default: return {13, 20};
    }
}

quint8 M_Degit::litSegments(int p) const
{
    // Calling picture() first draws a stale picture; the loop below reads m_picture directly and
    // relies on that.
    if (picture().isNull() || p < 0) return 0;
    const QSize pos = positionSize(m_degitSize);
    const QRectF box(p * (pos.width() + m_extraSpacing), -1, pos.width(), pos.height());
    const QColor lit = fromBgr(m_degitFore), dim = fromBgr(m_baseFore), back = fromBgr(m_back);
    auto dist = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    quint8 segs = 0;
    for (int i = 0; i < 7; ++i) {
        const QPointF c = degit::segmentCentre(box, i, m_degitStyle, m_bold);
        const QPoint px(static_cast<int>(std::floor(c.x())), static_cast<int>(std::floor(c.y())));
        // A position from Keta on has its points outside the picture and so reports no lit
        // segments.
        if (!m_picture.rect().contains(px)) continue;
        const QColor got = m_picture.pixelColor(px);
        const int dl = dist(got, lit);
        // The pixel must be strictly nearer to the lit colour than to the other two. If the lit
        // colour equals the dim or the back colour, the distances tie and nothing counts as lit.
        if (dl < dist(got, dim) && dl < dist(got, back)) segs |= static_cast<quint8>(1 << i);
    }
    return segs;
}

QString M_Degit::litText() const
{
    static const QString chars = QStringLiteral("0123456789-");
    QString out;
    for (int p = 0; p < m_keta; ++p) {
        const quint8 segs = litSegments(p);
        QChar c = segs == 0 ? QLatin1Char(' ') : QLatin1Char('?');
        for (QChar k : chars)
            if (degit::segmentsOf(k) == segs) c = k;
        out += c;
    }
    return out;
}

void M_Degit::DrawDegit(const QVariant &value)
{
    // The text follows the zero rules in force now (ResetDegit lights all with the rules set
    // aside); the painting waits until the cell is next painted or asked for, however many
    // properties change before that: a start or a step sets several properties of every cell.
    m_shownText = degit::cellText(value, m_zeroMode, m_fillZero, m_shift);
    m_pictureStale = true;
    update();
}

namespace {

// Holds all that the drawing in renderPicture depends on. A new setting that changes the look must
// be added here, to the comparison and to qHash, or cells would be given a wrong picture. Zoom is
// left out because the picture is kept unzoomed.
struct PictureKey {
    int w, h;
    int size, spacing, keta, style;
    bool bold;
    quint32 back, dim, lit;
    QString text;
    bool operator==(const PictureKey &o) const
    {
        return w == o.w && h == o.h && size == o.size && spacing == o.spacing && keta == o.keta && style == o.style
               && bold == o.bold && back == o.back && dim == o.dim && lit == o.lit && text == o.text;
    }
};

size_t qHash(const PictureKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.w, k.h, k.size, k.spacing, k.keta, k.style, k.bold, k.back, k.dim, k.lit, k.text);
}

// Pictures by what they show, up to about 1 MB (a board of distinct fares is some 200 KB).
QCache<PictureKey, QImage> &pictureCache()
{
    static QCache<PictureKey, QImage> cache(1024);
    return cache;
}

} // namespace

void M_Degit::renderPicture() const
{
    m_pictureStale = false;
    const QSize pos = positionSize(m_degitSize);
    // The widget is sized in zoomed pixels, so dividing gives the picture's own size: 156 wide at
    // zoom 3 is 52, four positions of 13.
    const int w = width() / m_zoom, h = height() / m_zoom;
    if (w <= 0 || h <= 0) {
        m_picture = QImage();
        return;
    }
    const QString &text = m_shownText;
    // Cutting before the key is built lets texts that differ only in the dropped part share a
    // picture.
    const QString s = text.size() > m_keta ? text.right(m_keta) : text;
    // Cells that look alike share one picture: forty blank cells at start are drawn once, and a
    // step that shows a fare already on the board draws nothing new.
    const PictureKey key{w, h, m_degitSize, m_extraSpacing, m_keta, m_degitStyle, m_bold, m_back, m_baseFore, m_degitFore, s};
    // The image is copied out, which only shares its data, because a later insert may evict and
    // delete the cached object.
    if (const QImage *shared = pictureCache().object(key)) {
        m_picture = *shared;
        return;
    }
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fromBgr(m_back));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);

    const int advance = pos.width() + m_extraSpacing;
    const int sw = static_cast<int>(s.size()) * advance;

    // The dim "8" pattern from the left edge, the lit text ending at the right edge, both one
    // pixel above the top as the digit faces sit.
    p.setBrush(fromBgr(m_baseFore));
    for (int i = 0; i < m_keta; ++i)
        degit::drawGlyph(p, QRectF(i * advance, -1, pos.width(), pos.height()), QLatin1Char('8'), m_degitStyle, m_bold);
    p.setBrush(fromBgr(m_degitFore));
    // A short text starts further right: with Keta 4, "12" is 26 wide and starts at 52 - 26 = 26,
    // the third position. The dim glyphs left of it stay visible.
    for (int i = 0; i < s.size(); ++i)
        degit::drawGlyph(p, QRectF(w - sw + i * advance, -1, pos.width(), pos.height()), s.at(i), m_degitStyle, m_bold);
    // Ends before img is copied, since QImage makes a deep copy of an image that is still being
    // painted on.
    p.end();
    m_picture = img;
    // The cache owns the new image and may delete it at any insert. The cost is in KB, plus 1 so
    // that a tiny picture is not free: 52 x 20 pixels are 4160 bytes and cost 5.
    pictureCache().insert(key, new QImage(img), int(img.sizeInBytes() / 1024) + 1);
}

void M_Degit::resizeToClass()
{
    const QSize pos = positionSize(m_degitSize);
    resize(pos.width() * m_keta * m_zoom, pos.height() * m_zoom);
}

void M_Degit::setZoom(int zoom)
{
    zoom = qBound(1, zoom, 4);
    if (zoom == m_zoom) return;
    m_zoom = zoom;
    // Needs the new m_zoom. The picture is not marked stale, since its own size stays the same and
    // paintEvent does the scaling.
    resizeToClass();
    update();
}

void M_Degit::paintEvent(QPaintEvent *)
{
    if (m_pictureStale) renderPicture();
    QPainter p(this);
    p.fillRect(rect(), fromBgr(m_back));
    if (m_picture.isNull()) return;
    // Nearest neighbour: without smooth transforms a whole-number scale repeats each pixel.
    p.scale(m_zoom, m_zoom);
    p.drawImage(0, 0, m_picture);
}

void M_Degit::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) emit DblClick();
}

// One list serves both directions: the writer reads the members, the reader assigns them. Changing
// a default here changes how saved data that left the key out is read.
template <typename V> void M_Degit::properties(V &v)
{
    v("BaseForeColor", m_baseFore, boardcolours::kCellUnlit);
    v("DegitForeColor", m_degitFore, boardcolours::kCellLit);
    v("FillZero", m_fillZero, qint16(0));
    v("ZeroMode", m_zeroMode, qint16(0));
    v("Shift", m_shift, qint16(0));
    v("Keta", m_keta, qint16(4));
    v("DegitSize", m_degitSize, qint16(0));
    v("DegitStyle", m_degitStyle, qint16(0));
}

QList<QPair<QString, QVariant>> M_Degit::writeProperties() const
{
    PropertyWriter w;
    const_cast<M_Degit *>(this)->properties(w);
    double d = 0;
    // Only a number equal to 0 is left out. The text "0" and an empty value are written, so they
    // do not come back as the number 0.
    const bool valueIsDefault = m_value.isValid() && m_value.metaType().id() != QMetaType::QString &&
                                degit::readsAsNumber(m_value, &d) && d == 0;
    w.put("Value", m_value, valueIsDefault);
    w("UserSet", m_userSet, true);
    w("BackColor", m_back, boardcolours::kCellBack);
    return w.list();
}

void M_Degit::readProperties(const QList<QPair<QString, QVariant>> &props)
{
    PropertyReader r(props);
    properties(r);
    // Asking contains() first tells a stored empty value from a missing key, which means the
    // number 0.
    m_value = r.contains("Value") ? r.value("Value") : QVariant::fromValue<qint16>(0);
    r("UserSet", m_userSet, true);
    r("BackColor", m_back, boardcolours::kCellBack);
}

} // namespace kz
