// Fare CSV in and out, and the .hy3 bytes.
#include "faretool.h"

#include "platform/cp932.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace kz::faretool {
namespace {

// Offset of the first byte that is not part of well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), or -1 when all of it is.
qsizetype firstInvalidUtf8(const QByteArray &b)
{
    // The offset returned is that of the sequence's first byte, even when a later byte is the
    // wrong one. Both the error position and isCutUtf8Sequence build on this.
    const auto *p = reinterpret_cast<const uchar *>(b.constData());
    const qsizetype n = b.size();
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        uint cp = 0;
        uint min = 0;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2; cp = c & 0x1F; min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3; cp = c & 0x0F; min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4; cp = c & 0x07; min = 0x10000;
        } else {
            return i;
        }
        // A sequence cut off by the end counts as invalid here; isCutUtf8Sequence tells the two
        // cases apart.
        if (n - i < len) return i;
        for (int k = 1; k < len; ++k) {
            const uchar t = p[i + k];
            if ((t & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (t & 0x3F);
        }
        // Catches what the lead byte alone does not: E0 9F BF has the right shape but gives 0x7FF,
        // below the 0x800 a three-byte form must reach.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
        i += len;
    }
    return -1;
}

// True when the bytes from `at` to the end are the start of a well-formed UTF-8 sequence that the
// input's end cut short: a file cut inside its last character is still a UTF-8 file.
bool isCutUtf8Sequence(const QByteArray &b, qsizetype at)
{
    // `at` must lie inside the array, because its byte is read without a check.
    const auto *p = reinterpret_cast<const uchar *>(b.constData()) + at;
    const qsizetype rest = b.size() - at;
    const uchar c = p[0];
    int len = 0;
    uchar lo = 0x80; // allowed range of the second byte (Unicode table 3-7)
    uchar hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        // The code point cannot be computed from a part of the sequence, so the second byte has to
        // rule out overlong forms, surrogates and values that are too high. ED A0 at the end is no
        // cut character, since any third byte would make it a surrogate.
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    // With enough bytes present the sequence is wrong, not cut short.
    if (rest >= len) return false;
    if (rest >= 2 && (p[1] < lo || p[1] > hi)) return false;
    for (qsizetype k = 2; k < rest; ++k)
        if ((p[k] & 0xC0) != 0x80) return false;
    return true;
}

struct CsvField {
    QString text;
    bool quoted = false;
};

struct CsvRow {
    // The line the row starts on, counted from 1. A quoted field with line breaks can make the row
    // span more lines.
    int line = 0;
    QList<CsvField> fields;
};

// Splits CSV text into rows. Quoted fields may hold commas, line breaks and doubled quotes. Empty
// lines are skipped. Also tells where the text ends (line and field), which places decoding errors.
struct CsvSplit {
    QList<CsvRow> rows;
    QList<Issue> errors;
    int endLine = 1;
    int endField = 1;
};

bool isBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }

CsvSplit splitCsv(const QString &text)
{
    CsvSplit out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    // CR LF counts as one break. To be called only with i on a break character.
    auto takeBreak = [&] {
        if (text.at(i) == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        ++i;
        ++line;
    };
    while (i < n) {
        if (isBreak(text.at(i))) { // an empty line
            takeBreak();
            continue;
        }
        CsvRow row;
        row.line = line;
        // A comma leads to another pass even at the end of the text, so "A," gives two fields, the
        // second empty. A row therefore has at least one field.
        for (;;) {
            CsvField f;
            const int fieldNo = int(row.fields.size()) + 1;
            if (i < n && text.at(i) == QLatin1Char('"')) {
                f.quoted = true;
                // Kept because an unclosed quote is noticed only at the end of the text, far from
                // the place to correct.
                const int openLine = line;
                ++i;
                bool closed = false;
                while (i < n) {
                    const QChar c = text.at(i);
                    if (c == QLatin1Char('"')) {
                        if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                            f.text += c;
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    // The CR of a CR LF pair is left for its LF to count, so the pair adds one
                    // line. The break characters themselves stay in the field's text.
                    if (c == QLatin1Char('\n') ||
                        (c == QLatin1Char('\r') && !(i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))))
                        ++line;
                    f.text += c;
                    ++i;
                }
                if (!closed) {
                    out.errors.append({openLine, fieldNo, QStringLiteral("引用符「\"」が閉じられていません。")});
                    // The text ends inside this field, so a decoding error that follows belongs to
                    // it and not to the line of the opening quote.
                    out.endLine = line;
                    out.endField = fieldNo;
                    row.fields.append(f);
                    out.rows.append(row);
                    return out;
                }
                if (i < n && text.at(i) != QLatin1Char(',') && !isBreak(text.at(i))) {
                    // The field keeps its quoted part, and the stray characters are passed over up
                    // to the next comma or break, so that later fields and rows are still checked.
                    out.errors.append({line, fieldNo,
                                       QStringLiteral("閉じた引用符のあとに文字「%1」があります。").arg(text.at(i))});
                    while (i < n && text.at(i) != QLatin1Char(',') && !isBreak(text.at(i))) ++i;
                }
            } else {
                while (i < n && text.at(i) != QLatin1Char(',') && !isBreak(text.at(i))) f.text += text.at(i++);
            }
            row.fields.append(f);
            if (i < n && text.at(i) == QLatin1Char(',')) {
                ++i;
                continue;
            }
            break;
        }
        out.rows.append(row);
        out.endLine = line;
        out.endField = int(row.fields.size());
        if (i < n) {
            takeBreak();
            out.endLine = line;
            out.endField = 1;
        }
    }
    return out;
}

// parseRows words its messages by these kinds, and tells a header from a stop by NotInteger alone.
enum class Num { Ok, Empty, NotInteger, OutOfRange };

// A whole number in decimal: optional sign, ASCII digits, blanks around it allowed.
Num parseNumber(const QString &s, qint64 *value)
{
    const QString t = s.trimmed();
    if (t.isEmpty()) return Num::Empty;
    qsizetype i = 0;
    bool negative = false;
    if (t.at(0) == QLatin1Char('+') || t.at(0) == QLatin1Char('-')) {
        negative = t.at(0) == QLatin1Char('-');
        ++i;
    }
    // A sign with no digits after it.
    if (i == t.size()) return Num::NotInteger;
    qint64 v = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Num::NotInteger;
        // Once v has reached 1000000 it stops growing, so a number of any length cannot overflow.
        // The remaining digits are still checked: "99999999x" is NotInteger, "99999999"
        // OutOfRange.
        if (v < 1000000) v = v * 10 + (c.unicode() - '0'); // beyond that it is out of range anyway
    }
    if (negative) v = -v;
    *value = v;
    // The value is written for OutOfRange too, so only Ok allows the narrowing to qint16.
    return v < -32768 || v > 32767 ? Num::OutOfRange : Num::Ok;
}

QString shortened(const QString &s)
{
    constexpr int kMax = 20;
    return s.size() > kMax ? s.left(kMax) + QStringLiteral("…") : s;
}

// The characters of a name that code page 932 cannot hold, each once, in order.
QStringList unencodable(const QString &name)
{
    QStringList bad;
    // Most of the work is saved for a name that fits as a whole.
    if (cp932::canEncode(name)) return bad;
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate pair is tested as one character, since its halves mean nothing alone. A lone
        // surrogate is taken by itself.
        const qsizetype len = (name.at(i).isHighSurrogate() && i + 1 < name.size() &&
                               name.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString one = name.mid(i, len);
        if (!cp932::canEncode(one) && !bad.contains(one)) bad.append(one);
        i += len;
    }
    return bad;
}

QString codePointText(const QString &ch)
{
    // Expects one piece as unencodable cuts it: a single unit or a surrogate pair. Short values
    // are padded to four digits, as in U+00E9.
    const uint cp = ch.size() == 2 ? QChar::surrogateToUcs4(ch.at(0), ch.at(1)) : ch.at(0).unicode();
    return QStringLiteral("U+") + QString::number(cp, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

QString fieldLabel(int field)
{
    // Fields count from 1 and the numbered columns start at the third, so field 3 is labelled 列1.
    if (field == 1) return QStringLiteral("停留所名");
    if (field == 2) return QStringLiteral("整理券番号");
    return QStringLiteral("列%1").arg(field - 2);
}

QString Issue::toString() const
{
    if (line <= 0) return message;
    if (field <= 0) return QStringLiteral("%1行目: %2").arg(line).arg(message);
    return QStringLiteral("%1行目 %2番目の項目（%3）: %4").arg(line).arg(field).arg(fieldLabel(field), message);
}

QByteArray encodeHy3(const QList<Stop> &stops, QString *error)
{
    // An empty array means refusal and cannot be mistaken for a result, because even a list
    // without stops gives the two bytes of its count. The error pointer may be null.
    auto refuse = [error](const QString &why) {
        if (error) *error = why;
        return QByteArray();
    };
    if (stops.size() > kMaxStops) return refuse(QStringLiteral("停留所が%1件あり、運賃表示器の%2件を超えます。").arg(stops.size()).arg(kMaxStops));
    // The names are checked before any output is built; the length of a name is stored in 16 bits
    // below.
    for (qsizetype i = 0; i < stops.size(); ++i)
        if (stops[i].name.size() > kMaxNameBytes)
            return refuse(QStringLiteral("%1件目の停留所名が%2バイトあり、%3バイトを超えます。")
                              .arg(i + 1).arg(stops[i].name.size()).arg(kMaxNameBytes));
    QByteArray out;
    // Low byte first whatever the machine's own order: 300 becomes 2C 01.
    auto put16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        out.append(b, 2);
    };
    put16(static_cast<quint16>(static_cast<qint16>(stops.size())));
    // The order of the fields must match what scanRaw and the reader expect, as nothing in the
    // file marks them.
    for (const Stop &s : stops) {
        put16(static_cast<quint16>(s.name.size()));
        out.append(s.name);
        // The cast keeps the bits of a negative number, so -1 is stored as FF FF.
        put16(static_cast<quint16>(s.ticketNo));
        for (qint16 c : s.columns) put16(static_cast<quint16>(c));
    }
    return out;
}

namespace {

// Finds where rows end in the raw bytes, reading the input in blocks, so that a huge file is read only as
// far as it needs to be. The CSV's own characters (comma, quote, CR, LF) never occur inside a multi-byte
// character in UTF-8 or in code page 932, so the rows can be found before the encoding is known. The
// rules are those of splitCsv: empty lines are no rows, a quote opens a field only at its start.
class RowReader {
public:
    explicit RowReader(QIODevice &in) : m_in(in) {}

    // Reads on until `rows` rows have ended, the input has, or a bound is passed. False on a read
    // error.
    bool readRows(int rows)
    {
        for (;;) {
            if (scan(rows)) return true;
            if (m_buf.size() > kMaxCsvBytes) {
                m_tooBig = true;
                return true;
            }
            if (m_in.atEnd()) {
                m_atEnd = true;
                return true;
            }
            const qsizetype old = m_buf.size();
            m_buf.resize(old + kBlock);
            const qint64 got = m_in.read(m_buf.data() + old, kBlock);
            m_buf.resize(old + std::max<qint64>(got, 0));
            if (got < 0) return false;
            if (got == 0) {
                m_atEnd = true;
                return true;
            }
        }
    }
    // The bytes up to the end of the last row asked for (without its line break), or all of them when
    // the input ended first.
    QByteArray taken() const { return m_atEnd ? m_buf : m_buf.left(m_cut); }
    // The input may hold more than taken().
    bool stoppedEarly() const { return !m_atEnd; }
    // A row longer than any stop's row can be (its line), or more bytes than any fare table takes:
    // the input is refused there, without reading on.
    int tooLongRowLine() const { return m_tooLong ? m_rowLine : 0; }
    bool tooBig() const { return m_tooBig; }

    // A stop's row holds a name of at most 65,535 bytes (in UTF-8 up to half as long again, every
    // quote in it doubled) and 151 numbers: far below this.
    static constexpr qsizetype kMaxRowBytes = 512 * 1024;
    // 302 rows of that size, with room for blank lines between.
    static constexpr qsizetype kMaxCsvBytes = 64 * 1024 * 1024;

private:
    static constexpr qint64 kBlock = 64 * 1024;

    // Scans the unscanned bytes; true when the row that makes `rows` has ended.
    bool scan(int rows)
    {
        const qsizetype n = m_buf.size();
        while (m_pos < n) {
            if (m_inRow && m_pos - m_rowStart > kMaxRowBytes) {
                m_tooLong = true;
                return true;
            }
            const char c = m_buf.at(m_pos);
            // Lines as an editor counts them (CR LF, LF, a lone CR), for the message of a long row;
            // a byte looked at again after a closing quote is counted once.
            if (m_pos >= m_countedTo) {
                if (c == '\n') {
                    if (!m_lastCR) ++m_line;
                } else if (c == '\r') {
                    ++m_line;
                }
                m_lastCR = c == '\r';
                m_countedTo = m_pos + 1;
            }
            if (m_inQuote) {
                if (m_quoteSeen) {
                    m_quoteSeen = false;
                    if (c == '"') { // a doubled quote
                        ++m_pos;
                        continue;
                    }
                    m_inQuote = false; // the quote closed the field; c is looked at again below
                    continue;
                }
                if (c == '"') m_quoteSeen = true;
                ++m_pos;
                continue;
            }
            if (c == '\n' || c == '\r') {
                if (m_inRow) {
                    m_inRow = false;
                    m_fieldStart = true;
                    if (++m_rows >= rows) {
                        m_cut = m_pos++;
                        return true;
                    }
                }
                ++m_pos;
                continue;
            }
            if (!m_inRow) {
                m_rowStart = m_pos;
                m_rowLine = m_line;
            }
            m_inRow = true;
            if (c == '"' && m_fieldStart) m_inQuote = true;
            m_fieldStart = c == ',';
            ++m_pos;
        }
        return false;
    }

    QIODevice &m_in;
    QByteArray m_buf;
    qsizetype m_pos = 0;
    qsizetype m_cut = 0;
    int m_rows = 0;
    bool m_inRow = false;
    bool m_fieldStart = true;
    bool m_inQuote = false;
    bool m_quoteSeen = false;
    bool m_atEnd = false;
    qsizetype m_rowStart = 0;
    int m_line = 1;
    int m_rowLine = 1;
    bool m_lastCR = false;
    qsizetype m_countedTo = 0;
    bool m_tooLong = false;
    bool m_tooBig = false;
};

CsvImport parseRows(const QByteArray &bytes)
{
    CsvImport result;

    // Decode: a BOM means UTF-8; well-formed UTF-8 is UTF-8, also when the input ends inside its last
    // character, unless it reads as half-width katakana in code page 932 (its two-byte characters
    // would be accented Latin letters in UTF-8); anything else must be code page 932.
    static const QByteArray bom("\xEF\xBB\xBF");
    const bool hasBom = bytes.startsWith(bom);
    const QByteArray body = hasBom ? bytes.mid(bom.size()) : bytes;
    QString text;
    const qsizetype badUtf8 = firstInvalidUtf8(body);
    if (badUtf8 < 0 && !hasBom && cp932::looksLikeHalfWidthKana(body)) {
        text = cp932::decode(body);
        result.encoding = QStringLiteral("コードページ932");
    } else if (badUtf8 < 0) {
        text = QString::fromUtf8(body);
        result.encoding = hasBom ? QStringLiteral("UTF-8（BOM付き）") : QStringLiteral("UTF-8");
    } else {
        const CsvSplit at = splitCsv(QString::fromUtf8(body.left(badUtf8)));
        const QString byteText = QStringLiteral("0x") +
            QString::number(uint(uchar(body.at(badUtf8))), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        if (isCutUtf8Sequence(body, badUtf8)) {
            result.encoding = hasBom ? QStringLiteral("UTF-8（BOM付き）") : QStringLiteral("UTF-8");
            QStringList tail;
            for (qsizetype k = badUtf8; k < body.size(); ++k)
                tail.append(QStringLiteral("0x") +
                            QString::number(uint(uchar(body.at(k))), 16).toUpper().rightJustified(2, QLatin1Char('0')));
            result.errors.append({at.endLine, at.endField,
                                  QStringLiteral("ファイルが UTF-8 の文字の途中（%1）で終わっています。"
                                                 "ファイルの最後が欠けていないか確かめてください。")
                                      .arg(tail.join(QLatin1Char(' ')))});
            return result;
        }
        if (hasBom) {
            result.errors.append({at.endLine, at.endField,
                                  QStringLiteral("UTF-8 の BOM がありますが、UTF-8 として読めないバイト（%1）があります。")
                                      .arg(byteText)});
            return result;
        }
        qsizetype valid = 0;
        const QString sjis = cp932::decode(body, &valid);
        if (valid == body.size()) {
            text = sjis;
            result.encoding = QStringLiteral("コードページ932");
        } else {
            const CsvSplit at932 = splitCsv(cp932::decode(body.left(valid)));
            result.errors.append(
                {at.endLine, at.endField,
                 QStringLiteral("文字コードを判定できません。UTF-8 として読めないバイト（%1）があり、"
                                "コードページ932としても%2行目 %3番目の項目で読めなくなります。")
                     .arg(byteText)
                     .arg(at932.endLine)
                     .arg(at932.endField)});
            return result;
        }
    }

    CsvSplit split = splitCsv(text);
    result.errors = split.errors;

    bool firstRow = true;
    int stopNo = 0;
    for (CsvRow &row : split.rows) {
        // Trailing empty fields are the same as missing ones (spreadsheets pad short rows).
        while (row.fields.size() > 1 && row.fields.last().text.isEmpty()) row.fields.removeLast();
        if (firstRow) {
            firstRow = false;
            qint64 dummy = 0;
            if (row.fields.size() >= 2) {
                const Num kind = parseNumber(row.fields.at(1).text, &dummy);
                if (kind == Num::NotInteger) {
                    result.headerSkipped = true;
                    continue;
                }
            }
        }
        ++stopNo;
        if (stopNo == kMaxStops + 1) {
            result.errors.append({row.line, 0,
                                  QStringLiteral("%1件目の停留所です。カザミが読み込めるのは%2件までです。")
                                      .arg(stopNo)
                                      .arg(kMaxStops)});
        }
        if (row.fields.size() > kMaxFields) {
            result.errors.append({row.line, kMaxFields + 1,
                                  QStringLiteral("項目が多すぎます（%1項目）。停留所名、整理券番号、列1〜%2の%3項目までです。")
                                      .arg(row.fields.size())
                                      .arg(FareRecord::kColumns)
                                      .arg(kMaxFields)});
        }

        Stop stop;
        const QString &name = row.fields.at(0).text;
        const QStringList bad = unencodable(name);
        if (!bad.isEmpty()) {
            QStringList shown;
            for (const QString &ch : bad) shown.append(QStringLiteral("「%1」(%2)").arg(ch, codePointText(ch)));
            result.errors.append({row.line, 1,
                                  QStringLiteral("%1はコードページ932で表せない文字です。").arg(shown.join(QStringLiteral("、")))});
        } else {
            stop.name = cp932::encode(name);
            if (stop.name.size() > kMaxNameBytes) {
                result.errors.append({row.line, 1,
                                      QStringLiteral("停留所名が長すぎます（コードページ932で%1バイト。%2バイトまでです）。")
                                          .arg(stop.name.size())
                                          .arg(kMaxNameBytes)});
            }
        }

        const int last = std::min<int>(int(row.fields.size()), kMaxFields);
        for (int f = 2; f <= last; ++f) {
            const QString &cell = row.fields.at(f - 1).text;
            qint64 v = 0;
            switch (parseNumber(cell, &v)) {
            case Num::Ok: {
                const auto value = static_cast<qint16>(v);
                if (f == 2)
                    stop.ticketNo = value;
                else
                    stop.columns[static_cast<size_t>(f - 3)] = value;
                break;
            }
            case Num::Empty:
                result.errors.append({row.line, f, QStringLiteral("空欄です。整数を入れてください。")});
                break;
            case Num::NotInteger: {
                QString message = QStringLiteral("「%1」は整数ではありません。").arg(shortened(cell.trimmed()));
                for (QChar c : cell) {
                    if (c.unicode() >= 0xFF10 && c.unicode() <= 0xFF19) { // full-width digits
                        message += QStringLiteral("数字は半角で書いてください。");
                        break;
                    }
                }
                result.errors.append({row.line, f, message});
                break;
            }
            case Num::OutOfRange:
                result.errors.append({row.line, f,
                                      QStringLiteral("%1 は範囲外です（-32768〜32767）。").arg(shortened(cell.trimmed()))});
                break;
            }
        }
        if (stopNo <= kMaxStops) result.stops.append(stop);
    }

    if (stopNo == 0) {
        result.errors.append({0, 0, QStringLiteral("停留所が1件もありません。")});
    } else if (stopNo == 1) {
        result.errors.append({0, 0,
                              QStringLiteral("停留所が1件しかありません。区間は停留所数より小さくなければならないため、"
                                             "カザミは停留所が2件以上ないと系統を設定できません。")});
    }
    std::stable_sort(result.errors.begin(), result.errors.end(), [](const Issue &a, const Issue &b) {
        const int la = a.line > 0 ? a.line : INT_MAX;
        const int lb = b.line > 0 ? b.line : INT_MAX;
        return la < lb;
    });
    if (!result.ok()) result.stops.clear();
    return result;
}

} // namespace

CsvImport readFareCsv(QIODevice &in)
{
    RowReader reader(in);
    // One row past the most stops there can be, and one more if the first row turns out to be a header.
    int rows = kMaxStops + 1;
    for (;;) {
        if (!reader.readRows(rows)) {
            CsvImport failed;
            failed.errors.append({0, 0, QStringLiteral("入力を読めません（%1）。").arg(in.errorString())});
            return failed;
        }
        if (reader.tooLongRowLine() > 0) {
            CsvImport refused;
            refused.errors.append({reader.tooLongRowLine(), 0,
                                   QStringLiteral("行が長すぎます（%1 KiB を超えています）。停留所の行はこれより短いはずです。"
                                                  "CSV ファイルか確かめてください。")
                                       .arg(RowReader::kMaxRowBytes / 1024)});
            return refused;
        }
        if (reader.tooBig()) {
            CsvImport refused;
            refused.errors.append({0, 0,
                                   QStringLiteral("ファイルが大きすぎます（%1 MiB を超えています）。運賃表の CSV はこれより小さいはずです。")
                                       .arg(RowReader::kMaxCsvBytes / (1024 * 1024))});
            return refused;
        }
        CsvImport result = parseRows(reader.taken());
        if (reader.stoppedEarly() && result.headerSkipped && rows == kMaxStops + 1) {
            ++rows;
            continue;
        }
        return result;
    }
}

CsvImport parseFareCsv(const QByteArray &bytes)
{
    // Wrapped as a device so that bytes in memory pass through the same row limit and decoding as
    // a file.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return readFareCsv(buffer);
}

namespace {

QString csvName(const QString &name)
{
    // Blanks at either end are put in quotes too, which marks them as part of the name.
    bool quote = name.isEmpty() ? false
                                : name.front().isSpace() || name.back().isSpace();
    for (QChar c : name) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || isBreak(c)) quote = true;
    }
    if (!quote) return name;
    QString q = name;
    // The doubling is undone by splitCsv: A"B is written as "A""B" and read back as A"B.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

QByteArray fareCsv(const std::vector<FareRecord> &records)
{
    // The second heading is no number, which is what makes parseRows skip this row when the file
    // is read back.
    QString text = QStringLiteral("停留所名,整理券番号");
    for (int k = 1; k <= FareRecord::kColumns; ++k) text += QLatin1Char(',') + QString::number(k);
    text += QLatin1Char('\n');
    for (const FareRecord &r : records) {
        text += csvName(r.StopName);
        text += QLatin1Char(',') + QString::number(r.TicketNo);
        for (qint16 c : r.Column) text += QLatin1Char(',') + QString::number(c);
        text += QLatin1Char('\n');
    }
    // Written without a byte order mark, which parseRows does not need to recognise UTF-8.
    return text.toUtf8();
}

} // namespace kz::faretool
