/*
 * Draws a View onto the two screens, with paintBoard() as the way in: it fills the housing and
 * backgrounds, picks the painting by the view's mode and lays the backlight's dimming on top. The
 * rectangles come from the layout functions and the wording from wordsFor(). All text goes through
 * drawFitted(), which sizes it to its box and draws it from a picture kept by textPicture(). That
 * cache is one static object without a lock, so painting must stay on one thread.
 */
#include "lcd/lcdpainter.h"

#include "platform/fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QHash>
#include <QtMath>

#include <cmath>

namespace kz::lcd {
namespace {

// Chinese, Japanese and Korean share code points for characters whose shapes differ, so the face
// has to follow the language. English and anything else use the Japanese face.
QString familyFor(const QString &language)
{
    if (language == QLatin1String("zh-Hans")) return QStringLiteral("Noto Sans CJK SC");
    if (language == QLatin1String("zh-Hant")) return QStringLiteral("Noto Sans CJK TC");
    if (language == QLatin1String("ko")) return QStringLiteral("Noto Sans CJK KR");
    return QStringLiteral("Noto Sans CJK JP");
}

// Pictures of texts as drawn, by text, face, size, condensing, colour and pixel ratio: glyphs
// this large are drawn from their outlines each time, and the board shows the same texts again
// and again (fares, labels, the stops of a route). Bounded; the oldest half goes when it is full.
struct TextPicture {
    QImage image; // device pixels, its ratio set
    QPointF origin; // where the text's baseline start lies in it, in logical pixels
};

// The reference is good only until the next call, which may insert or remove entries; drawFitted()
// uses it at once.
const TextPicture &textPicture(const QString &text, const QFont &font, qreal sx, const QColor &colour, qreal ratio)
{
    struct Cache {
        QHash<QString, TextPicture> pictures;
        QList<QString> order;
    };
    static Cache cache;
    // Whatever changes the pixels must be part of the key, or a wrong picture would be shown. The
    // zero characters keep neighbouring fields from running together into the key of another text.
    const QString key = text + QChar(0) + font.key() + QChar(0) + QString::number(sx, 'f', 4) + QChar(0) +
                        QString::number(colour.rgba(), 16) + QChar(0) + QString::number(ratio, 'f', 3);
    const auto it = cache.pictures.constFind(key);
    if (it != cache.pictures.cend()) return *it;
    // Age counts from insertion, and a hit does not renew it. Making room before the new entry
    // goes in means that the picture returned is never among those removed. The list and the hash
    // must hold the same keys.
    if (cache.order.size() >= 600) {
        for (const QString &k : cache.order.mid(0, 300)) cache.pictures.remove(k);
        cache.order.remove(0, 300);
    }
    const QFontMetricsF fm(font);
    const QRectF bounds = fm.boundingRect(text);
    const qreal pad = 2;
    // Only the horizontal measures are condensed. The margin of 2 leaves room for smoothed edges
    // that reach beyond the font's bounds.
    const QRectF logical(bounds.left() * sx - pad, bounds.top() - pad, bounds.width() * sx + 2 * pad, bounds.height() + 2 * pad);
    TextPicture pic;
    // Rounded up so that no edge is cut, and at least one pixel each way, since an image of size 0
    // would be null and could not be painted on.
    pic.image = QImage(qMax(1, qCeil(logical.width() * ratio)), qMax(1, qCeil(logical.height() * ratio)),
                       QImage::Format_ARGB32_Premultiplied);
    pic.image.setDevicePixelRatio(ratio);
    pic.image.fill(Qt::transparent);
    pic.origin = -logical.topLeft();
    {
        // This painter lives in its own block because it must have ended before the image is moved
        // into the cache.
        QPainter p(&pic.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(colour);
        // Moved before it is scaled: the origin is already in condensed units and must not be
        // shrunk a second time.
        p.translate(pic.origin);
        p.scale(sx, 1.0);
        p.drawText(QPointF(0, 0), text);
    }
    cache.order.append(key);
    return *cache.pictures.insert(key, std::move(pic));
}

// Text centred on its line in r, its height a share of r's, condensed (never below half its
// width) where it is too long, then made smaller.
void drawFitted(QPainter &p, const QRectF &r, const QString &text, QFont font, const QColor &colour,
                Qt::Alignment align = Qt::AlignHCenter, qreal fill = 0.8)
{
    // Also catches the boxes that narrow windows leave with no width or a negative one, so callers
    // need not test theirs.
    if (text.isEmpty() || r.width() <= 1 || r.height() <= 1) return;
    font.setPixelSize(qMax(1, qRound(r.height() * fill)));
    QFontMetricsF fm(font);
    qreal w = fm.horizontalAdvance(text);
    // First try: the full height, squeezed sideways only. A text 125 wide in a box of 100 is drawn
    // at 0.8 of its width.
    qreal sx = w > r.width() ? r.width() / w : 1.0;
    if (sx < 0.5) {
        // Text 400 wide in a box of 100 would need 0.25, so the font is halved and the remaining
        // 200 are condensed by about 0.5. The metrics must be taken again for the new size.
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * sx / 0.5)));
        fm = QFontMetricsF(font);
        w = fm.horizontalAdvance(text);
        sx = w > r.width() ? r.width() / w : 1.0;
    }
    const qreal shown = w * sx;
    qreal x = r.left();
    if (align & Qt::AlignHCenter) x = r.center().x() - shown / 2;
    else if (align & Qt::AlignRight) x = r.right() - shown;
    // Centres the line by its ascent and descent, not by the glyphs present, so the baseline
    // doesn't shift from one text to the next. With the centre at 50, ascent 30 and descent 10,
    // the baseline is at 60 and the line reaches from 30 to 70.
    const qreal y = r.center().y() + (fm.ascent() - fm.descent()) / 2;
    // Drawn from its picture at a whole device pixel, so that it is as sharp as drawn in place.
    const QTransform &t = p.deviceTransform();
    // The root of the determinant is the scale in one direction: a painter scaled 1.5 both ways
    // has 2.25 and gives 1.5. It never goes below 1.
    const qreal ratio = qMax<qreal>(1, std::sqrt(qAbs(t.determinant())));
    const TextPicture &pic = textPicture(text, font, sx, colour, ratio);
    QPointF at = QPointF(x, y) - pic.origin;
    const QPointF device = t.map(at);
    // Rounded in device pixels and mapped back, because drawImage() takes logical coordinates.
    at = t.inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
    p.drawImage(at, pic.image);
}

// The width before any condensing, for boxes made to measure. The fill has to be the one later
// given to drawFitted(), or the text won't match its box.
qreal textWidth(const QString &text, QFont font, qreal height, qreal fill = 0.8)
{
    font.setPixelSize(qMax(1, qRound(height * fill)));
    return QFontMetricsF(font).horizontalAdvance(text);
}

// Without a valid border colour and a positive width there is no outline. The painter's pen and
// brush stay changed afterwards, so whoever draws next sets their own.
void roundedBox(QPainter &p, const QRectF &r, qreal radius, const QColor &fill, const QColor &border = QColor(),
                qreal borderWidth = 0)
{
    p.setPen(border.isValid() && borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

QString fareText(const QString &fare)
{
    // Fares as boards print them, with a thousands comma ("1,230"); texts (information cells) stay.
    bool ok = false;
    // Texts that are no whole number, and numbers below 1000, are returned as they came.
    const int v = fare.toInt(&ok);
    if (!ok || v < 1000) return fare;
    return QLocale::c().toString(v);
}

void paintFareTable(QPainter &p, const QRectF &s, const View &v, const Theme &t)
{
    const FareTableRects rects = fareTableRects(s);
    const Words &w = wordsFor(v.language);
    const QFont font = boardFont(v.language);
    // One unit is a 360th of the screen's height, so margins and lines grow with the window: on a
    // screen 720 tall, the 14-unit margin is 28.
    const qreal u = s.height() / 360;
    p.fillRect(rects.header, t.headerBack);
    const qreal pad = 14 * u;
    QRectF caption(rects.header.left() + pad, rects.header.top() + 4 * u, rects.header.width() - 2 * pad,
                   rects.header.height() * 0.32);
    drawFitted(p, caption, w.fareCaption, boardFont(v.language, false), t.headerText, Qt::AlignLeft, 0.85);
    QRectF name(caption.left(), caption.bottom(), caption.width(), rects.header.bottom() - caption.bottom() - 3 * u);
    if (v.nightFare) {
        const qreal bh = rects.header.height() * 0.46;
        // The badge is measured first and the stop's name then ends before it, so a long name is
        // condensed and doesn't run beneath the badge.
        const qreal bw = textWidth(w.nightFare, font, bh, 0.62) + bh * 0.8;
        const QRectF badge(rects.header.right() - pad - bw, rects.header.center().y() - bh / 2, bw, bh);
        roundedBox(p, badge, bh * 0.2, t.nightBack);
        drawFitted(p, badge, w.nightFare, font, t.nightText, Qt::AlignHCenter, 0.62);
        name.setRight(badge.left() - pad);
    }
    drawFitted(p, name, v.currentStop, font, t.headerText, Qt::AlignLeft, 0.82);

    // One face for the numbers in every language, so that the fares keep their look when the
    // language turns.
    QFont digits = boardFont(QStringLiteral("ja"));
    for (int i = 0; i < int(v.frames.size()); ++i) {
        // v.frames holds this page's frames alone, so i is already the position on the page that
        // frameRect() expects.
        const QRectF cell = v.grid.frameRect(i);
        const qreal gap = qMax<qreal>(1, cell.height() * 0.055);
        const QRectF f = cell.adjusted(gap, gap, -gap, -gap);
        const qreal radius = f.height() * 0.09;
        // The number's band across the top, the fare's white below, square where they meet (no
        // clipping: a clip path per frame is slower than the frames themselves).
        const QRectF band(f.left(), f.top(), f.width(), f.height() * 0.38);
        // The whole frame is painted in the number's colour first, and the fare's part then covers
        // all but the band.
        roundedBox(p, f, radius, t.numberBack);
        const QRectF lower(f.left(), band.bottom(), f.width(), f.bottom() - band.bottom());
        roundedBox(p, lower, radius, t.frameBack);
        // Squares off the two upper corners of the fare's part, where the number's colour would
        // otherwise show through below the band.
        p.fillRect(QRectF(lower.left(), lower.top(), lower.width(), qMin(radius, lower.height() / 2)), t.frameBack);
        // The outline comes last, over both parts, so that neither fill covers its inner half.
        p.setPen(QPen(t.frameBorder, qMax<qreal>(1, u)));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(f, radius, radius);
        drawFitted(p, band.adjusted(f.width() * 0.08, 0, -f.width() * 0.08, 0), QString::number(v.frames[std::size_t(i)].ticket),
                   digits, t.numberText, Qt::AlignHCenter, 0.78);
        const QRectF fare(f.left() + f.width() * 0.07, band.bottom(), f.width() * 0.86, f.bottom() - band.bottom());
        drawFitted(p, fare, fareText(v.frames[std::size_t(i)].fare), digits, t.fareText, Qt::AlignHCenter, 0.74);
    }

    if (v.grid.pages > 1) {
        const QRectF fo = rects.footer;
        const qreal r = fo.height() * 0.2;
        const qreal step = r * 3.2;
        // Centres the row of dots: with 3 pages they stand one step left of the middle, on it, and
        // one step right.
        const qreal x0 = fo.center().x() - step * (v.grid.pages - 1) / 2;
        for (int i = 0; i < v.grid.pages; ++i) {
            const QPointF c(x0 + i * step, fo.center().y());
            p.setPen(QPen(t.subText, qMax<qreal>(1, u * 1.2)));
            p.setBrush(i == v.page ? t.text : Qt::transparent);
            p.drawEllipse(c, r, r);
        }
        // Pages count from 0 in the view and from 1 for the reader: page 0 of 3 reads "1/3".
        drawFitted(p, QRectF(fo.right() - pad - 80 * u, fo.top(), 80 * u, fo.height()),
                   QStringLiteral("%1/%2").arg(v.page + 1).arg(v.grid.pages), digits, t.subText, Qt::AlignRight, 0.7);
    }
}

// The top bar of the guidance: the route's number, its destination, the clock.
void paintRouteBar(QPainter &p, const QRectF &s, const View &v, const Theme &t, const QString &language)
{
    const qreal u = s.height() / 360;
    const QRectF bar(s.left(), s.top(), s.width(), s.height() * 0.2);
    p.fillRect(bar, t.headerBack);
    const qreal pad = 14 * u;
    const QFont font = boardFont(language);
    qreal x = bar.left() + pad;
    if (!v.route.isEmpty()) {
        const qreal bh = bar.height() * 0.7;
        // The lower limit keeps a short number such as "7" from getting a box narrower than it is
        // high.
        const qreal bw = qMax(bh * 1.25, textWidth(v.route, font, bh, 0.72) + bh * 0.5);
        const QRectF box(x, bar.center().y() - bh / 2, bw, bh);
        roundedBox(p, box, bh * 0.16, t.accent);
        drawFitted(p, box, v.route, font, t.accentText, Qt::AlignHCenter, 0.72);
        x = box.right() + pad;
    }
    // The clock's width is kept free even when no clock is shown, so the destination doesn't jump
    // or change size when the clock stops or starts.
    const qreal clockW = 92 * u;
    if (!v.clock.isEmpty())
        drawFitted(p, QRectF(bar.right() - pad - clockW, bar.top(), clockW, bar.height()), v.clock,
                   boardFont(QStringLiteral("ja")), t.headerText, Qt::AlignRight, 0.5);
    if (!v.destination.isEmpty())
        drawFitted(p, QRectF(x, bar.top(), bar.right() - pad - clockW - pad - x, bar.height()),
                   wordsFor(language).destination.arg(v.destination), font, t.headerText, Qt::AlignLeft, 0.5);
}

// Paints the right screen from top to bottom at fixed shares of its height, so the parts keep
// their places whatever the language or the length of a name.
void paintGuidance(QPainter &p, const QRectF &s, const View &v, const Theme &t)
{
    paintRouteBar(p, s, v, t, v.language);
    const Words &w = wordsFor(v.language);
    const QFont font = boardFont(v.language);
    const qreal u = s.height() / 360;
    const qreal pad = 18 * u;
    const qreal H = s.height();

    const QString label = v.atLastStop ? w.last : w.next;
    const qreal lh = H * 0.12;
    // The pill is as wide as its label in the current language, plus room at both ends; the
    // reading beside it gets what is left of the line.
    const qreal lw = textWidth(label, font, lh, 0.68) + lh * 0.9;
    const QRectF pill(s.left() + pad, s.top() + H * 0.255, lw, lh);
    roundedBox(p, pill, lh * 0.22, t.accent);
    drawFitted(p, pill, label, font, t.accentText, Qt::AlignHCenter, 0.68);
    if (!v.nextReading.isEmpty())
        drawFitted(p, QRectF(pill.right() + pad, pill.top(), s.right() - pad - pill.right() - pad, lh), v.nextReading,
                   boardFont(v.language, false), t.subText, Qt::AlignLeft, 0.7);
    const QRectF name(s.left() + pad, s.top() + H * 0.40, s.width() - 2 * pad, H * 0.3);
    drawFitted(p, name, v.nextStop, font, t.text, Qt::AlignLeft, 0.86);

    // The stops after the next on a line towards the destination.
    const qreal ly = s.top() + H * 0.79;
    const qreal left = s.left() + pad;
    const qreal right = s.right() - pad;
    if (!v.after.isEmpty()) {
        const qreal lw2 = qMax<qreal>(2, H * 0.018);
        p.setPen(QPen(t.line, lw2, Qt::SolidLine, Qt::RoundCap));
        // Ends short of the arrow's tip, since the round cap would otherwise stick out beyond the
        // point.
        p.drawLine(QPointF(left, ly), QPointF(right - H * 0.03, ly));
        QPainterPath arrow;
        arrow.moveTo(right, ly);
        arrow.lineTo(right - H * 0.05, ly - H * 0.03);
        arrow.lineTo(right - H * 0.05, ly + H * 0.03);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(t.line);
        p.drawPath(arrow);
        // Always half the line, even with one stop left: that stop then stands in the left half,
        // where the first of two would be.
        const qreal span = (right - left - H * 0.06) / 2;
        for (int i = 0; i < v.after.size(); ++i) {
            const qreal cx = left + span * (i + 0.5);
            p.setPen(QPen(t.line, lw2));
            p.setBrush(t.lineMark);
            p.drawEllipse(QPointF(cx, ly), H * 0.022, H * 0.022);
            // Names hang below their marks, each in its own half with 4 units free at either side,
            // so two long ones cannot touch.
            drawFitted(p, QRectF(cx - span / 2 + 4 * u, ly + H * 0.04, span - 8 * u, H * 0.13), v.after[i], font, t.text,
                       Qt::AlignHCenter, 0.8);
        }
    } else {
        // fillStop() leaves the list empty at the last stop, so the thanks take the place of the
        // line.
        drawFitted(p, QRectF(left, ly - H * 0.02, right - left, H * 0.12), w.thanks, boardFont(v.language, false), t.subText,
                   Qt::AlignHCenter, 0.75);
    }
}

// The start screen is in Japanese only, whatever v.language says, as no stop has begun a language
// cycle yet.
void paintStart(QPainter &p, const Screens &sc, const View &v, const Theme &t)
{
    // Left: the route's number large; right: where the bus goes.
    const Words &ja = wordsFor(QStringLiteral("ja"));
    const QFont font = boardFont(QStringLiteral("ja"));
    const QRectF &l = sc.left;
    const qreal H = l.height();
    const FareTableRects rects = fareTableRects(l);
    p.fillRect(rects.header, t.headerBack);
    drawFitted(p, rects.header.adjusted(H * 0.04, 0, -H * 0.04, 0), ja.route, font, t.headerText, Qt::AlignLeft, 0.5);
    if (!v.route.isEmpty()) {
        const qreal bh = H * 0.5;
        const qreal bw = qMax(bh * 1.4, textWidth(v.route, font, bh, 0.7) + bh * 0.5);
        // The box may take at most nine tenths of the screen; a longer route text is condensed
        // inside it.
        const QRectF box(l.center().x() - bw / 2, rects.grid.center().y() - bh / 2, qMin(bw, l.width() * 0.9), bh);
        roundedBox(p, box, bh * 0.12, t.accent);
        drawFitted(p, box.adjusted(bh * 0.1, 0, -bh * 0.1, 0), v.route, font, t.accentText, Qt::AlignHCenter, 0.7);
    }
    const QRectF &r = sc.right;
    View bar = v;
    // Removed from the bar because it is written large below; the bar still shows the route and
    // the clock.
    bar.destination.clear();
    paintRouteBar(p, r, bar, t, QStringLiteral("ja"));
    const qreal pad = H * 0.05;
    drawFitted(p, QRectF(r.left() + pad, r.top() + H * 0.3, r.width() - 2 * pad, H * 0.3),
               v.destination.isEmpty() ? QString() : ja.destination.arg(v.destination), font, t.text, Qt::AlignHCenter, 0.8);
    drawFitted(p, QRectF(r.left() + pad, r.top() + H * 0.7, r.width() - 2 * pad, H * 0.12), ja.thanks,
               boardFont(QStringLiteral("ja"), false), t.subText, Qt::AlignHCenter, 0.75);
}

} // namespace

// The size is left open: drawFitted() and textWidth() set it from the height of the box. The
// second family steps in where the first is not installed or lacks a character.
QFont boardFont(const QString &language, bool bold)
{
    QFont f;
    f.setFamilies({familyFor(language), installedFamily(kFontGothic)});
    f.setWeight(bold ? QFont::Bold : QFont::Medium);
    f.setHintingPreference(QFont::PreferNoHinting); // the same shapes at every size
    return f;
}

// Light screens with dark text. This and black() assign the same colours, so one added to the
// theme belongs in both.
Theme Theme::white()
{
    Theme t;
    t.housing = QColor(0x26, 0x29, 0x2e);
    t.background = QColor(0xf4, 0xf6, 0xf9);
    t.text = QColor(0x14, 0x18, 0x20);
    t.subText = QColor(0x5a, 0x63, 0x70);
    t.headerBack = QColor(0x0f, 0x3d, 0x8c);
    t.headerText = Qt::white;
    t.frameBack = Qt::white;
    t.frameBorder = QColor(0xb4, 0xbf, 0xcf);
    t.numberBack = QColor(0x1d, 0x5b, 0xc4);
    t.numberText = Qt::white;
    t.fareText = QColor(0x10, 0x14, 0x1a);
    t.accent = QColor(0xe0, 0x4f, 0x0e);
    t.accentText = Qt::white;
    t.line = QColor(0x1d, 0x5b, 0xc4);
    t.lineMark = Qt::white;
    t.nightBack = QColor(0x3a, 0x1f, 0x6e);
    t.nightText = QColor(0xff, 0xe0, 0x4a);
    return t;
}

// Dark screens with amber fares. Text on the accent is nearly black here, to stand out from the
// lighter orange.
Theme Theme::black()
{
    Theme t;
    t.housing = QColor(0x1a, 0x1b, 0x1d);
    t.background = QColor(0x05, 0x05, 0x06);
    t.text = QColor(0xf5, 0xf5, 0xf5);
    t.subText = QColor(0xa8, 0xa8, 0xa8);
    t.headerBack = QColor(0x1c, 0x1e, 0x22);
    t.headerText = QColor(0xf5, 0xf5, 0xf5);
    t.frameBack = QColor(0x12, 0x13, 0x15);
    t.frameBorder = QColor(0x44, 0x47, 0x4d);
    t.numberBack = QColor(0x2c, 0x2f, 0x35);
    t.numberText = QColor(0xf5, 0xf5, 0xf5);
    t.fareText = QColor(0xff, 0xc4, 0x1f);
    t.accent = QColor(0xff, 0x8a, 0x00);
    t.accentText = QColor(0x10, 0x10, 0x10);
    t.line = QColor(0x6b, 0x6f, 0x76);
    t.lineMark = QColor(0xff, 0xc4, 0x1f);
    t.nightBack = QColor(0x7a, 0x1f, 0x9e);
    t.nightText = Qt::white;
    return t;
}

void paintBoard(QPainter &p, const QSizeF &size, const View &v, const Theme &t)
{
    // Paired with the restore at the end, so the caller's painter keeps its hints, pen, brush and
    // clip.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Screens sc = screensFor(size);
    // Covers the whole window, and what the screens leave uncovered remains visible as the bezel.
    p.fillRect(QRectF(QPointF(0, 0), size), t.housing);
    const bool blank = v.mode == Mode::Cleared;
    // Cleared screens are pure black in either theme and get no dimming.
    for (const QRectF &s : {sc.left, sc.right}) p.fillRect(s, blank ? QColor(Qt::black) : t.background);
    if (!blank) {
        switch (v.mode) {
        case Mode::LampTest:
            paintStart(p, sc, v, t);
            break;
        case Mode::Stops:
            p.save();
            // Keeps each screen's painting off the bezel and the other screen. The second clip
            // replaces the first, and the restore lifts it before the dimming.
            p.setClipRect(sc.left);
            paintFareTable(p, sc.left, v, t);
            p.setClipRect(sc.right);
            paintGuidance(p, sc.right, v, t);
            p.restore();
            break;
        // Idle, as Cleared never gets here: an empty header on the left, the route bar on the
        // right and its words in Japanese.
        default: {
            View idle = v;
            idle.language = QStringLiteral("ja");
            p.fillRect(fareTableRects(sc.left).header, t.headerBack);
            paintRouteBar(p, sc.right, idle, t, idle.language);
        }
        }
        if (v.brightness < 100) {
            // Black laid over the finished picture, the stronger the lower the brightness: 75
            // percent gives an alpha of 63, 88 percent one of 30. The housing is left out, as the
            // backlight belongs to the screens.
            const QColor dim(0, 0, 0, qBound(0, (100 - v.brightness) * 255 / 100, 255));
            for (const QRectF &s : {sc.left, sc.right}) p.fillRect(s, dim);
        }
    }
    p.restore();
}

} // namespace kz::lcd
