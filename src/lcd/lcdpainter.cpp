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

QString familyFor(const QString &language)
{
    if (isLanguage(language, QLatin1String("zh-Hans"))) return QStringLiteral("Noto Sans CJK SC");
    if (isLanguage(language, QLatin1String("zh-Hant"))) return QStringLiteral("Noto Sans CJK TC");
    if (isLanguage(language, QLatin1String("ko"))) return QStringLiteral("Noto Sans CJK KR");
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

// Text centred on its line in r, its height a share of r's, condensed (never below kCondense of
// its width) where it is too long, then made smaller down to a floor (floorPx, else 0.6 of the
// first size), and past that cut with an ellipsis: a long name never draws as a hairline.
constexpr qreal kCondense = 0.6;

void drawFitted(QPainter &p, const QRectF &r, const QString &text, QFont font, const QColor &colour,
                Qt::Alignment align = Qt::AlignHCenter, qreal fill = 0.8, qreal floorPx = -1)
{
    if (text.isEmpty() || r.width() <= 1 || r.height() <= 1) return;
    const qreal start = qMax<qreal>(1, r.height() * fill);
    const qreal floor = qMin(start, floorPx > 0 ? floorPx : start * 0.6);
    font.setPixelSize(qMax(1, qRound(start)));
    // No more characters than could stand in r at the floor, at a fifth of an em each, so that a
    // name of thousands is measured no longer than it could ever show.
    QString shown = text;
    const qsizetype most = qsizetype(r.width() / (floor * kCondense * 0.2)) + 2;
    if (shown.size() > most) {
        qsizetype cut = most;
        if (shown.at(cut - 1).isHighSurrogate()) --cut;
        shown.truncate(cut);
    }
    QFontMetricsF fm(font);
    qreal w = fm.horizontalAdvance(shown);
    qreal sx = w > r.width() ? r.width() / w : 1.0;
    if (sx < kCondense) {
        font.setPixelSize(qMax(1, qRound(qMax(floor, start * sx / kCondense))));
        fm = QFontMetricsF(font);
        w = fm.horizontalAdvance(shown);
        if (w * kCondense > r.width() + 0.5) {
            shown = fm.elidedText(shown, Qt::ElideRight, r.width() / kCondense);
            w = fm.horizontalAdvance(shown);
        }
        sx = w > r.width() ? r.width() / w : 1.0;
    }
    if (shown.isEmpty()) return;
    const qreal width = w * sx;
    qreal x = r.left();
    if (align & Qt::AlignHCenter) x = r.center().x() - width / 2;
    else if (align & Qt::AlignRight) x = r.right() - width;
    const qreal y = r.center().y() + (fm.ascent() - fm.descent()) / 2;
    // Drawn from its picture at a whole device pixel, so that it is as sharp as drawn in place.
    const QTransform &t = p.deviceTransform();
    const qreal ratio = qMax<qreal>(1, std::sqrt(qAbs(t.determinant())));
    const TextPicture &pic = textPicture(shown, font, sx, colour, ratio);
    QPointF at = QPointF(x, y) - pic.origin;
    const QPointF device = t.map(at);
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

} // namespace

QString fareText(const QString &fare)
{
    // Fares as boards print them, with a thousands comma ("1,320"); texts (information cells,
    // numbers with leading zeros) stay as the cell shows them.
    bool ok = false;
    const qint64 v = fare.toLongLong(&ok);
    if (!ok || fare.startsWith(QLatin1Char('0')) || fare.startsWith(QLatin1Char('+'))) return fare;
    QString digits = QString::number(v < 0 ? -v : v);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

// One unit of the screen's width, 1 at a screen 640 wide: the bars and texts are sized by width,
// and at 16:9 that is the same as by height.
qreal unitOf(const QRectF &s) { return s.width() / 640; }

// Which parts a pass draws: the chrome (what stays while the stop, page and language change:
// backgrounds, bars, captions, the frames' boxes), the content over it, or both.
struct Layers {
    bool chrome = true;
    bool content = true;
};

void paintFareTable(QPainter &p, const QRectF &s, const View &v, const Theme &t, Layers layers)
{
    const FareTableRects rects = fareTableRects(s);
    const Words &ja = wordsFor(QStringLiteral("ja"));
    const Words &en = wordsFor(QStringLiteral("en"));
    const QFont font = boardFont(QStringLiteral("ja"));
    const qreal u = unitOf(s);
    const QRectF &h = rects.header;
    const qreal pad = 14 * u;
    // The caption in Japanese, small English beneath, then the stop's name (Japanese always: the
    // table turns pages, not languages).
    const QRectF caption(h.left() + pad, h.top() + h.height() * 0.1, s.width() * 0.3, h.height() * 0.46);
    if (layers.chrome) {
        p.fillRect(h, t.headerBack);
        drawFitted(p, caption, ja.fareCaption, boardFont(QStringLiteral("ja"), false), t.headerText, Qt::AlignLeft, 0.8);
        drawFitted(p, QRectF(caption.left(), caption.bottom(), caption.width(), h.height() * 0.34), en.fareCaption,
                   boardFont(QStringLiteral("en"), false), t.headerText, Qt::AlignLeft, 0.72);
        // The frames' boxes: the number's band across the top, the fare's white below, square
        // where they meet (no clipping: a clip path per frame is slower than the frames themselves).
        for (int i = 0; i < int(v.frames.size()); ++i) {
            const QRectF cell = v.grid.frameRect(i);
            const qreal gap = qMax<qreal>(1, cell.height() * 0.055);
            const QRectF f = cell.adjusted(gap, gap, -gap, -gap);
            const qreal radius = f.height() * 0.09;
            const QRectF band(f.left(), f.top(), f.width(), f.height() * 0.38);
            roundedBox(p, f, radius, t.numberBack);
            const QRectF lower(f.left(), band.bottom(), f.width(), f.bottom() - band.bottom());
            roundedBox(p, lower, radius, t.frameBack);
            p.fillRect(QRectF(lower.left(), lower.top(), lower.width(), qMin(radius, lower.height() / 2)), t.frameBack);
            p.setPen(QPen(t.frameBorder, qMax<qreal>(1, u)));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(f, radius, radius);
        }
    }
    if (!layers.content) return;
    QRectF name(caption.right() + pad, h.top(), h.right() - pad - caption.right() - pad, h.height());
    if (v.nightFare) {
        const qreal bh = h.height() * 0.46;
        const qreal bw = textWidth(ja.nightFare, font, bh, 0.62) + bh * 0.8;
        const QRectF badge(h.right() - pad - bw, h.center().y() - bh / 2, bw, bh);
        roundedBox(p, badge, bh * 0.2, t.nightBack);
        drawFitted(p, badge, ja.nightFare, font, t.nightText, Qt::AlignHCenter, 0.62);
        name.setRight(badge.left() - pad);
    }
    drawFitted(p, name, v.currentStop, font, t.headerText, Qt::AlignLeft, 0.6);

    QFont digits = boardFont(QStringLiteral("ja"));
    for (int i = 0; i < int(v.frames.size()); ++i) {
        const QRectF cell = v.grid.frameRect(i);
        const qreal gap = qMax<qreal>(1, cell.height() * 0.055);
        const QRectF f = cell.adjusted(gap, gap, -gap, -gap);
        const QRectF band(f.left(), f.top(), f.width(), f.height() * 0.38);
        drawFitted(p, band.adjusted(f.width() * 0.08, 0, -f.width() * 0.08, 0), QString::number(v.frames[std::size_t(i)].ticket),
                   digits, t.numberText, Qt::AlignHCenter, 0.78);
        const QRectF fare(f.left() + f.width() * 0.07, band.bottom(), f.width() * 0.86, f.bottom() - band.bottom());
        drawFitted(p, fare, fareText(v.frames[std::size_t(i)].fare), digits, t.fareText, Qt::AlignHCenter, 0.74);
    }

    if (v.grid.pages > 1) {
        const QRectF fo = rects.footer;
        const qreal r = fo.height() * 0.2;
        const qreal step = r * 3.2;
        const qreal x0 = fo.center().x() - step * (v.grid.pages - 1) / 2;
        for (int i = 0; i < v.grid.pages; ++i) {
            const QPointF c(x0 + i * step, fo.center().y());
            p.setPen(QPen(t.subText, qMax<qreal>(1, u * 1.2)));
            p.setBrush(i == v.page ? t.text : Qt::transparent);
            p.drawEllipse(c, r, r);
        }
        drawFitted(p, QRectF(fo.right() - pad - 80 * u, fo.top(), 80 * u, fo.height()),
                   QStringLiteral("%1/%2").arg(v.page + 1).arg(v.grid.pages), digits, t.subText, Qt::AlignRight, 0.7);
    }
}

// The top bar of the guidance: the route's number, its destination, the clock.
void paintRouteBar(QPainter &p, const QRectF &s, const View &v, const Theme &t, const QString &language,
                   Layers layers = {})
{
    RouteBarRects r = routeBarRects(s, !v.route.isEmpty(), !v.delay.isEmpty());
    if (layers.chrome) p.fillRect(r.bar, t.headerBack);
    if (!layers.content) return;
    const QFont font = boardFont(language);
    if (!v.route.isEmpty()) {
        // As wide as the number needs; the destination gives way.
        const qreal bh = r.route.height();
        const qreal bw = qMin(qMax(bh * 1.25, textWidth(v.route, font, bh, 0.72) + bh * 0.5), s.width() * 0.3);
        const qreal grow = bw - r.route.width();
        r.route.setWidth(bw);
        r.destination.setLeft(r.destination.left() + grow);
        roundedBox(p, r.route, bh * 0.16, t.accent);
        drawFitted(p, r.route, v.route, font, t.accentText, Qt::AlignHCenter, 0.72);
    }
    if (!v.clock.isEmpty())
        drawFitted(p, r.clock, v.clock, boardFont(QStringLiteral("ja")), t.headerText, Qt::AlignRight, 0.5);
    if (!v.delay.isEmpty()) {
        roundedBox(p, r.delay, r.delay.height() * 0.2, t.nightText);
        drawFitted(p, r.delay.adjusted(r.delay.height() * 0.2, 0, -r.delay.height() * 0.2, 0), v.delay, font, t.nightBack,
                   Qt::AlignHCenter, 0.7);
    }
    // Never smaller than a ninth of the screen's height; an ellipsis past that.
    drawFitted(p, r.destination, destinationText(v, language), font, t.headerText, Qt::AlignLeft, 0.6, s.height() * 0.115);
}

void paintGuidance(QPainter &p, const QRectF &s, const View &v, const Theme &t, Layers layers)
{
    paintRouteBar(p, s, v, t, v.language, layers);
    if (!layers.content) return;
    const Words &w = wordsFor(v.language);
    const QFont font = boardFont(v.language);
    const qreal u = unitOf(s);
    const qreal pad = 18 * u;
    const qreal H = s.height();

    const QString label = v.atLastStop ? w.last : w.next;
    const qreal lh = H * 0.12;
    const qreal lw = qMin(textWidth(label, font, lh, 0.68) + lh * 0.9, s.width() * 0.45);
    const QRectF pill(s.left() + pad, s.top() + H * 0.26, lw, lh);
    roundedBox(p, pill, lh * 0.22, t.accent);
    drawFitted(p, pill.adjusted(lh * 0.3, 0, -lh * 0.3, 0), label, font, t.accentText, Qt::AlignHCenter, 0.68);
    if (!v.nextReading.isEmpty())
        drawFitted(p, QRectF(pill.right() + pad, pill.top(), s.right() - pad - pill.right() - pad, lh), v.nextReading,
                   boardFont(v.language, false), t.subText, Qt::AlignLeft, 0.7);
    const QRectF name(s.left() + pad, s.top() + H * 0.39, s.width() - 2 * pad, H * 0.3);
    drawFitted(p, name, v.nextStop, font, t.text, Qt::AlignLeft, 0.86);

    // The stops after the next on a line towards the destination, each a label of its own.
    const qreal ly = s.top() + H * 0.76;
    const qreal left = s.left() + pad;
    const qreal right = s.right() - pad;
    if (!v.after.isEmpty()) {
        const qreal lw2 = qMax<qreal>(2, H * 0.018);
        p.setPen(QPen(t.line, lw2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(left, ly), QPointF(right - H * 0.03, ly));
        QPainterPath arrow;
        arrow.moveTo(right, ly);
        arrow.lineTo(right - H * 0.05, ly - H * 0.03);
        arrow.lineTo(right - H * 0.05, ly + H * 0.03);
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(t.line);
        p.drawPath(arrow);
        for (int i = 0; i < v.after.size(); ++i) {
            const QRectF box = afterLabelRect(s, i);
            p.setPen(QPen(t.line, lw2));
            p.setBrush(t.lineMark);
            p.drawEllipse(QPointF(box.center().x(), ly), H * 0.022, H * 0.022);
            roundedBox(p, box, box.height() * 0.18, t.frameBack, t.line, qMax<qreal>(1, H * 0.006));
            drawFitted(p, box.adjusted(box.height() * 0.25, 0, -box.height() * 0.25, 0), v.after[i], font, t.text,
                       Qt::AlignHCenter, 0.66);
        }
    } else {
        drawFitted(p, QRectF(left, ly - H * 0.02, right - left, H * 0.12), w.thanks, boardFont(v.language, false), t.subText,
                   Qt::AlignHCenter, 0.75);
    }
}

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
        const qreal bw = qMin(qMax(bh * 1.4, textWidth(v.route, font, bh, 0.7) + bh * 0.5), l.width() * 0.9);
        const QRectF box(l.center().x() - bw / 2, rects.grid.center().y() - bh / 2, bw, bh);
        roundedBox(p, box, bh * 0.12, t.accent);
        drawFitted(p, box.adjusted(bh * 0.1, 0, -bh * 0.1, 0), v.route, font, t.accentText, Qt::AlignHCenter, 0.7);
    }
    const QRectF &r = sc.right;
    View bar = v;
    bar.destination.clear();
    bar.loopVia.clear();
    paintRouteBar(p, r, bar, t, QStringLiteral("ja"));
    const qreal pad = H * 0.05;
    drawFitted(p, QRectF(r.left() + pad, r.top() + H * 0.3, r.width() - 2 * pad, H * 0.3),
               destinationText(v, QStringLiteral("ja")), font, t.text, Qt::AlignHCenter, 0.8);
    drawFitted(p, QRectF(r.left() + pad, r.top() + H * 0.7, r.width() - 2 * pad, H * 0.12), ja.thanks,
               boardFont(QStringLiteral("ja"), false), t.subText, Qt::AlignHCenter, 0.75);
}

// The theme as the backlight shows it: each colour brighter by the percent, as far as it can be.
Theme lit(const Theme &t, int percent)
{
    if (percent <= 100) return t;
    Theme b = t;
    for (QColor *c : {&b.housing, &b.background, &b.text, &b.subText, &b.headerBack, &b.headerText, &b.frameBack,
                      &b.frameBorder, &b.numberBack, &b.numberText, &b.fareText, &b.accent, &b.accentText, &b.line,
                      &b.lineMark, &b.nightBack, &b.nightText})
        *c = c->lighter(percent);
    b.housing = t.housing; // the housing is not lit
    return b;
}

} // namespace

QFont boardFont(const QString &language, bool bold)
{
    QFont f;
    f.setFamilies({familyFor(language), installedFamily(kFontGothic)});
    f.setWeight(bold ? QFont::Bold : QFont::Medium);
    f.setHintingPreference(QFont::PreferNoHinting); // the same shapes at every size
    // Japanese, Chinese, Korean and Latin need no shaping: the face's own advances, without
    // HarfBuzz's plan for this large face (a fifth of the first measurement's instructions).
    f.setStyleStrategy(QFont::PreferNoShaping);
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

void paintBoard(QPainter &p, const QSizeF &size, const View &v, const Theme &theme, Layer layer)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Theme t = lit(theme, v.brightness);
    const Screens sc = screensFor(size);
    // Only the stops' screens are drawn in layers; the others are drawn whole with the chrome.
    const bool stops = v.mode == Mode::Stops;
    const Layers layers{layer != Layer::Content, layer != Layer::Chrome};
    const bool whole = stops ? layers.chrome : layer != Layer::Content;
    if (whole || layers.chrome) {
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
        p.fillRect(sc.housing, t.housing);
        const bool blank = v.mode == Mode::Cleared;
        for (const QRectF &s : {sc.left, sc.right}) p.fillRect(s, blank ? QColor(Qt::black) : t.background);
    }
    if (stops) {
        p.save();
        p.setClipRect(sc.left);
        paintFareTable(p, sc.left, v, t, layers);
        p.setClipRect(sc.right);
        paintGuidance(p, sc.right, v, t, layers);
        p.restore();
    } else if (whole) {
        if (v.mode == Mode::LampTest) {
            paintStart(p, sc, v, t);
        } else if (v.mode == Mode::Idle) {
            View idle = v;
            idle.language = QStringLiteral("ja");
            p.fillRect(fareTableRects(sc.left).header, t.headerBack);
            paintRouteBar(p, sc.right, idle, t, idle.language);
        }
    }
    p.restore();
}

QString chromeKey(const QSizeF &size, const View &v, const Theme &theme)
{
    const Theme t = lit(theme, v.brightness);
    QString key = QStringLiteral("%1x%2 %3 %4 %5 %6x%7")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(int(v.mode))
                      .arg(v.brightness)
                      .arg(v.frames.size())
                      .arg(v.grid.rows)
                      .arg(v.grid.cols);
    if (v.mode != Mode::Stops) key += QLatin1Char(' ') + v.route + QLatin1Char(' ') + v.destination + v.loopVia + v.clock;
    for (const QColor &c : {t.housing, t.background, t.headerBack, t.headerText, t.frameBack, t.frameBorder, t.numberBack})
        key += QLatin1Char(' ') + QString::number(c.rgba(), 16);
    return key;
}

QRegion changedRegion(const QSizeF &size, const View &a, const View &b)
{
    const Screens sc = screensFor(size);
    const QRect all = sc.housing.toAlignedRect();
    if (a.mode != b.mode || a.brightness != b.brightness || a.mode != Mode::Stops) return all;
    QRegion r;
    if (a.page != b.page || a.currentStop != b.currentStop || a.nightFare != b.nightFare || a.grid.rows != b.grid.rows ||
        a.grid.cols != b.grid.cols || a.grid.pages != b.grid.pages || a.frames.size() != b.frames.size())
        r += sc.left.toAlignedRect();
    else
        for (std::size_t i = 0; i < a.frames.size(); ++i)
            if (a.frames[i].ticket != b.frames[i].ticket || a.frames[i].fare != b.frames[i].fare)
                r += b.grid.frameRect(int(i)).toAlignedRect();
    const RouteBarRects bar = routeBarRects(sc.right, !b.route.isEmpty(), !b.delay.isEmpty());
    if (a.language != b.language || a.route != b.route || a.destination != b.destination || a.loopVia != b.loopVia ||
        a.delay != b.delay)
        r += bar.bar.toAlignedRect();
    else if (a.clock != b.clock)
        r += bar.clock.toAlignedRect().adjusted(-2, 0, 2, 0);
    if (a.language != b.language || a.nextStop != b.nextStop || a.nextReading != b.nextReading || a.after != b.after ||
        a.atLastStop != b.atLastStop)
        r += QRectF(sc.right.left(), bar.bar.bottom(), sc.right.width(), sc.right.bottom() - bar.bar.bottom()).toAlignedRect();
    return r & all;
}

} // namespace kz::lcd
