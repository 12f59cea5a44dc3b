#include "lcd/stopnames.h"

#include "platform/csvfield.h"
#include "platform/cp932.h"
#include "platform/inputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kz::lcd {
namespace {

constexpr char16_t kBadByte = 0xFFFD;

struct CsvRow {
    QStringList fields;
    int line = 0;  // where the row starts
    QString fault; // why it cannot be used; empty for a good row
};

// Splits CSV text into rows of fields (quotes as RFC 4180 has them). A row that cannot be read is
// kept with its fault so that the rest can still be used: a quote left open (after one, each line is
// read as a row of its own, so that one stray quote costs one line), more than maxFields fields, a
// byte that was not a character.
std::vector<CsvRow> splitCsv(const QString &text, int maxFields)
{
    std::vector<CsvRow> rows;
    CsvRow row;
    QString cur;
    bool quoted = false;
    bool wasQuoted = false;
    bool linesAlone = false; // after a quote left open to the end
    bool tooMany = false;
    bool afterQuote = false; // a quoted field closed: only its comma or the line's end may follow
    bool strayText = false;
    int line = 1;
    row.line = 1;
    qsizetype rowStart = 0;
    const auto endField = [&] {
        if (row.fields.size() < maxFields) row.fields.append(wasQuoted ? cur : cur.trimmed());
        else tooMany = true;
        cur.clear();
        wasQuoted = afterQuote = false;
    };
    const auto endRow = [&] {
        endField();
        if (tooMany) row.fault = QStringLiteral("列が %1 を超えています").arg(maxFields);
        if (strayText) row.fault = QStringLiteral("引用符で囲んだ項目のあとに文字があります");
        for (const QString &f : row.fields)
            if (row.fault.isEmpty() && f.contains(QChar(kBadByte))) row.fault = QStringLiteral("文字として読めないバイトがあります");
        if (!(row.fields.size() == 1 && row.fields[0].isEmpty() && row.fault.isEmpty())) rows.push_back(std::move(row));
        row = CsvRow();
        tooMany = strayText = false;
    };
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size()) {
            if (!quoted) {
                if (!cur.isEmpty() || !row.fields.isEmpty() || wasQuoted) endRow();
                break;
            }
            // The quote ran to the end: that row is lost, the lines after its first are read again,
            // each on its own.
            const int badLine = row.line;
            rows.push_back({{}, badLine, QStringLiteral("引用符が閉じていません")});
            const qsizetype nl = text.indexOf(QLatin1Char('\n'), rowStart);
            if (nl < 0) break;
            i = nl; // the loop steps past it
            line = badLine + 1;
            row = CsvRow();
            row.line = line;
            rowStart = nl + 1;
            cur.clear();
            quoted = wasQuoted = tooMany = afterQuote = strayText = false;
            linesAlone = true;
            continue;
        }
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else if (linesAlone && (c == u'\n' || c == u'\r')) {
                rows.push_back({{}, row.line, QStringLiteral("引用符が閉じていません")});
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
                row = CsvRow();
                row.line = ++line;
                rowStart = i + 1;
                cur.clear();
                quoted = wasQuoted = tooMany = afterQuote = strayText = false;
            } else {
                if (c == u'\n') ++line;
                if (cur.size() < (1 << 16)) cur += c;
            }
            continue;
        }
        if (c == u'"' && cur.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            cur.clear();
        } else if (c == u',') {
            endField();
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRow();
            row.line = ++line;
            rowStart = i + 1;
        } else if (afterQuote) {
            if (!c.isSpace()) strayText = true;
        } else if (cur.size() < (1 << 16)) {
            cur += c;
        }
    }
    return rows;
}

// True when the bytes are well-formed UTF-8.
bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes); // decodes only when made a string
    return !utf8.hasError();
}

// Code page 932 text of a line; a byte that is not part of a character becomes U+FFFD.
QString fromCp932(QByteArrayView bytes, bool *clean)
{
    QString out;
    *clean = true;
    QByteArray rest = bytes.toByteArray();
    while (!rest.isEmpty()) {
        qsizetype valid = 0;
        const QString part = cp932::decode(rest, &valid);
        if (valid >= rest.size()) {
            out += part;
            break;
        }
        out += cp932::decode(rest.left(valid));
        out += QChar(kBadByte);
        *clean = false;
        rest.remove(0, valid + 1);
    }
    return out;
}

} // namespace

const QStringList &standardLanguages()
{
    static const QStringList l{QStringLiteral("en"), QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant"),
                               QStringLiteral("ko")};
    return l;
}

QString StopNames::fileName(const QString &route) { return route + QStringLiteral("names.csv"); }

void StopNames::clear()
{
    m_faults = {};
    m_encoding = Encoding::Utf8;
    m_languages = standardLanguages();
    m_rows.clear();
    m_index.clear();
}

void StopNames::add(StopNameRow row)
{
    if (row.name.isEmpty() || m_index.contains(row.name)) return;
    for (auto it = row.names.cbegin(); it != row.names.cend(); ++it)
        if (!m_languages.contains(it.key(), Qt::CaseInsensitive)) m_languages.append(it.key());
    m_index.insert(row.name, int(m_rows.size()));
    m_rows.push_back(std::move(row));
}

void StopNames::addLanguages(const QStringList &languages)
{
    for (const QString &l : languages)
        if (!l.isEmpty() && !m_languages.contains(l, Qt::CaseInsensitive) && m_languages.size() < kMaxColumns - 2)
            m_languages.append(l);
}

const StopNameRow *StopNames::find(const QString &name) const
{
    const auto it = m_index.constFind(name);
    // The pointer goes into the row vector, so a later add or clear can invalidate it.
    return it == m_index.cend() ? nullptr : &m_rows[std::size_t(*it)];
}

QString StopNames::reading(const QString &name) const
{
    const StopNameRow *r = find(name);
    return r ? r->reading : QString();
}

QString StopNames::name(const QString &name, const QString &language) const
{
    const StopNameRow *r = find(name);
    if (!r) return {};
    if (const auto it = r->names.constFind(language); it != r->names.cend()) return *it;
    // tags are compared without case ("EN" is "en")
    for (auto it = r->names.cbegin(); it != r->names.cend(); ++it)
        if (it.key().compare(language, Qt::CaseInsensitive) == 0) return *it;
    return {};
}

QString StopNames::decode(const QByteArray &bytes, Encoding *encoding)
{
    static const QByteArray bom("\xEF\xBB\xBF");
    const bool hasBom = bytes.startsWith(bom);
    const QByteArrayView body = QByteArrayView(bytes).sliced(hasBom ? bom.size() : 0);
    const QList<QByteArrayView> lines = [&] {
        QList<QByteArrayView> l;
        qsizetype from = 0;
        for (qsizetype nl; (nl = body.indexOf('\n', from)) >= 0; from = nl + 1) l.append(body.sliced(from, nl - from));
        l.append(body.sliced(from));
        return l;
    }();
    // A BOM says UTF-8. Without one, UTF-8 unless most lines with other than ASCII are not UTF-8 and
    // code page 932 reads more of them: a spreadsheet's file in code page 932 is seldom UTF-8 in any
    // line, while a UTF-8 file with one bad byte reads as code page 932 too, as nonsense.
    Encoding e = Encoding::Utf8;
    if (!hasBom) {
        int other = 0;
        int notUtf8 = 0;
        int not932 = 0;
        for (QByteArrayView l : lines) {
            bool ascii = true;
            for (char c : l) ascii = ascii && uchar(c) < 0x80;
            if (ascii) continue;
            ++other;
            if (!isUtf8(l)) ++notUtf8;
            bool clean = true;
            (void)fromCp932(l, &clean);
            if (!clean) ++not932;
        }
        if (notUtf8 * 2 > other && not932 < notUtf8) e = Encoding::Cp932;
    }
    if (encoding) *encoding = e;
    QString text;
    text.reserve(body.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) text += QLatin1Char('\n');
        if (e == Encoding::Utf8) {
            text += QString::fromUtf8(lines[i]); // a bad byte becomes U+FFFD
        } else {
            bool clean = true;
            text += fromCp932(lines[i], &clean);
        }
    }
    return text;
}

bool StopNames::parse(const QByteArray &bytes, QString *error)
{
    clear();
    if (bytes.size() > kMaxFileBytes) {
        if (error) *error = QStringLiteral("4 MiB を超えるため読みません。");
        return false;
    }
    QString text = decode(bytes, &m_encoding);
    // A byte-order mark is no character of a name, at the start or where files were joined (a line
    // decoded alone would lose it, so a name holding one would not read back the same).
    text.remove(QChar(0xFEFF));
    std::vector<CsvRow> rows = splitCsv(text, kMaxColumns);
    const auto fault = [this](const CsvRow &r, const QString &why) {
        if (m_faults.rows++ == 0) {
            m_faults.firstLine = r.line;
            m_faults.firstWhy = why;
        }
    };
    QStringList columns{QStringLiteral("name"), QStringLiteral("reading")};
    columns += standardLanguages();
    bool first = true;
    for (const CsvRow &r : rows) {
        if (!r.fault.isEmpty()) {
            fault(r, r.fault);
            continue;
        }
        if (first) {
            first = false;
            if (r.fields.value(0).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
                columns = r.fields;
                // a language named twice (in any case) has its first column only
                for (int c = 2; c < columns.size(); ++c)
                    for (int d = 2; d < c; ++d)
                        if (columns[d].compare(columns[c], Qt::CaseInsensitive) == 0) columns[c].clear();
                // the standard languages as this file spells them
                for (int c = 2; c < columns.size(); ++c) {
                    for (qsizetype k = 0; k < m_languages.size(); ++k)
                        if (!columns[c].isEmpty() && m_languages[k].compare(columns[c], Qt::CaseInsensitive) == 0)
                            m_languages[k] = columns[c];
                }
                continue;
            }
        }
        // More fields than columns: a comma too many has moved the names into the wrong languages.
        bool extra = false;
        for (qsizetype c = columns.size(); c < r.fields.size(); ++c) extra = extra || !r.fields[c].isEmpty();
        if (extra) {
            fault(r, QStringLiteral("列が見出しより多くあります（引用符のない「,」はありませんか）"));
            continue;
        }
        StopNameRow row;
        row.name = r.fields.value(0);
        row.reading = r.fields.value(1);
        for (int c = 2; c < columns.size(); ++c)
            if (!columns[c].isEmpty() && !r.fields.value(c).isEmpty()) row.names.insert(columns[c], r.fields.value(c));
        add(std::move(row));
    }
    addLanguages(columns.mid(2));
    return true;
}

QString StopNames::faultMessage(const QString &path) const
{
    if (m_faults.rows == 0) return {};
    QString text = QStringLiteral("「%1」の %2 行目を読めません（%3）。").arg(path).arg(m_faults.firstLine).arg(m_faults.firstWhy);
    if (m_faults.rows > 1) text += QStringLiteral("ほかにも %1 行を読めません。").arg(m_faults.rows - 1);
    text += QStringLiteral("読めない行は使わずに表示します。");
    return text;
}

bool StopNames::load(const QString &path, QString *error)
{
    clear();
    const QFileInfo info(path);
    if (!info.exists()) return true;
    // Never waited on: a pipe or a device in the file's place is refused.
    QByteArray bytes;
    if (!readInputFile(path, kMaxFileBytes, &bytes).ok()) {
        if (error) *error = QStringLiteral("「%1」を読めません。").arg(path);
        return false;
    }
    QString why;
    if (!parse(bytes, &why)) {
        if (error) *error = QStringLiteral("「%1」: %2").arg(path, why);
        return false;
    }
    return true;
}

QByteArray StopNames::toCsv() const
{
    QStringList header{QStringLiteral("name"), QStringLiteral("reading")};
    for (const QString &l : m_languages) header.append(csvField(l));
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const StopNameRow &r : m_rows) {
        QStringList f{csvField(r.name), csvField(r.reading)};
        for (const QString &l : m_languages) f.append(csvField(name(r.name, l)));
        text += f.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace kz::lcd
