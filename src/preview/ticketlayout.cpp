#include "preview/ticketlayout.h"

#include "platform/dynlib.h"

#include <QLocale>

#include <zint.h>

#include <cmath>
#include <memory>

namespace kz::preview {

namespace {

// zint is opened with the first barcode drawn: most tickets have none, and a run without the
// preview never needs it.
#define KZ_ZINT_FUNCTIONS(X) X(ZBarcode_Create) X(ZBarcode_Delete) X(ZBarcode_Encode) X(ZBarcode_Buffer_Vector)
struct Zint {
    KZ_ZINT_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};

KZ_DYNLIB_ACCESSOR(Zint, zint, "libzint.so.2.11", KZ_ZINT_FUNCTIONS)

} // namespace

QDate parseTicketDate(const QString &text)
{
    for (const char *format : {"MM-dd-yyyy", "M-d-yyyy", "yyyy/MM/dd", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid()) return d;
    }
    return {};
}

QTime parseTicketTime(const QString &text)
{
    for (const char *format : {"HH:mm:ss", "H:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(text, QLatin1String(format));
        if (t.isValid()) return t;
    }
    return {};
}

QString expand(const Template &t, const TicketRequest &r, const QStringList &companies)
{
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    auto number = [](qint64 v, int digits) {
        const QString s = QString::number(qAbs(v)).rightJustified(digits, u'0');
        return v < 0 ? QStringLiteral("-") + s : s;
    };
    QString out;
    for (const TemplatePiece &p : t) {
        switch (p.kind) {
        case TemplatePiece::Literal: out += p.text; break;
        case TemplatePiece::Stop: out += r.stopName; break;
        case TemplatePiece::Date: {
            const QDate d = parseTicketDate(r.date);
            out += d.isValid() ? japanese.toString(d, p.text.isEmpty() ? QStringLiteral("yyyy/MM/dd") : p.text) : r.date;
            break;
        }
        case TemplatePiece::Time: {
            const QTime tm = parseTicketTime(r.time);
            out += tm.isValid() ? japanese.toString(tm, p.text.isEmpty() ? QStringLiteral("HH:mm") : p.text) : r.time;
            break;
        }
        case TemplatePiece::Route: out += number(r.route, p.digits); break;
        case TemplatePiece::Ticket: out += number(r.ticketNo, p.digits); break;
        case TemplatePiece::Record: out += number(r.recordNo, p.digits); break;
        case TemplatePiece::Company:
            if (!companies.isEmpty())
                out += companies[r.company >= 0 && r.company < companies.size() ? r.company : 0];
            break;
        }
    }
    return out;
}

namespace {

int zintSymbology(Symbology s)
{
    switch (s) {
    case Symbology::Code128: return BARCODE_CODE128;
    case Symbology::Code39: return BARCODE_CODE39;
    case Symbology::Nw7: return BARCODE_CODABAR;
    case Symbology::Itf: return BARCODE_C25INTER;
    case Symbology::Ean13:
    case Symbology::Ean8: return BARCODE_EANX;
    case Symbology::Qr: return BARCODE_QRCODE;
    case Symbology::DataMatrix: return BARCODE_DATAMATRIX;
    case Symbology::Pdf417: return BARCODE_PDF417;
    }
    return BARCODE_CODE128;
}

bool twoDimensional(Symbology s)
{
    return s == Symbology::Qr || s == Symbology::DataMatrix || s == Symbology::Pdf417;
}

} // namespace

LaidBars encodeBarcode(Symbology symbology, const QString &data, const Rect &box)
{
    LaidBars bars;
    bars.box = box;
    QByteArray bytes = data.toUtf8();
    // EAN takes its digits without the check digit; shorter numbers are filled with leading zeros.
    const int eanDigits = symbology == Symbology::Ean13 ? 12 : symbology == Symbology::Ean8 ? 7 : 0;
    if (eanDigits && !bytes.isEmpty() && bytes.size() < eanDigits) bytes = bytes.rightJustified(eanDigits, '0');
    if (bytes.isEmpty()) {
        bars.error = QStringLiteral("no data");
        return bars;
    }
    if (eanDigits && bytes.size() > eanDigits + 1) {
        bars.error = QStringLiteral("too many digits");
        return bars;
    }
    if (!zint().ok) {
        bars.error = QStringLiteral("the barcode library (zint) is not available");
        return bars;
    }
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(zint().ZBarcode_Create(), zint().ZBarcode_Delete);
    if (!sym) {
        bars.error = QStringLiteral("out of memory");
        return bars;
    }
    sym->symbology = zintSymbology(symbology);
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = 0;
    int rc = zint().ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
    if (rc < ZINT_ERROR) rc = zint().ZBarcode_Buffer_Vector(sym.get(), 0);
    if (rc >= ZINT_ERROR || !sym->vector || sym->width <= 0 || sym->vector->width <= 0 || sym->vector->height <= 0) {
        bars.error = QString::fromLatin1(sym->errtxt).trimmed();
        if (bars.error.isEmpty()) bars.error = QStringLiteral("cannot be encoded");
        return bars;
    }
    const zint_vector &v = *sym->vector;
    // Vector units per module: the narrowest bar is one module (the symbol's width in modules
    // would count the quiet zones of some types too).
    double unit = 0;
    for (const zint_vector_rect *r = v.rectangles; r; r = r->next)
        if (r->width > 0 && (unit == 0 || r->width < unit)) unit = r->width;
    if (unit <= 0) unit = double(v.width) / double(sym->width);
    const double across = v.width / unit, down = v.height / unit;
    double sx, sy;
    if (twoDimensional(symbology)) {
        const double fit = std::min(box.w / across, box.h / down);
        const double s = (fit >= 1 ? std::floor(fit) : fit) / unit;
        sx = sy = s;
    } else {
        const double fit = box.w / across;
        sx = (fit >= 1 ? std::floor(fit) : fit) / unit;
        sy = box.h / double(v.height);
    }
    // Centred on a whole pixel, so that whole-pixel modules stay sharp.
    const double left = box.x + std::floor((box.w - v.width * sx) / 2.0);
    const double top = box.y + std::floor((box.h - v.height * sy) / 2.0);
    for (const zint_vector_rect *r = v.rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7) continue; // white or coloured areas are not bars
        bars.modules << QRectF(left + r->x * sx, top + r->y * sy, r->width * sx, r->height * sy);
    }
    return bars;
}

TicketLayout layoutTicket(const TicketPlugin &plugin, const TicketRequest &request)
{
    TicketLayout out;
    out.size = QSize(plugin.info.PrevWidth, plugin.info.PrevHeight);
    out.background = plugin.background;
    out.items.reserve(plugin.elements.size());
    for (const Element &element : plugin.elements) {
        if (const auto *t = std::get_if<TextElement>(&element)) {
            out.items.emplace_back(LaidText{t->box, expand(t->text, request, plugin.companies), t->font, t->size, t->bold,
                                            t->align, t->colour, false});
        } else if (const auto *n = std::get_if<NumberElement>(&element)) {
            out.items.emplace_back(LaidText{n->box, expand(n->text, request, plugin.companies), n->font, n->box.h, n->bold,
                                            n->align, n->colour, true});
        } else if (const auto *l = std::get_if<LineElement>(&element)) {
            out.items.emplace_back(*l);
        } else if (const auto *b = std::get_if<BoxElement>(&element)) {
            out.items.emplace_back(*b);
        } else if (const auto *c = std::get_if<BarcodeElement>(&element)) {
            LaidBars bars = encodeBarcode(c->symbology, expand(c->data, request, plugin.companies), c->box);
            bars.colour = c->colour;
            out.items.emplace_back(std::move(bars));
        }
    }
    return out;
}

} // namespace kz::preview
