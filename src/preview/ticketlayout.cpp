/*
 * Turns a parsed plug-in and one ticket request into a list of items ready to be drawn, with texts
 * filled in and barcodes reduced to rectangles in ticket pixels. layoutTicket walks the elements
 * in order and has expand fill each template, which in turn parses and formats the request's date
 * and time. Barcode data then goes through encodeBarcode, which checks it by symbology before it
 * asks zint for a vector image and scales that into the element's box. Failures travel as an error
 * text inside the barcode's item, so one bad barcode leaves the rest of the ticket intact.
 */
#include "preview/ticketlayout.h"

#include "platform/dynlib.h"

#include <QLocale>

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kz::preview {

namespace {

// zint is opened with the first barcode drawn: most tickets have none, and a run without the
// preview never needs it.
#define KZ_ZINT_FUNCTIONS(X) X(ZBarcode_Create) X(ZBarcode_Delete) X(ZBarcode_Encode) X(ZBarcode_Buffer_Vector)
// Members and accessor are built from the same function list, so a zint function added there
// reaches both. Callers test ok before they call through any member.
struct Zint {
    KZ_ZINT_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};

KZ_DYNLIB_ACCESSOR(Zint, zint, "libzint.so.2.11", KZ_ZINT_FUNCTIONS)

} // namespace

// The patterns are tried in order and the first valid date wins. With dashes the month comes
// first, so "03-04-2024" is 4 March; with slashes the year comes first. Text that fits no pattern
// gives an invalid date, which expand takes as a sign to print the text unchanged.
QDate parseTicketDate(const QString &text)
{
    for (const char *format : {"MM-dd-yyyy", "M-d-yyyy", "yyyy/MM/dd", "yyyy/M/d"}) {
        const QDate d = QDate::fromString(text, QLatin1String(format));
        if (d.isValid()) return d;
    }
    return {};
}

// Works like parseTicketDate: first match wins, and an invalid time tells expand to fall back to
// the raw text. Seconds are optional only in the last pattern.
QTime parseTicketTime(const QString &text)
{
    for (const char *format : {"HH:mm:ss", "H:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(text, QLatin1String(format));
        if (t.isValid()) return t;
    }
    return {};
}

namespace {

// A date or time format read as the authors' page says: the documented letter runs are replaced,
// text in single quotes ('' is a quote) and everything else is printed as it is.
QString formatDateTime(const QString &format, const QDate *date, const QTime *time)
{
    // Fixed to Japanese so that day names and the AM/PM words do not change with the system's
    // locale.
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    // The format's pieces: a quoted text (quoted), or a run of one character.
    struct Piece {
        // Position and length in UTF-16 units within format; for a quoted piece they include the
        // quote marks.
        qsizetype at, length;
        bool quoted;
    };
    // The format is split completely before anything is printed, because an AP anywhere in it
    // changes what h means, even an h to its left, as in "h:mm AP".
    QList<Piece> pieces;
    bool twelveHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        if (c == u'\'') {
            qsizetype end = i + 1;
            while (end < format.size()) {
                // A doubled quote inside quoted text is skipped as a pair and does not end it, so
                // 'o''clock' stays one piece. The test end > i + 1 excludes a pair right at the
                // opening quote: there the second quote closes the piece, leaving just '' to be
                // printed as a single quote.
                if (format[end] == u'\'' && end + 1 < format.size() && format[end + 1] == u'\'' && end > i + 1) {
                    end += 2;
                    continue;
                }
                if (format[end++] == u'\'') break;
            }
            pieces << Piece{i, end - i, true};
            i = end;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        // Only a single A directly before a P counts as the marker, and it takes the P into its
        // run so that both letters are replaced together.
        if (c == u'A' && run == 1 && i + 1 < format.size() && format[i + 1] == u'P') {
            run = 2;
            twelveHour = true;
        }
        pieces << Piece{i, run, false};
        i += run;
    }
    QString out;
    for (const Piece &p : pieces) {
        const QString literal = format.mid(p.at, p.length);
        if (p.quoted) {
            // '' is a quote, inside quoted text too; an unclosed quote runs to the end.
            if (literal == QLatin1String("''")) {
                out += u'\'';
                continue;
            }
            // The length test keeps a lone quote at the end of the format from counting as its own
            // closing mark; it then prints nothing.
            const bool closed = p.length > 1 && literal.endsWith(u'\'');
            out += literal.mid(1, p.length - (closed ? 2 : 1)).replace(QLatin1String("''"), QLatin1String("'"));
            continue;
        }
        const QChar c = literal[0];
        const qsizetype run = p.length;
        // Starts as the run itself, so a letter or run length with no rule below is printed as
        // written: "yyy", or "HH" in a date format. For 5 March 2024, "yyyy年M月d日" gives
        // "2024年3月5日".
        QString piece = literal;
        if (date) {
            if (c == u'y' && run == 4) piece = QString::number(date->year()).rightJustified(4, u'0');
            else if (c == u'y' && run == 2) piece = two(qAbs(date->year()) % 100);
            else if (c == u'M' && run <= 2) piece = run == 1 ? QString::number(date->month()) : two(date->month());
            else if (c == u'd' && run <= 2) piece = run == 1 ? QString::number(date->day()) : two(date->day());
            else if (c == u'd' && run <= 4)
                piece = japanese.dayName(date->dayOfWeek(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        } else if (time) {
            // Midnight and noon both become 12 on the twelve-hour clock, and 13 becomes 1.
            const int hour12 = time->hour() % 12 == 0 ? 12 : time->hour() % 12;
            if (c == u'H' && run <= 2) piece = run == 1 ? QString::number(time->hour()) : two(time->hour());
            else if (c == u'h' && run <= 2) {
                // Without an AP in the format, h counts to 23 just like H, so 15:00 prints 15 and
                // not an ambiguous 3.
                const int h = twelveHour ? hour12 : time->hour();
                piece = run == 1 ? QString::number(h) : two(h);
            } else if (c == u'm' && run <= 2) piece = run == 1 ? QString::number(time->minute()) : two(time->minute());
            else if (c == u's' && run <= 2) piece = run == 1 ? QString::number(time->second()) : two(time->second());
            else if (literal == QLatin1String("AP")) piece = time->hour() < 12 ? japanese.amText() : japanese.pmText();
        }
        out += piece;
    }
    return out;
}

} // namespace

QString formatTicketDate(const QDate &date, const QString &format) { return formatDateTime(format, &date, nullptr); }
QString formatTicketTime(const QTime &time, const QString &format) { return formatDateTime(format, nullptr, &time); }

// Cuts by code point, never between the halves of a surrogate pair. A lone surrogate counts as one
// character, and a text shorter than n comes back whole.
QString firstCharacters(const QString &text, qsizetype n)
{
    qsizetype i = 0;
    for (qsizetype seen = 0; i < text.size() && seen < n; ++seen)
        i += text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    return text.left(i);
}

// Joins the template's pieces with the request's values. The result never exceeds
// kMaxTemplateChars code points; cut, if given, is set on every call and tells whether something
// was dropped. A caller for whom a shortened text is wrong, as for barcode data, has to look at
// it.
QString expand(const Template &t, const TicketRequest &r, const QStringList &companies, bool *cut)
{
    if (cut) *cut = false;
    // The sign stays outside the zero filling and is not counted in digits: -5 with three digits
    // gives "-005". With digits at 0 nothing is filled.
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
            // A date that cannot be read is printed as it came, so the ticket still shows what was
            // sent.
            out += d.isValid() ? formatTicketDate(d, p.text.isEmpty() ? QStringLiteral("yyyy/MM/dd") : p.text) : r.date;
            break;
        }
        case TemplatePiece::Time: {
            const QTime tm = parseTicketTime(r.time);
            out += tm.isValid() ? formatTicketTime(tm, p.text.isEmpty() ? QStringLiteral("HH:mm") : p.text) : r.time;
            break;
        }
        case TemplatePiece::Route: out += number(r.route, p.digits); break;
        case TemplatePiece::Ticket: out += number(r.ticketNo, p.digits); break;
        case TemplatePiece::Record: out += number(r.recordNo, p.digits); break;
        case TemplatePiece::Company:
            // An index outside the list selects the first company; a plug-in without companies
            // prints nothing here.
            if (!companies.isEmpty())
                out += companies[r.company >= 0 && r.company < companies.size() ? r.company : 0];
            break;
        }
        // Pieces are short but for the stop's name: stop as soon as the limit is passed.
        if (out.size() > kMaxTemplateChars && codePoints(out) > kMaxTemplateChars) {
            // A text never has more code points than UTF-16 units, so the cheap size test comes
            // first and the exact count is made only for long texts. Exactly kMaxTemplateChars
            // characters still pass uncut.
            if (cut) *cut = true;
            return firstCharacters(out, kMaxTemplateChars);
        }
    }
    return out;
}

namespace {

// Both EAN types share one zint code; the number of digits passed to the encoder tells them apart.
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

// Decides the scaling in encodeBarcode: these types need square modules, while the others may be
// stretched in height.
bool twoDimensional(Symbology s)
{
    return s == Symbology::Qr || s == Symbology::DataMatrix || s == Symbology::Pdf417;
}

} // namespace

// Limits in code points. For the EAN types the value excludes the check digit and is also the
// width to which encodeBarcode fills with zeros, so changing it would change which EAN is
// produced.
int maxBarcodeChars(Symbology s)
{
    switch (s) {
    case Symbology::Code128: return 48;
    case Symbology::Code39: return 43;
    case Symbology::Nw7: return 48;
    case Symbology::Itf: return 48;
    case Symbology::Ean13: return 12;
    case Symbology::Ean8: return 7;
    case Symbology::Qr:
    case Symbology::DataMatrix:
    case Symbology::Pdf417: return 128;
    }
    return 0;
}

// An empty result means that the data can be encoded. Allowed characters are checked before the
// length, so data wrong in both ways reports the characters. The two-dimensional types are limited
// in length only.
QString barcodeDataError(Symbology s, const QString &data)
{
    if (data.isEmpty()) return QStringLiteral("データが空です");
    const qsizetype length = codePoints(data);
    // Tests UTF-16 units one by one; the halves of a surrogate pair fail every ASCII rule used
    // below, so such characters are refused too.
    auto only = [&data](auto allowed) {
        for (QChar c : data)
            if (!allowed(c.unicode())) return false;
        return true;
    };
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    // Relies on symbologyNames keeping the order of the enumeration.
    const QString name = symbologyNames().at(int(s));
    switch (s) {
    case Symbology::Code128:
        if (!only([](char16_t c) { return c >= 0x20 && c <= 0x7E; }))
            return QStringLiteral("code128 に使えるのは ASCII の英数字、記号と空白だけです");
        break;
    case Symbology::Code39:
        if (!only([&](char16_t c) { return digit(c) || (c >= u'A' && c <= u'Z') || QStringView(u" -.$/+%").contains(QChar(c)); }))
            return QStringLiteral("code39 に使えるのは数字、英大文字 A〜Z、空白と - . $ / + % だけです");
        break;
    case Symbology::Nw7: {
        auto startStop = [](QChar c) { return c >= u'A' && c <= u'D'; };
        // Framing must be tested first: for a single character the range between the frame letters
        // would run backwards. "A123B" passes and so does "AB" with nothing between, but "a123b"
        // does not.
        const bool framed = data.size() >= 2 && startStop(data.front()) && startStop(data.back());
        if (!framed || !std::all_of(data.begin() + 1, data.end() - 1, [&](QChar c) {
                return digit(c.unicode()) || QStringView(u"-$:/.+").contains(c);
            }))
            return QStringLiteral("nw7 のデータは A〜D で始まって A〜D で終わり、その間に使えるのは数字と - $ : / . + だけです");
        break;
    }
    case Symbology::Itf:
        if (!only(digit)) return QStringLiteral("itf に使えるのは数字だけです");
        break;
    case Symbology::Ean13:
    case Symbology::Ean8:
        // Length is tested here as well so that the message can give the whole range. Fewer digits
        // are accepted because encodeBarcode fills them up.
        if (!only(digit) || length > maxBarcodeChars(s))
            return QStringLiteral("%1 は 1〜%2 桁の数字です（チェックデジットは付け加えます）").arg(name).arg(maxBarcodeChars(s));
        break;
    case Symbology::Qr:
    case Symbology::DataMatrix:
    case Symbology::Pdf417: break;
    }
    if (length > maxBarcodeChars(s)) return QStringLiteral("%1 のデータは %2 文字までです").arg(name).arg(maxBarcodeChars(s));
    return {};
}

// The result carries the box and then either modules or an error. Data is checked before zint is
// touched, so refused data does not load the library. The colour is left to the caller.
LaidBars encodeBarcode(Symbology symbology, const QString &data, const Rect &box)
{
    LaidBars bars;
    bars.box = box;
    bars.error = barcodeDataError(symbology, data);
    if (!bars.error.isEmpty()) return bars;
    QByteArray bytes = data.toUtf8();
    // EAN takes its digits without the check digit; shorter numbers are filled with leading zeros,
    // so that zint reads 7 digits as an EAN-8 and 12 as an EAN-13.
    if (symbology == Symbology::Ean13 || symbology == Symbology::Ean8)
        bytes = bytes.rightJustified(maxBarcodeChars(symbology), '0');
    if (!zint().ok) {
        bars.error = QStringLiteral("バーコードのライブラリ（zint）がありません");
        return bars;
    }
    // The deleter frees the symbol on every return below. The vector belongs to the symbol, so the
    // rectangles are copied into modules before it goes.
    const std::unique_ptr<zint_symbol, void (*)(zint_symbol *)> sym(zint().ZBarcode_Create(), zint().ZBarcode_Delete);
    if (!sym) {
        bars.error = QStringLiteral("メモリが足りません");
        return bars;
    }
    sym->symbology = zintSymbology(symbology);
    // Matches the UTF-8 bytes made above.
    sym->input_mode = UNICODE_MODE;
    // Leaves out the readable text under the bars; only rectangles are taken over from the vector.
    sym->show_hrt = 0;
    int rc = zint().ZBarcode_Encode(sym.get(), reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
    // Codes below ZINT_ERROR are warnings and the symbol is still usable, so the vector is built
    // for them too.
    if (rc < ZINT_ERROR) rc = zint().ZBarcode_Buffer_Vector(sym.get(), 0);
    // The sizes are checked along with the code because they serve as divisors in the scaling
    // below.
    if (rc >= ZINT_ERROR || !sym->vector || sym->width <= 0 || sym->vector->width <= 0 || sym->vector->height <= 0) {
        const QString why = QString::fromLatin1(sym->errtxt).trimmed();
        bars.error = QStringLiteral("%1 に符号化できません").arg(symbologyNames().at(int(symbology)));
        if (!why.isEmpty()) bars.error += QStringLiteral("（zint: %1）").arg(why);
        return bars;
    }
    const zint_vector &v = *sym->vector;
    // Vector units per module: the narrowest bar is one module (the symbol's width in modules
    // would count the quiet zones of some types too).
    double unit = 0;
    for (const zint_vector_rect *r = v.rectangles; r; r = r->next)
        if (r->width > 0 && (unit == 0 || r->width < unit)) unit = r->width;
    // Reached without a usable rectangle; unit must not stay 0, as the next lines divide by it.
    if (unit <= 0) unit = double(v.width) / double(sym->width);
    const double across = v.width / unit, down = v.height / unit;
    double sx, sy;
    if (twoDimensional(symbology)) {
        // One scale for both directions keeps modules square, and the tighter side decides. From
        // one pixel per module upwards it is rounded down to whole pixels; below that the fraction
        // stays, or the code would shrink to nothing. Example: 50 x 50 vector units at 2 per
        // module are 25 modules; a box of 100 x 80 gives fit 3.2, so 3 pixels each and a code 75
        // pixels wide, placed 12 from the left and 2 from the top.
        const double fit = std::min(box.w / across, box.h / down);
        const double s = (fit >= 1 ? std::floor(fit) : fit) / unit;
        sx = sy = s;
    } else {
        // Only the width is held to whole pixels; the height fills the box. 101 modules in a box
        // 250 wide get 2 pixels each, which leaves 48 to share between the sides.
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

// Each element gives one item in the same place, so the plug-in's drawing order is kept, and a
// failed barcode still has its item with the error. A new alternative in Element needs a branch
// here, or it would be dropped silently.
TicketLayout layoutTicket(const TicketPlugin &plugin, const TicketRequest &request)
{
    TicketLayout out;
    out.size = QSize(plugin.info.PrevWidth, plugin.info.PrevHeight);
    out.background = plugin.background;
    out.items.reserve(plugin.elements.size());
    for (const Element &element : plugin.elements) {
        if (const auto *t = std::get_if<TextElement>(&element)) {
            // A ticket's line never needs more; a longer stop name is cut here.
            out.items.emplace_back(LaidText{t->box, firstCharacters(expand(t->text, request, plugin.companies), kMaxTextChars),
                                            t->font, t->size, t->bold,
                                            t->align, t->colour, false});
        } else if (const auto *n = std::get_if<NumberElement>(&element)) {
            // The box's height goes in as the size, since a number element has none of its own.
            // The kMaxTextChars cut of ordinary texts does not apply; only the limit in expand
            // does.
            out.items.emplace_back(LaidText{n->box, expand(n->text, request, plugin.companies), n->font, n->box.h, n->bold,
                                            n->align, n->colour, true});
        } else if (const auto *l = std::get_if<LineElement>(&element)) {
            out.items.emplace_back(*l);
        } else if (const auto *b = std::get_if<BoxElement>(&element)) {
            out.items.emplace_back(*b);
        } else if (const auto *c = std::get_if<BarcodeElement>(&element)) {
            bool cut = false;
            const QString data = expand(c->data, request, plugin.companies, &cut);
            LaidBars bars = encodeBarcode(c->symbology, data, c->box);
            // Data cut at the limit would be a code of other data: it is left out.
            if (cut && bars.error.isEmpty()) {
                bars.modules.clear();
                bars.error = QStringLiteral("%1 のデータは %2 文字までです")
                                 .arg(symbologyNames().at(int(c->symbology)))
                                 .arg(maxBarcodeChars(c->symbology));
            }
            // Set after encoding because encodeBarcode is not given the colour; failed barcodes
            // get it too.
            bars.colour = c->colour;
            out.items.emplace_back(std::move(bars));
        }
    }
    return out;
}

} // namespace kz::preview
