#include "preview/ticketpainter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace kz::preview {

namespace {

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
    return font;
}

void paintText(QPainter &p, const LaidText &t)
{
    const QRect box = rect(t.box);
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    if (!t.fit) {
        p.setPen(rgb(t.colour));
        p.setFont(fontOf(t, t.size));
        p.drawText(box, int(alignment(t.align) | Qt::AlignVCenter) | Qt::TextSingleLine, t.text);
    } else if (!t.text.isEmpty()) {
        // The figures' outlines scaled to fill the box's height (narrowed, never widened, to its width).
        QPainterPath path;
        path.addText(0, 0, fontOf(t, 100), t.text);
        const QRectF ink = path.boundingRect();
        if (ink.width() > 0 && ink.height() > 0) {
            const double sy = box.height() / ink.height();
            const double sx = std::min(sy, box.width() / ink.width());
            const double w = ink.width() * sx;
            const double x = t.align == Align::Left    ? box.left()
                             : t.align == Align::Right ? box.left() + box.width() - w
                                                       : box.left() + (box.width() - w) / 2.0;
            QTransform m;
            m.translate(x, box.top());
            m.scale(sx, sy);
            m.translate(-ink.left(), -ink.top());
            p.setRenderHint(QPainter::Antialiasing, true);
            p.fillPath(m.map(path), rgb(t.colour));
        }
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

void drawTicket(QPainter &painter, const TicketPlugin &plugin, const TicketRequest &request)
{
    paintTicket(painter, layoutTicket(plugin, request));
}

} // namespace kz::preview
