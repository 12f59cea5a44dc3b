#include "preview/ticketpainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kz::preview {

namespace {

// Characters this many pixels tall and more are drawn without smoothing their edges: smoothing them
// would cost ten times the drawing and show nothing.
constexpr int kSmoothBelow = 256;

QColor rgb(quint32 c) { return QColor::fromRgb(QRgb(0xFF000000u | c)); }
QRect rect(const Rect &r) { return QRect(r.x, r.y, r.w, r.h); }

Qt::Alignment alignment(Align a)
{
    switch (a) {
    case Align::Left: return Qt::AlignLeft;
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

QFont fontOf(const LaidText &t, int pixelSize)
{
    // The family goes through the program's substitutions ("ＭＳ ゴシック" is the IPA Gothic).
    QFont font(t.font);
    font.setPixelSize(qMax(1, pixelSize));
    font.setBold(t.bold);
    if (pixelSize >= kSmoothBelow) font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// A character's outline at kGlyphPixels and its advance. Kept per font, weight and character, so
// that a long number costs the placing of its characters, not one outline of its whole text.
constexpr int kGlyphPixels = 100;
struct Glyph {
    QPainterPath path;
    qreal advance = 0;
};

const Glyph &glyph(const LaidText &t, char32_t c)
{
    thread_local QHash<QString, Glyph> cache;
    const QString character = QString::fromUcs4(&c, 1);
    const QString key = t.font + (t.bold ? u'\1' : u'\0') + character;
    auto it = cache.constFind(key);
    if (it != cache.cend()) return *it;
    if (cache.size() >= 4096) cache.clear();
    const QFont font = fontOf(t, kGlyphPixels);
    Glyph g;
    g.path.addText(0, 0, font, character);
    g.advance = QFontMetricsF(font).horizontalAdvance(character);
    return *cache.insert(key, std::move(g));
}

double alignedLeft(Align a, double boxLeft, double boxWidth, double width)
{
    return a == Align::Left ? boxLeft : a == Align::Right ? boxLeft + boxWidth - width : boxLeft + (boxWidth - width) / 2.0;
}

// Characters from this size up to kSmoothBelow: Qt's own glyph cache stops below it, so that Qt
// would fill each one's outline, smoothed, at every draw, and a box one pixel tall would save
// nothing of that. They are drawn once into a picture of their own, kept, and copied where they go,
// only the part the box shows.
constexpr int kOwnGlyphsFrom = 64;
// Their pictures, in all, take at most this many bytes (a whole 255-pixel character some 260 KB).
constexpr qint64 kOwnGlyphBytes = 32 * 1024 * 1024;

struct GlyphKey {
    QString font; // family, style, weight and size of the font that holds the character
    quint32 glyph;
    quint32 colour;
    int quarters;  // the pen's place within its pixel, in quarters: 4 * x + y
    int bandTop;   // the rows drawn, counted from the top of the character's picture
    int bandHeight;
    bool operator==(const GlyphKey &) const = default;
};
size_t qHash(const GlyphKey &k, size_t seed = 0)
{
    return qHashMulti(seed, k.font, k.glyph, k.colour, k.quarters, k.bandTop, k.bandHeight);
}

// The rows `band` of a character's picture: the whole character, or only the rows a box shows, so
// that a box one pixel tall draws and keeps one row of each character.
const QImage &glyphPicture(const QRawFont &font, const QString &fontKey, quint32 glyph, quint32 colour, const QRect &area,
                           int quarters, int bandTop, int bandHeight)
{
    thread_local QHash<GlyphKey, QImage> cache;
    thread_local qint64 bytes = 0;
    const GlyphKey key{fontKey, glyph, colour, quarters, bandTop, bandHeight};
    auto it = cache.constFind(key);
    if (it != cache.cend()) return *it;
    if (bytes > kOwnGlyphBytes) {
        cache.clear();
        bytes = 0;
    }
    QImage image(area.width(), bandHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, 0)});
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(rgb(colour));
    painter.drawGlyphRun(QPointF(-area.left() + (quarters / 4) / 4.0, -area.top() - bandTop + (quarters % 4) / 4.0), run);
    painter.end();
    bytes += image.sizeInBytes();
    return *cache.insert(key, std::move(image));
}

// Draws text as drawText(box, alignment | AlignVCenter | TextSingleLine) would, from the kept
// pictures of its characters, leaving out every character and every row the box does not reach.
void paintOwnGlyphs(QPainter &p, const QString &text, const QFont &font, Align align, const QRectF &area, const QRect &box,
                    quint32 colour)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    line.setLeadingIncluded(false);
    line.setNumColumns(int(text.size()));
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const QPointF origin(alignedLeft(align, area.left(), area.width(), line.naturalTextWidth()),
                         area.top() + (area.height() - line.height()) / 2.0);
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QString fontKey = QStringLiteral("%1\x1f%2\x1f%3\x1f%4")
                                    .arg(raw.familyName(), raw.styleName())
                                    .arg(int(raw.weight()))
                                    .arg(raw.pixelSize());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Nothing of a character reaches further than twice its size from its pen position.
        const qreal reach = raw.pixelSize() * 2 + 2;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            const QPointF pen = origin + positions[i];
            if (pen.x() + reach < box.left() || pen.x() - reach > box.right() + 1 || pen.y() + reach < box.top() ||
                pen.y() - reach > box.bottom() + 1)
                continue;
            const QRectF ink = raw.boundingRect(glyphs[i]);
            if (ink.isEmpty()) continue;
            // A pixel of room on every side for the smoothing, and one more for the pen's place
            // within its pixel (to a quarter of a pixel, as Qt places characters).
            const QRect glyphArea = ink.toAlignedRect().adjusted(-1, -1, 2, 2);
            const double qx = std::round(pen.x() * 4), qy = std::round(pen.y() * 4);
            const int px = int(std::floor(qx / 4)), py = int(std::floor(qy / 4));
            const int quarters = 4 * int(qx - 4.0 * px) + int(qy - 4.0 * py);
            const QPoint at = QPoint(px, py) + glyphArea.topLeft();
            const QRect shown = QRect(at, glyphArea.size()) & box;
            if (shown.isEmpty()) continue;
            const int bandTop = shown.top() - at.y();
            const QImage &picture = glyphPicture(raw, fontKey, glyphs[i], colour, glyphArea, quarters, bandTop, shown.height());
            p.drawImage(shown.topLeft(), picture, QRect(shown.left() - at.x(), 0, shown.width(), shown.height()));
        }
    }
}

bool ownGlyphs(const QPainter &p, int size)
{
    // Pictures are copied pixel for pixel: only where the painter does no more than move them.
    return size >= kOwnGlyphsFrom && size < kSmoothBelow && p.transform().type() <= QTransform::TxTranslate;
}

// The large number: the figures' outlines scaled to fill the box's height, narrowed (never widened)
// to its width, but to no less than a quarter of their width; what is still wider is cut off at
// the box's edges, and only the characters inside the box are drawn.
void paintNumber(QPainter &p, const LaidText &t, const QRect &box)
{
    const QList<uint> characters = t.text.toUcs4();
    QList<qreal> at;
    at.reserve(characters.size());
    qreal x = 0;
    QRectF ink;
    for (uint c : characters) {
        const Glyph &g = glyph(t, c);
        at << x;
        if (!g.path.isEmpty()) ink |= g.path.boundingRect().translated(x, 0);
        x += g.advance;
    }
    if (ink.width() <= 0 || ink.height() <= 0) return;
    const double sy = box.height() / ink.height();
    const double sx = std::clamp(box.width() / ink.width(), sy / 4.0, sy);
    const double left = alignedLeft(t.align, box.left(), box.width(), ink.width() * sx);
    p.setRenderHint(QPainter::Antialiasing, box.height() < kSmoothBelow);
    const QColor colour = rgb(t.colour);
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const Glyph &g = glyph(t, characters[i]);
        if (g.path.isEmpty()) continue;
        const QRectF bounds = g.path.boundingRect();
        const double gx = left + (at[i] - ink.left()) * sx;
        if (gx + bounds.right() * sx < box.left() || gx + bounds.left() * sx > box.left() + box.width()) continue;
        QTransform m;
        m.translate(gx, box.top());
        m.scale(sx, sy);
        m.translate(0, -ink.top());
        p.fillPath(m.map(g.path), colour);
    }
}

// A text wider than its box: only the characters that reach into the box, placed where the whole
// text would put them, so that a huge text costs what the box shows.
void paintLongText(QPainter &p, const LaidText &t, const QRect &box, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const QList<uint> characters = t.text.toUcs4();
    QList<qreal> advances;
    advances.reserve(characters.size());
    qreal width = 0;
    for (uint c : characters) {
        const char32_t ch = c;
        advances << (QChar::requiresSurrogates(c) ? metrics.horizontalAdvance(QString::fromUcs4(&ch, 1))
                                                  : metrics.horizontalAdvance(QChar(char16_t(c))));
        width += advances.last();
    }
    const double left = alignedLeft(t.align, box.left(), box.width(), width);
    qsizetype first = -1, last = -1;
    qreal x = left, firstX = left;
    // A character's ink may reach a little past its advance (italics, wide glyphs).
    const double margin = font.pixelSize() / 4.0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        if (x + advances[i] + margin >= box.left() && x - margin <= box.left() + box.width()) {
            if (first < 0) {
                first = i;
                firstX = x;
            }
            last = i;
        }
        x += advances[i];
    }
    if (first < 0) return;
    const QString shown = QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData() + first), last - first + 1);
    const QRectF area(firstX, box.top(), width + box.width(), box.height());
    if (ownGlyphs(p, font.pixelSize()))
        paintOwnGlyphs(p, shown, font, Align::Left, area, box, t.colour);
    else
        p.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
}

void paintText(QPainter &p, const LaidText &t)
{
    const QRect box = rect(t.box);
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    if (t.fit) {
        if (!t.text.isEmpty()) paintNumber(p, t, box);
    } else {
        p.setPen(rgb(t.colour));
        const QFont font = fontOf(t, t.size);
        p.setFont(font);
        // Most texts fit their box and are drawn whole; a text of far more than its box holds is
        // drawn by the part that shows.
        if (codePoints(t.text) * t.size > 4 * box.width())
            paintLongText(p, t, box, font);
        else if (ownGlyphs(p, t.size))
            paintOwnGlyphs(p, t.text, font, t.align, QRectF(box), box, t.colour);
        else
            p.drawText(box, int(alignment(t.align) | Qt::AlignVCenter) | Qt::TextSingleLine, t.text);
    }
    p.restore();
}

} // namespace

void paintTicket(QPainter &p, const TicketLayout &layout)
{
    p.save();
    const QRect ticket(QPoint(0, 0), layout.size);
    p.setClipRect(ticket, Qt::IntersectClip);
    p.fillRect(ticket, rgb(layout.background));
    for (const LaidItem &item : layout.items) {
        if (const auto *t = std::get_if<LaidText>(&item)) {
            paintText(p, *t);
        } else if (const auto *l = std::get_if<LineElement>(&item)) {
            p.save();
            p.setPen(QPen(rgb(l->colour), l->width, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(l->x1, l->y1, l->x2, l->y2);
            p.restore();
        } else if (const auto *b = std::get_if<BoxElement>(&item)) {
            const QRect r = rect(b->box);
            if (b->fill) p.fillRect(r, rgb(*b->fill));
            if (b->width > 0) {
                // The outline inside the box, so that the box covers exactly its pixels.
                const int w = b->width;
                const QColor c = rgb(b->colour);
                p.fillRect(QRect(r.left(), r.top(), r.width(), qMin(w, r.height())), c);
                p.fillRect(QRect(r.left(), r.bottom() - qMin(w, r.height()) + 1, r.width(), qMin(w, r.height())), c);
                p.fillRect(QRect(r.left(), r.top(), qMin(w, r.width()), r.height()), c);
                p.fillRect(QRect(r.right() - qMin(w, r.width()) + 1, r.top(), qMin(w, r.width()), r.height()), c);
            }
        } else if (const auto *bars = std::get_if<LaidBars>(&item)) {
            p.save();
            p.setClipRect(rect(bars->box), Qt::IntersectClip);
            p.setRenderHint(QPainter::Antialiasing, false);
            for (const QRectF &m : bars->modules) p.fillRect(m, rgb(bars->colour));
            p.restore();
        }
    }
    p.restore();
}

QImage fitPicture(const QImage &ticket, const QSize &area, qreal dpr)
{
    if (ticket.isNull() || area.isEmpty()) return ticket;
    if (ticket.width() <= area.width() && ticket.height() <= area.height()) return ticket;
    dpr = std::max<qreal>(dpr, 1.0);
    const QSize fitted = ticket.size().scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    QImage shown = ticket.scaled((QSizeF(fitted) * dpr).toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    shown.setDevicePixelRatio(dpr);
    return shown;
}

void drawTicket(QPainter &painter, const TicketPlugin &plugin, const TicketRequest &request)
{
    paintTicket(painter, layoutTicket(plugin, request));
}

} // namespace kz::preview
