/*
 * Parses a ticket plug-in, UTF-8 text made of bracketed sections, into a TicketPlugin, or gives
 * one PluginError with the line and field at fault. parsePlugin() has decodeLines() split the
 * bytes, then walks the lines once and gathers a section's keys in a Fields object. When the next
 * header or the end of the text closes the section, readTicket() or readElement() takes typed
 * values from that object, passing printed text through parseTemplate(). Fields keeps the first
 * fault and goes on with defaults, so the readers need no checks of their own, but the caller must
 * look at its error before using the result. Limits on counts, lengths and covered area bound what
 * an accepted plug-in can ask of the painter.
 */
#include "preview/ticketformat.h"

#include "platform/fonts.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kz::preview {

namespace {

// Plain checks for the few shapes the format knows, as their patterns read them (an end of the
// text, or a final line break before it): a regular expression engine was most of a plug-in's read.
QStringView beforeFinalBreak(QStringView s) { return s.endsWith(u'\n') ? s.chopped(1) : s; }
bool isLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHex(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// #RRGGBB
bool isHexColour(QStringView s)
{
    s = beforeFinalBreak(s);
    // The size is tested first because indexing an empty view is not allowed.
    return s.size() == 7 && s[0] == u'#' && std::all_of(s.begin() + 1, s.end(), isHex);
}

// A lower-case letter, then lower-case letters, digits and "-".
bool isKeyName(QStringView s)
{
    s = beforeFinalBreak(s);
    return !s.isEmpty() && isLower(s[0]) &&
           std::all_of(s.begin() + 1, s.end(), [](QChar c) { return isLower(c) || isDigit(c) || c == u'-'; });
}

} // namespace

const QStringList &symbologyNames()
{
    // readElement() casts a name's position to Symbology ("nw7" gives 2), so this order must stay
    // that of the enum.
    static const QStringList names{QStringLiteral("code128"), QStringLiteral("code39"), QStringLiteral("nw7"),
                                   QStringLiteral("itf"),     QStringLiteral("ean13"),  QStringLiteral("ean8"),
                                   QStringLiteral("qr"),      QStringLiteral("datamatrix"), QStringLiteral("pdf417")};
    return names;
}

qsizetype codePoints(const QString &text)
{
    qsizetype n = 0;
    // A low surrogate right after a high one is skipped, so a pair counts once and a lone
    // surrogate still counts. A letter followed by one character beyond U+FFFF is three UTF-16
    // units and gives 2.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!(text[i].isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate())) ++n;
    return n;
}

QString PluginError::text() const
{
    QString where;
    if (line > 0) where = QStringLiteral("%1 行目").arg(line);
    if (!field.isEmpty()) where += (where.isEmpty() ? QString() : QStringLiteral("、")) + QStringLiteral("項目 ") + field;
    return where.isEmpty() ? message : where + QStringLiteral(": ") + message;
}

// Cuts the text into literal pieces and placeholders in one pass. "No.{ticket:4}" gives the
// literal "No." and a Ticket piece with digits 4, while "{{stop}}" gives the plain text "{stop}".
// An empty text is valid and gives no pieces. The reason is written to why on failure alone.
std::optional<Template> parseTemplate(const QString &text, QString *why)
{
    auto fail = [why](const QString &reason) -> std::optional<Template> {
        if (why) *why = reason;
        return std::nullopt;
    };
    if (codePoints(text) > kMaxTemplateChars) return fail(QStringLiteral("%1 文字を超えています").arg(kMaxTemplateChars));
    static const QHash<QString, TemplatePiece::Kind> names{
        {QStringLiteral("stop"), TemplatePiece::Stop},     {QStringLiteral("date"), TemplatePiece::Date},
        {QStringLiteral("time"), TemplatePiece::Time},     {QStringLiteral("route"), TemplatePiece::Route},
        {QStringLiteral("ticket"), TemplatePiece::Ticket}, {QStringLiteral("record"), TemplatePiece::Record},
        {QStringLiteral("company"), TemplatePiece::Company}};
    Template out;
    QString literal;
    // Literal characters collect until a placeholder or the end of the text; emitting them at that
    // point keeps the pieces in printing order and leaves no empty ones.
    auto flush = [&] {
        if (literal.isEmpty()) return;
        out << TemplatePiece{TemplatePiece::Literal, literal, 0};
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The loop jumps over the brace that closes a placeholder, so one met here stands in
        // literal text and must be doubled.
        if (c == u'}') {
            if (i + 1 < text.size() && text[i + 1] == u'}') {
                literal += c;
                ++i;
                continue;
            }
            return fail(QStringLiteral("「{」のない「}」があります（文字としては「}}」と書きます）"));
        }
        if (c != u'{') {
            literal += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'{') {
            literal += c;
            ++i;
            continue;
        }
        // The first "}" closes the placeholder, so a format cannot contain one: in "{date:yyyy}}"
        // the second brace is left over and refused.
        const qsizetype close = text.indexOf(u'}', i + 1);
        if (close < 0) return fail(QStringLiteral("「}」で閉じていない「{」があります（文字としては「{{」と書きます）"));
        const QString inside = text.mid(i + 1, close - i - 1);
        const qsizetype colon = inside.indexOf(u':');
        const QString name = colon < 0 ? inside : inside.left(colon);
        const QString arg = colon < 0 ? QString() : inside.mid(colon + 1);
        const auto kind = names.constFind(name);
        if (kind == names.cend()) return fail(QStringLiteral("{%1} という差し込みはありません").arg(name));
        // Without a colon the piece keeps an empty text or digits 0, which tells the drawing code
        // that no format was given. "{date:}" and "{route:}" are refused below, so the two cases
        // cannot be confused.
        TemplatePiece piece{*kind, QString(), 0};
        switch (*kind) {
        case TemplatePiece::Stop:
        case TemplatePiece::Company:
            if (colon >= 0) return fail(QStringLiteral("{%1} には書式を付けられません").arg(name));
            break;
        case TemplatePiece::Date:
        case TemplatePiece::Time:
            if (colon >= 0 && (arg.isEmpty() || codePoints(arg) > kMaxFormatChars))
                return fail(QStringLiteral("{%1} の書式は 1〜%2 文字です").arg(name).arg(kMaxFormatChars));
            piece.text = arg;
            break;
        default: {
            if (colon >= 0) {
                bool ok = false;
                const int digits = arg.toInt(&ok);
                if (!ok || digits < 1 || digits > 10)
                    return fail(QStringLiteral("{%1} の桁数は 1〜10 の数です").arg(name));
                piece.digits = digits;
            }
            break;
        }
        }
        flush();
        out << piece;
        i = close;
    }
    flush();
    return out;
}

namespace {

const QString kFormatName = QStringLiteral("kazami-ticket");

// The line is kept with the value because values are checked when the section ends, long after
// their line was passed.
struct Entry {
    QString value;
    int line = 0;
};

// One section's "key = value" lines, read by the element it describes.
class Fields {
public:
    Fields(QString section, int line) : m_section(std::move(section)), m_line(line) {}
    const QString &section() const { return m_section; }
    int line() const { return m_line; }

    std::optional<PluginError> add(const QString &key, const QString &value, int line)
    {
        // A repeated key is an error at its second line; neither value silently wins.
        if (m_entries.contains(key)) return PluginError{line, key, QStringLiteral("[%1] の中に2回あります").arg(m_section)};
        m_entries.insert(key, Entry{value, line});
        // The hash has no dependable order. This list lets rejectUnread() report the first unknown
        // key as the file has it.
        m_order << key;
        return std::nullopt;
    }

    // The first error met; the getters return defaults after it.
    std::optional<PluginError> error;

    bool has(const QString &key) const { return m_entries.contains(key); }

    // Without a fallback the key is required. On any fault the error is recorded and min returned,
    // so later code still gets a number in range. The value is read in 64 bits: 3000000000 is
    // reported as out of range, not as something other than an integer.
    int integer(const QString &key, int min, int max, std::optional<int> fallback)
    {
        const Entry *e = find(key, !fallback.has_value());
        if (!e) return fallback.value_or(min);
        bool ok = false;
        const qlonglong v = e->value.toLongLong(&ok);
        if (!ok) return failAt(*e, key, QStringLiteral("「%1」は整数ではありません").arg(e->value)), min;
        if (v < min || v > max)
            return failAt(*e, key, QStringLiteral("%1 は %2〜%3 の範囲外です").arg(v).arg(min).arg(max)), min;
        return int(v);
    }

    bool flag(const QString &key, bool fallback)
    {
        // Just 0 and 1 are accepted. A faulty value reads as false even where the fallback is
        // true, since integer() then returns its minimum.
        return integer(key, 0, 1, fallback ? 1 : 0) == 1;
    }

    quint32 colour(const QString &key, quint32 fallback)
    {
        const Entry *e = find(key, false);
        if (!e) return fallback;
        if (!isHexColour(e->value))
            return failAt(*e, key, QStringLiteral("「%1」は #RRGGBB の形の色ではありません").arg(e->value)), fallback;
        // "#FF8000" becomes 0xFF8000, with red in the highest of the three bytes.
        return e->value.mid(1).toUInt(nullptr, 16);
    }

    std::optional<quint32> optionalColour(const QString &key)
    {
        const Entry *e = find(key, false);
        // A missing key and the word "none" both mean no colour. A badly written colour gives 0
        // here, with the error recorded by colour().
        if (!e || e->value == QLatin1String("none")) return std::nullopt;
        return colour(key, 0);
    }

    Template templ(const QString &key, const QString &fallback)
    {
        // A null fallback makes the key required. The missing key is then recorded by find(), and
        // the null text parses to an empty template.
        const Entry *e = find(key, fallback.isNull());
        QString why;
        const std::optional<Template> t = parseTemplate(e ? e->value : fallback, &why);
        if (!t) {
            // A fault in the fallback itself has no entry to point at and would go unreported, so
            // a fallback passed here must be a valid template.
            if (e) failAt(*e, key, why);
            return {};
        }
        return *t;
    }

    QString font(const QString &key)
    {
        const Entry *e = find(key, false);
        // Just the length of a given name is checked, not whether such a font is installed.
        if (!e) return kFontGothic;
        if (e->value.isEmpty() || codePoints(e->value) > kMaxFontChars)
            return failAt(*e, key, QStringLiteral("フォント名は 1〜%1 文字です").arg(kMaxFontChars)), kFontGothic;
        return e->value;
    }

    int choice(const QString &key, const QStringList &names, int fallback)
    {
        // A negative fallback makes the key required. The result is the position in names, which
        // callers cast to an enum: "right" in the alignment list gives 2. Missing or unknown words
        // give 0 along with the error, so the cast stays within the list.
        const Entry *e = find(key, fallback < 0);
        if (!e) return qMax(fallback, 0);
        const int i = int(names.indexOf(e->value));
        if (i < 0) return failAt(*e, key, QStringLiteral("「%1」は %2 のどれでもありません").arg(e->value, names.join(u", "))), 0;
        return i;
    }

    Rect rect()
    {
        // The four values are limited one by one; x + w is not compared with the ticket's width,
        // so a box may reach past its edge.
        Rect r;
        r.x = integer(QStringLiteral("x"), 0, kMaxSize, std::nullopt);
        r.y = integer(QStringLiteral("y"), 0, kMaxSize, std::nullopt);
        r.w = integer(QStringLiteral("w"), 1, kMaxSize, std::nullopt);
        r.h = integer(QStringLiteral("h"), 1, kMaxSize, std::nullopt);
        return r;
    }

    // Every key must have been read by the element: any other is a misspelling or a field
    // this version does not know.
    void rejectUnread()
    {
        // Call this after the section's reader, since a key counts as known once the reader has
        // asked for it. An earlier fault in a value takes precedence, because failAt() keeps the
        // first.
        for (const QString &key : m_order)
            if (!m_read.contains(key)) failAt(m_entries[key], key, QStringLiteral("[%1] にはない項目です").arg(m_section));
    }

private:
    const Entry *find(const QString &key, bool required)
    {
        // Marked even when the key is absent or its value turns out faulty: the mark means that
        // the section knows the key.
        m_read.insert(key);
        const auto it = m_entries.constFind(key);
        // The pointer leads into the hash and holds until add() next inserts, so adding must be
        // finished before reading starts.
        if (it != m_entries.cend()) return &*it;
        if (required && !error) error = PluginError{m_line, key, QStringLiteral("[%1] にありません").arg(m_section)};
        return nullptr;
    }
    void failAt(const Entry &e, const QString &key, const QString &message)
    {
        if (!error) error = PluginError{e.line, key, message};
    }

    QString m_section;
    int m_line;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
    QSet<QString> m_read;
};

// Width and height are required; the other numbers default to 0 and are passed on as written, with
// no check of one against another, such as stop-from against stop-to. Reserved and CorpCount are
// not keys here: parsePlugin() fills them from the format line and the list of companies.
void readTicket(Fields &f, TicketPlugin &p)
{
    constexpr int big = std::numeric_limits<qint32>::max();
    PlgInfo &i = p.info;
    i.PrevWidth = f.integer(QStringLiteral("width"), 1, kMaxSize, std::nullopt);
    i.PrevHeight = f.integer(QStringLiteral("height"), 1, kMaxSize, std::nullopt);
    i.CanDate = f.integer(QStringLiteral("date"), 0, big, 0);
    i.CanTime = f.integer(QStringLiteral("time"), 0, big, 0);
    i.CanRouteNo = f.integer(QStringLiteral("route"), 0, big, 0);
    i.CanStopName = f.integer(QStringLiteral("stop"), 0, big, 0);
    i.CanBarcode = f.integer(QStringLiteral("barcode"), 0, big, 0);
    i.BarcodeCount = f.integer(QStringLiteral("barcodes"), 0, big, 0);
    i.BarcodeMode = f.integer(QStringLiteral("barcode-mode"), 0, big, 0);
    i.RouteMax = f.integer(QStringLiteral("route-max"), 0, big, 0);
    i.StopFrom = f.integer(QStringLiteral("stop-from"), 0, big, 0);
    i.StopTo = f.integer(QStringLiteral("stop-to"), 0, big, 0);
    p.background = f.colour(QStringLiteral("background"), 0xFFFFFF);
}

// Positions are cast to Align, so this order must match that enum.
const QStringList kAligns{QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")};

// Builds the element named by the section. Each branch must ask for every key its kind allows,
// because rejectUnread() refuses the rest. With a faulty value the element is still returned,
// filled with defaults, and the caller must check f.error. The empty result is for a name that is
// no element.
std::optional<Element> readElement(Fields &f)
{
    const QString &s = f.section();
    const QString kText = QStringLiteral("text");
    const QString kColour = QStringLiteral("color");
    if (s == QLatin1String("text")) {
        TextElement e;
        e.box = f.rect();
        e.text = f.templ(kText, QString());
        e.font = f.font(QStringLiteral("font"));
        e.size = f.integer(QStringLiteral("size"), 1, kMaxSize, 12);
        e.bold = f.flag(QStringLiteral("bold"), false);
        e.align = Align(f.choice(QStringLiteral("align"), kAligns, 0));
        e.colour = f.colour(kColour, 0);
        return e;
    }
    if (s == QLatin1String("number")) {
        NumberElement e;
        e.box = f.rect();
        // Every key but the rectangle is optional here: by default the ticket number is printed,
        // bold and centred. There is no size key, so giving one is refused.
        e.text = f.templ(kText, QStringLiteral("{ticket}"));
        e.font = f.font(QStringLiteral("font"));
        e.bold = f.flag(QStringLiteral("bold"), true);
        e.align = Align(f.choice(QStringLiteral("align"), kAligns, 1));
        e.colour = f.colour(kColour, 0);
        return e;
    }
    if (s == QLatin1String("line")) {
        LineElement e;
        e.x1 = f.integer(QStringLiteral("x1"), 0, kMaxSize, std::nullopt);
        e.y1 = f.integer(QStringLiteral("y1"), 0, kMaxSize, std::nullopt);
        e.x2 = f.integer(QStringLiteral("x2"), 0, kMaxSize, std::nullopt);
        e.y2 = f.integer(QStringLiteral("y2"), 0, kMaxSize, std::nullopt);
        e.width = f.integer(QStringLiteral("width"), 1, 100, 1);
        e.colour = f.colour(kColour, 0);
        return e;
    }
    if (s == QLatin1String("box")) {
        BoxElement e;
        e.box = f.rect();
        // Zero is allowed for a box, unlike a line, whose width starts at 1.
        e.width = f.integer(QStringLiteral("width"), 0, 100, 1);
        e.colour = f.colour(kColour, 0);
        e.fill = f.optionalColour(QStringLiteral("fill"));
        return e;
    }
    if (s == QLatin1String("barcode")) {
        BarcodeElement e;
        e.box = f.rect();
        // The -1 makes the type required; no symbology is assumed.
        e.symbology = Symbology(f.choice(QStringLiteral("type"), symbologyNames(), -1));
        e.data = f.templ(QStringLiteral("data"), QString());
        e.colour = f.colour(kColour, 0);
        return e;
    }
    return std::nullopt;
}

} // namespace

// Estimates the pixels an element paints, in 64 bits so that products and their running total have
// room. parsePlugin() adds these up against kMaxCoverage.
qint64 coverage(const Element &element)
{
    if (const auto *l = std::get_if<LineElement>(&element)) {
        const double length = std::ceil(std::hypot(double(l->x2 - l->x1), double(l->y2 - l->y1)));
        // A line from (0,0) to (30,40) of width 2 has length 50 and counts (50 + 1) × 2 = 102; the
        // added 1 lets a line of no length count too.
        return qint64(length + 1) * l->width;
    }
    if (const auto *b = std::get_if<BoxElement>(&element); b && !b->fill) {
        const qint64 w = b->box.w, h = b->box.h;
        // An unfilled box paints just its frame: 100 by 50 with width 1 counts 2 × 1 × 150 = 300,
        // not 5000. The minimum keeps a thick frame from counting more than the box's whole area.
        return std::min(w * h, 2 * qint64(b->width) * (w + h));
    }
    return std::visit(
        [](const auto &e) -> qint64 {
            // Text, numbers, barcodes and filled boxes count their full rectangle. Lines were
            // handled above, but the visitor is compiled for them as well and they have no box,
            // hence the other branch.
            if constexpr (requires { e.box; }) return qint64(e.box.w) * e.box.h;
            else return 0;
        },
        element);
}

namespace {

// A new section needs its name here and a branch in readElement(). Adding one also changes old
// plug-ins: a comment line consisting of that name in brackets would then end the comment.
const QStringList kSections{QStringLiteral("ticket"), QStringLiteral("comment"), QStringLiteral("companies"),
                            QStringLiteral("text"),   QStringLiteral("number"),  QStringLiteral("line"),
                            QStringLiteral("box"),    QStringLiteral("barcode")};

bool isHeader(const QString &trimmed, QString *name)
{
    // [name], the name in lower-case letters.
    const QStringView s = beforeFinalBreak(trimmed);
    // The shortest header is one letter in brackets, so "[]" is none.
    if (s.size() < 3 || s.front() != u'[' || s.back() != u']') return false;
    const QStringView inner = s.sliced(1, s.size() - 2);
    // "[Text]" is not a header: parsePlugin() reports it as badly written, or keeps it as text
    // inside the comment.
    if (!std::all_of(inner.begin(), inner.end(), isLower)) return false;
    *name = inner.toString();
    return true;
}

const QString kFirstLine = QStringLiteral("最初の行は「format = kazami-ticket 1」でなければなりません");

// The file's lines as text; an encoding fault names the line it is on.
std::variant<QStringList, PluginError> decodeLines(QByteArray bytes)
{
    // Removed by hand because the decoder below keeps a byte order mark as a character, and
    // "format" with one in front would not pass as a key name.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringList lines;
    // Stateless: a line cut inside a character is an error, not a character left pending. A byte
    // order mark past the start is a character like any other.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    qsizetype start = 0;
    for (int lineNo = 1;; ++lineNo) {
        // Splitting before decoding is sound because a line feed byte cannot occur inside a longer
        // UTF-8 character. It also gives each fault its line number.
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        const QByteArrayView line(bytes.constData() + start, end - start);
        if (line.contains('\0'))
            return PluginError{lineNo, {}, QStringLiteral("NUL バイトがあります（バイナリデータで、テキストではありません）")};
        QString text = decode(line);
        if (decode.hasError())
            return PluginError{lineNo, {}, QStringLiteral("UTF-8 の文字として読めないバイトがあります（UTF-8 のテキストではありません）")};
        lines << std::move(text);
        // Text ending in a line feed yields one last empty line, and empty input yields a single
        // empty line, so the result has at least one.
        if (end == bytes.size()) break;
        start = end + 1;
    }
    return lines;
}

} // namespace

// Walks the lines with section as its state: comment lines are kept raw, company lines become
// names, and other lines are "key = value". Blank lines and lines starting with "#" or ";" may
// come before the format line, but no section or other key may. The first fault returned ends the
// parse, and no partial plug-in is given out.
ParseResult parsePlugin(const QByteArray &bytes)
{
    if (bytes.size() > kMaxPluginBytes) return PluginError{0, {}, QStringLiteral("1 MiB を超えています")};
    std::variant<QStringList, PluginError> decoded = decodeLines(bytes);
    if (auto *e = std::get_if<PluginError>(&decoded)) return *e;
    const QStringList &lines = std::get<QStringList>(decoded);

    TicketPlugin plugin;
    bool formatSeen = false, ticketSeen = false, commentSeen = false, companiesSeen = false;
    QString section;      // "" before the first section
    std::optional<Fields> fields;
    QStringList comment;
    int commentLine = 0;
    qint64 covered = 0;
    int barcodes = 0, numbers = 0;

    // Runs at each header and once after the last line. With no fields gathered, as at the first
    // header or after the comment or the companies, it does nothing.
    auto finishSection = [&]() -> std::optional<PluginError> {
        if (!fields) return std::nullopt;
        Fields &f = *fields;
        if (f.section() == QLatin1String("ticket")) {
            readTicket(f, plugin);
        } else if (std::optional<Element> e = readElement(f)) {
            // The limits are tested before f.error is looked at, so an element too many is
            // reported ahead of a fault in its own keys. Exactly kMaxElements elements are
            // accepted.
            if (plugin.elements.size() >= size_t(kMaxElements))
                return PluginError{f.line(), f.section(), QStringLiteral("要素が %1 個を超えています").arg(kMaxElements)};
            if (std::holds_alternative<BarcodeElement>(*e) && ++barcodes > kMaxBarcodes)
                return PluginError{f.line(), f.section(), QStringLiteral("バーコードが %1 個を超えています").arg(kMaxBarcodes)};
            if (std::holds_alternative<NumberElement>(*e) && ++numbers > kMaxNumbers)
                return PluginError{f.line(), f.section(), QStringLiteral("[number] が %1 個を超えています").arg(kMaxNumbers)};
            covered += coverage(*e);
            // After a fault the sizes may be defaults, so the total means nothing; the recorded
            // error is returned below instead.
            if (!f.error && covered > kMaxCoverage)
                return PluginError{f.line(), f.section(),
                                   QStringLiteral("要素の面積の合計が %1 ピクセルを超えています（ここまでで %2 ピクセル）")
                                       .arg(QLocale(QLocale::Japanese).toString(kMaxCoverage),
                                            QLocale(QLocale::Japanese).toString(covered))};
            plugin.elements.push_back(std::move(*e));
        }
        f.rejectUnread();
        // Copied before the reset, which destroys the object that f refers to.
        std::optional<PluginError> err = f.error;
        fields.reset();
        return err;
    };

    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNo = int(n + 1);
        QString line = lines[n];
        // Accepts CR LF line ends; a carriage return left in place would be refused as a control
        // character below.
        if (line.endsWith(u'\r')) line.chop(1);
        if (codePoints(line) > kMaxLineChars)
            return PluginError{lineNo, {}, QStringLiteral("1行が %1 文字を超えています").arg(kMaxLineChars)};
        for (QChar c : line)
            if (c.category() == QChar::Other_Control && c != u'\t')
                return PluginError{lineNo, {}, QStringLiteral("制御文字があります（バイナリデータで、テキストではありません）")};
        const QString trimmed = line.trimmed();

        QString name;
        // Inside the comment only a known section's name ends it: "[memo]" there is comment text.
        if (isHeader(trimmed, &name) && (section != QLatin1String("comment") || kSections.contains(name))) {
            if (!formatSeen) return PluginError{lineNo, {}, kFirstLine};
            // The old section is closed before the new name is examined, so faults are reported in
            // file order.
            if (std::optional<PluginError> err = finishSection()) return *err;
            if (!kSections.contains(name)) return PluginError{lineNo, name, QStringLiteral("[%1] という節や要素はありません").arg(name)};
            // For an element's name this picks companiesSeen, which does no harm because the
            // reference is used just inside the test for the three sections that may occur once.
            bool &once = name == QLatin1String("ticket")    ? ticketSeen
                         : name == QLatin1String("comment") ? commentSeen
                                                            : companiesSeen;
            if (name == QLatin1String("ticket") || name == QLatin1String("comment") || name == QLatin1String("companies")) {
                if (once) return PluginError{lineNo, name, QStringLiteral("[%1] が2回あります").arg(name)};
                once = true;
            }
            section = name;
            if (name == QLatin1String("comment")) commentLine = lineNo;
            // The comment and the companies have no keys, so fields stays empty for them, as
            // finishSection() left it.
            if (name != QLatin1String("comment") && name != QLatin1String("companies")) fields.emplace(name, lineNo);
            continue;
        }

        if (section == QLatin1String("comment")) {
            // The line is kept with its indentation, and lines starting with "#" or holding "="
            // are text here, which is why this comes before the checks below.
            comment << line;
            continue;
        }
        // Just whole lines are remarks. A "#" after the equals sign belongs to the value, as
        // colours need.
        if (trimmed.isEmpty() || trimmed.startsWith(u'#') || trimmed.startsWith(u';')) continue;
        if (trimmed.startsWith(u'[')) return PluginError{lineNo, {}, QStringLiteral("節の行の書き方が正しくありません（[text] のように小文字で書きます）")};

        if (section == QLatin1String("companies")) {
            if (plugin.companies.size() >= kMaxCompanies)
                return PluginError{lineNo, section, QStringLiteral("社名が %1 を超えています").arg(kMaxCompanies)};
            if (codePoints(trimmed) > kMaxCompanyChars)
                return PluginError{lineNo, section, QStringLiteral("社名が %1 文字を超えています").arg(kMaxCompanyChars)};
            plugin.companies << trimmed;
            continue;
        }

        // The first "=" divides the line, so "text = a=b" has the value "a=b". An empty value is
        // accepted here and judged by the getter that reads it.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) return PluginError{lineNo, {}, QStringLiteral("「項目 = 値」の形ではありません")};
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (!isKeyName(key)) return PluginError{lineNo, key, QStringLiteral("項目名ではありません（英小文字、数字と - で書きます）")};

        if (!formatSeen) {
            if (key != QLatin1String("format")) return PluginError{lineNo, key, kFirstLine};
            const QStringList parts = value.split(u' ', Qt::SkipEmptyParts);
            if (parts.size() != 2 || parts[0] != kFormatName)
                return PluginError{lineNo, key, QStringLiteral("kazami-ticket のプラグインではありません")};
            bool ok = false;
            const int version = parts[1].toInt(&ok);
            // The version must match exactly; older and newer ones are refused alike.
            if (!ok || version != kFormatVersion)
                return PluginError{lineNo, key,
                                   QStringLiteral("形式の版 %1 は読めません（このプログラムが読むのは版 %2 です）")
                                       .arg(parts[1])
                                       .arg(kFormatVersion)};
            plugin.info.Reserved = version;
            formatSeen = true;
            continue;
        }
        // Reached by a key between the format line and the first section, since comment and
        // company lines were dealt with above.
        if (!fields) return PluginError{lineNo, key, QStringLiteral("どの節にも入っていない項目です")};
        if (std::optional<PluginError> err = fields->add(key, value, lineNo)) return *err;
    }
    // No header follows the last section, so its values are read and checked here.
    if (std::optional<PluginError> err = finishSection()) return *err;
    // Reached when the text holds nothing but blank lines and remarks, an empty file included.
    if (!formatSeen) return PluginError{1, {}, kFirstLine};
    if (!ticketSeen) return PluginError{0, QStringLiteral("ticket"), QStringLiteral("[ticket] 節がありません")};

    while (!comment.isEmpty() && comment.last().trimmed().isEmpty()) comment.removeLast();
    while (!comment.isEmpty() && comment.first().trimmed().isEmpty()) comment.removeFirst();
    // Blank lines around the comment are dropped, those inside it kept. The length is checked
    // after this, so the dropped lines do not count.
    plugin.comment = comment.join(u'\n');
    if (codePoints(plugin.comment) > kMaxCommentChars)
        return PluginError{commentLine, QStringLiteral("comment"), QStringLiteral("%1 文字を超えています").arg(kMaxCommentChars)};
    plugin.info.CorpCount = qint32(plugin.companies.size());
    return plugin;
}

QStringList propertyLines(const PlgInfo &info)
{
    // Just the value 1 means possible. readTicket() accepts larger numbers, and a 2 shows as not
    // possible.
    auto yesNo = [](qint32 v) { return v == 1 ? QStringLiteral("---> 可能") : QStringLiteral("---> 不可"); };
    QStringList lines{QStringLiteral("日付の印字 ") + yesNo(info.CanDate), QStringLiteral("時刻の印字 ") + yesNo(info.CanTime),
                      QStringLiteral("系統番号の印字 ") + yesNo(info.CanRouteNo),
                      QStringLiteral("停名の印字 ") + yesNo(info.CanStopName),
                      QStringLiteral("バーコード印字 ") + yesNo(info.CanBarcode)};
    if (info.CanBarcode == 1) {
        lines << QStringLiteral("バーコード本数 ---> ") + QString::number(info.BarcodeCount)
              << QStringLiteral("バーコード系統方式 ") +
                     (info.BarcodeMode == 1 ? QStringLiteral("---> 連番式") : QStringLiteral("---> 系統番号＋往復フラグ"))
              << QStringLiteral("設定可能な系統範囲 ") + QStringLiteral("---> 1 ～ ") + QString::number(info.RouteMax)
              << QStringLiteral("停留所認識範囲 ---> ") + QString::number(info.StopFrom) + QStringLiteral(" ～ ") +
                     QString::number(info.StopTo);
    }
    // This field is a count, not a switch, so any number of companies from one up means possible.
    lines << QStringLiteral("社名切り替え:") + (info.CorpCount >= 1 ? QStringLiteral("---> 可能") : QStringLiteral("---> 不可"));
    return lines;
}

} // namespace kz::preview
