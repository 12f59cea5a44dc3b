#include "preview/ticketpainter.h"

#include <QFont>
#include <QPainter>
#include <QFontMetricsF>
#include <QHash>
#include <QPainterPath>

#include <algorithm>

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
    p.drawText(QRectF(firstX, box.top(), width + box.width(), box.height()), int(Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine,
               shown);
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
        if (codePoints(t.text) * t.size <= 4 * box.width())
            p.drawText(box, int(alignment(t.align) | Qt::AlignVCenter) | Qt::TextSingleLine, t.text);
        else
            paintLongText(p, t, box, font);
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
