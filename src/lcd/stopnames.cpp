/*
 * Holds a table of stop names with their readings and translations, and converts it from and to
 * CSV text. Loading runs from the file's bytes through UTF-8 decoding and splitCsv into rows of
 * fields, which parse maps to columns and hands to add. The row list keeps file order for writing,
 * while a hash from name to row position serves lookups, so the two must change together. Writing
 * quotes fields so that splitCsv gives the same text back.
 */
#include "lcd/stopnames.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kz::lcd {
namespace {

// Outer blanks force quotes as well, because splitCsv trims unquoted fields: " a" written bare
// would come back as "a".
QString field(const QString &f)
{
    if (!f.contains(QLatin1Char(',')) && !f.contains(QLatin1Char('"')) && !f.contains(QLatin1Char('\n')) &&
        !f.contains(QLatin1Char('\r')) && f.trimmed() == f)
        return f;
    QString q = f;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Splits CSV text into rows of fields (quotes as RFC 4180 has them). False at a quote left open
// or a row of too many fields, with the line in *badLine.
bool splitCsv(const QString &text, std::vector<QStringList> &rows, int maxFields, int *badLine)
{
    QStringList row;
    QString cur;
    bool quoted = false;
    bool wasQuoted = false;
    int line = 1;
    int rowLine = 1;
    const auto endField = [&] {
        // Blanks inside quotes are data and stay; around a bare field they are dropped.
        row.append(wasQuoted ? cur : cur.trimmed());
        cur.clear();
        wasQuoted = false;
        return row.size() <= maxFields;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // A quoted field may span lines, so its breaks count too, or later error lines
                // would be too low.
                if (c == u'\n') ++line;
                cur += c;
            }
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks precede it; in a"b it is an
        // ordinary character.
        if (c == u'"' && cur.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            cur.clear();
        } else if (c == u',') {
            if (!endField()) {
                *badLine = rowLine;
                return false;
            }
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            if (!endField()) {
                *badLine = rowLine;
                return false;
            }
            // A blank line yields one empty field and is dropped, though still counted; a line
            // holding just a comma has two fields and is kept.
            if (!(row.size() == 1 && row[0].isEmpty())) rows.push_back(row);
            row.clear();
            rowLine = ++line;
        } else {
            cur += c;
        }
    }
    if (quoted) {
        *badLine = rowLine;
        return false;
    }
    // The last row may lack a line break; after a final break both are empty and no row is added.
    if (!cur.isEmpty() || !row.isEmpty()) {
        if (!endField()) {
            *badLine = rowLine;
            return false;
        }
        if (!(row.size() == 1 && row[0].isEmpty())) rows.push_back(row);
    }
    return true;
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
    m_languages = standardLanguages();
    m_rows.clear();
    m_index.clear();
}

void StopNames::add(StopNameRow row)
{
    // Returns before the languages are merged, so an ignored row adds no columns.
    if (row.name.isEmpty() || m_index.contains(row.name)) return;
    for (auto it = row.names.cbegin(); it != row.names.cend(); ++it)
        if (!m_languages.contains(it.key())) m_languages.append(it.key());
    // The position is taken before the push and the name is read before the move; swapping these
    // lines would break both.
    m_index.insert(row.name, int(m_rows.size()));
    m_rows.push_back(std::move(row));
}

void StopNames::addLanguages(const QStringList &languages)
{
    // With name and reading taking two of the 64 columns, nothing is appended here once 62
    // languages are held.
    for (const QString &l : languages)
        if (!l.isEmpty() && !m_languages.contains(l) && m_languages.size() < kMaxColumns - 2) m_languages.append(l);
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
    return r ? r->names.value(language) : QString();
}

bool StopNames::parse(const QByteArray &bytes, QString *error)
{
    clear();
    const auto fail = [&](const QString &message) {
        clear();
        if (error) *error = message;
        return false;
    };
    if (bytes.size() > kMaxFileBytes) return fail(QStringLiteral("4 MiB を超えるため読みません。"));
    // Stateless makes a character cut off at the end of the bytes an error instead of being held
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) return fail(QStringLiteral("UTF-8 の文字でないバイトがあります。"));
    // A byte order mark left in place would stick to the first field and hide the "name" header.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    std::vector<QStringList> rows;
    int badLine = 0;
    if (!splitCsv(text, rows, kMaxColumns, &badLine))
        return fail(QStringLiteral("%1 行目を読めません（引用符が閉じていないか、列が多すぎます）。").arg(badLine));
    if (rows.empty()) return true;
    QStringList columns{QStringLiteral("name"), QStringLiteral("reading")};
    columns += standardLanguages();
    std::size_t first = 0;
    // Without a header the first row is data and the default column order applies.
    if (rows[0].value(0).compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
        columns = rows[0];
        first = 1;
    }
    for (std::size_t i = first; i < rows.size(); ++i) {
        const QStringList &r = rows[i];
        StopNameRow row;
        row.name = r.value(0);
        row.reading = r.value(1);
        // Short rows read as blank, and fields past the last column are ignored: under the default
        // columns, "A,b,C" sets only "en".
        for (int c = 2; c < columns.size(); ++c)
            if (!columns[c].isEmpty() && !r.value(c).isEmpty()) row.names.insert(columns[c], r.value(c));
        add(std::move(row));
    }
    // Keeps header languages that no stop has a name in, so toCsv writes their columns again.
    for (int c = 2; c < columns.size(); ++c)
        if (!columns[c].isEmpty() && !m_languages.contains(columns[c])) m_languages.append(columns[c]);
    return true;
}

bool StopNames::load(const QString &path, QString *error)
{
    clear();
    const QFileInfo info(path);
    if (!info.exists()) return true;
    QFile f(path);
    if (!info.isFile() || info.size() > kMaxFileBytes || !f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("「%1」を読めません。").arg(path);
        return false;
    }
    QString why;
    // Asking for one byte over the limit lets parse reject a file that grew after the size check.
    if (!parse(f.read(kMaxFileBytes + 1), &why)) {
        if (error) *error = QStringLiteral("「%1」: %2").arg(path, why);
        return false;
    }
    return true;
}

QByteArray StopNames::toCsv() const
{
    QStringList header{QStringLiteral("name"), QStringLiteral("reading")};
    for (const QString &l : m_languages) header.append(field(l));
    QString text = header.join(QLatin1Char(',')) + QLatin1Char('\n');
    for (const StopNameRow &r : m_rows) {
        QStringList f{field(r.name), field(r.reading)};
        // A language the row lacks gives an empty field, which keeps later columns aligned with
        // the header.
        for (const QString &l : m_languages) f.append(field(r.names.value(l)));
        text += f.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace kz::lcd
