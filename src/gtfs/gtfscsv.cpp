/*
 * Parses one CSV table as a stream. fill loads a block from the device, peek and get walk through
 * it, and readRecord splits it into field strings that are reused from row to row. The constructor
 * consumes the header, after which the caller looks up column indices once and alternates next
 * with the field accessors. Limits on bytes, records, fields and memory are checked while reading,
 * so an oversized table stops early. Errors are thrown as FeedError with the file and, where
 * known, the line and column.
 */
#include "gtfs/gtfscsv.h"

#include "gtfs/memory.h"

#include <algorithm>

#include <QStringDecoder>

namespace kz::gtfs {

// The field is shown only together with a line: a missing column gives "stops.txt:1:stop_id: ...",
// a file-wide error just "stops.txt: ...".
QString FeedError::toString() const
{
    QString where = file;
    if (line > 0) where += QStringLiteral(":%1").arg(line);
    if (line > 0 && !field.isEmpty()) where += QLatin1Char(':') + field;
    return where.isEmpty() ? message : where + QStringLiteral(": ") + message;
}

// Decodes each sequence to its code point so that the value can be checked too. E3 81 82 has
// length 3 and starts as 3, then becomes 0xC1 and finally 0x3042, which is above the minimum 0x800
// and accepted.
bool isUtf8(std::string_view b)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.data());
    const std::size_t n = b.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned cp = 0;
        unsigned min = 0;
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
        else return false;
        // A sequence cut off by the end of the input is refused before its missing bytes are read.
        if (n - i < std::size_t(len)) return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // The lead byte alone does not rule these out: E0 80 80 is an overlong zero, ED A0 80 the
        // surrogate 0xD800, and F4 90 80 80 gives 0x110000, past the last code point.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += std::size_t(len);
    }
    return true;
}

namespace {
// Every table's bounds: records and bytes. Far above any real feed (a large city's buses run to a
// few million stop times), low enough that a table cannot take the import's memory on its own.
struct TableLimits {
    // A negative record count means no limit on rows.
    const char *name;
    qint64 records;
    qint64 bytes;
};
constexpr qint64 MiB = qint64(1) << 20;
constexpr TableLimits kLimits[] = {
    {"agency.txt", 10'000, 16 * MiB},
    {"stops.txt", 1'000'000, 512 * MiB},
    {"routes.txt", 100'000, 64 * MiB},
    {"calendar.txt", 100'000, 64 * MiB},
    {"calendar_dates.txt", 5'000'000, 256 * MiB},
    {"trips.txt", 2'000'000, 512 * MiB},
    {"stop_times.txt", -1, 2048 * MiB}, // rows: the reader's own check, with its advice
    {"fare_attributes.txt", 100'000, 64 * MiB},
    {"fare_rules.txt", 5'000'000, 256 * MiB},
    {"translations.txt", 2'000'000, 512 * MiB},
};

constexpr std::size_t kBlock = 256 * 1024;
constexpr qint64 kReportEvery = 1 << 20;

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
} // namespace

// A file name not in kLimits keeps the defaults: any number of records, and kMaxFileBytes.
CsvTable::CsvTable(QIODevice &in, const QString &fileName, Progress progress)
    : m_in(in), m_file(fileName), m_progress(std::move(progress))
{
    // Whoever reads a table of the feed, its bounds hold.
    for (const TableLimits &l : kLimits)
        if (fileName == QLatin1String(l.name)) setLimits(l.records, l.bytes);
    // A small table (most of a feed's ten) needs no block of the largest size.
    qint64 want = qint64(kBlock);
    // A file of 10,000 bytes gets a buffer of 10,001 and one of 100 bytes gets 4,096; a sequential
    // device gets the full block.
    if (!in.isSequential()) want = std::clamp<qint64>(in.size() - in.pos() + 1, 4096, want);
    m_buf.resize(std::size_t(want));
    // The BOM goes before parsing: a quoted first header name follows it.
    if (fill() && m_len >= 3 && std::string_view(m_buf.data(), 3) == "\xEF\xBB\xBF") m_pos = 3;
    // Calls readRecord directly, not next, so the header does not count against the record limit.
    if (!readRecord()) throw FeedError{m_file, 0, {}, QStringLiteral("空のファイルです（見出し行がありません）。")};
    m_header.clear();
    for (int i = 0; i < m_count; ++i) {
        m_header.emplace_back(trimmed(m_fields[std::size_t(i)]));
    }
    // Until the first next() there is no current record, and raw() gives empty for every column.
    m_count = 0;
}

// The match is exact, including case; if a header name occurs twice, the first column wins.
int CsvTable::column(std::string_view name) const
{
    for (std::size_t i = 0; i < m_header.size(); ++i)
        if (m_header[i] == name) return int(i);
    return -1;
}

int CsvTable::require(std::string_view name) const
{
    const int c = column(name);
    if (c < 0)
        throw FeedError{m_file, 1, QString::fromUtf8(name.data(), qsizetype(name.size())),
                        QStringLiteral("必要な列「%1」がありません。").arg(QString::fromUtf8(name.data(), qsizetype(name.size())))};
    return c;
}

QString CsvTable::columnName(int col) const
{
    if (col < 0 || std::size_t(col) >= m_header.size()) return QString();
    return QString::fromUtf8(m_header[std::size_t(col)].data(), qsizetype(m_header[std::size_t(col)].size()));
}

void CsvTable::fail(int col, const QString &message) const
{
    throw FeedError{m_file, m_recordLine, columnName(col), message};
}

// Overwrites the whole block, so it may be called only once m_pos has reached m_len. Returns false
// at the end of the input and keeps doing so without touching the device again.
bool CsvTable::fill()
{
    if (m_eof) return false;
    const qint64 n = m_in.read(m_buf.data(), qint64(m_buf.size()));
    if (n <= 0) {
        if (n < 0) throw FeedError{m_file, m_line, {}, QStringLiteral("読み込めません（%1）。").arg(m_in.errorString())};
        m_eof = true;
        return false;
    }
    m_pos = 0;
    m_len = std::size_t(n);
    m_consumed += n;
    if (m_consumed > m_maxBytes)
        throw FeedError{m_file, m_line, {}, QStringLiteral("ファイルが大きすぎます（%1 MiB まで）。").arg(m_maxBytes >> 20)};
    // Checked once per block, which also catches growth in what the caller keeps from the rows.
    checkMemory(m_file, m_line);
    if (m_progress && m_consumed - m_lastReport >= kReportEvery) {
        m_lastReport = m_consumed;
        m_progress(m_consumed);
    }
    return true;
}

inline int CsvTable::peek()
{
    if (m_pos == m_len && !fill()) return -1;
    // The cast keeps a byte such as 0xFF at 255, distinct from the -1 that means end of input.
    return static_cast<unsigned char>(m_buf[m_pos]);
}

inline int CsvTable::get()
{
    const int c = peek();
    if (c >= 0) ++m_pos;
    return c;
}

// Leaves the record in the first m_count entries of m_fields; entries beyond that are leftovers of
// longer rows. A last line without a line break still counts as a record, and "a," yields two
// fields, the second empty.
bool CsvTable::readRecord()
{
    int c;
    for (;;) { // empty lines
        c = peek();
        if (c < 0) return false;
        if (c == '\n') { get(); ++m_line; continue; }
        if (c == '\r') {
            get();
            if (peek() == '\n') get();
            ++m_line;
            continue;
        }
        break;
    }
    // Set after the empty lines are skipped, so errors name the line where the record starts even
    // if quoted line breaks carry it further.
    m_recordLine = m_line;
    m_count = 0;
    qint64 bytes = 0;
    auto tooLong = [&] {
        throw FeedError{m_file, m_recordLine, {}, QStringLiteral("行が長すぎます（1 MiB まで）。")};
    };
    for (;;) {
        if (m_count == kMaxFields) throw FeedError{m_file, m_recordLine, {}, QStringLiteral("項目が多すぎます（%1個まで）。").arg(kMaxFields)};
        if (std::size_t(m_count) == m_fields.size()) m_fields.emplace_back();
        std::string &f = m_fields[std::size_t(m_count)];
        f.clear();
        ++m_count;
        c = peek();
        // A quote is special only as the very first byte of a field; elsewhere in an unquoted
        // field it is kept as text.
        if (c == '"') {
            get();
            for (;;) {
                c = get();
                if (c < 0) throw FeedError{m_file, m_recordLine, columnName(m_count - 1), QStringLiteral("引用符「\"」が閉じられていません。")};
                if (c == '"') {
                    if (peek() == '"') { get(); f += '"'; continue; }
                    break;
                }
                // A CRLF inside quotes is counted once, at its '\n'; a lone '\r' counts by itself.
                if (c == '\n' || (c == '\r' && peek() != '\n')) ++m_line;
                f += char(c);
                if (++bytes > kMaxRecordBytes) tooLong();
            }
            c = peek();
            if (c >= 0 && c != ',' && c != '\r' && c != '\n')
                throw FeedError{m_file, m_line, columnName(m_count - 1), QStringLiteral("閉じた引用符のあとに文字があります。")};
        } else {
            // The common case: scan the block for the end of the field.
            for (;;) {
                // A field may run past the block's end. The part found so far is already appended,
                // so refilling loses nothing and the scan goes on in the new block.
                if (m_pos == m_len && !fill()) { c = -1; break; }
                std::size_t e = m_pos;
                while (e < m_len && m_buf[e] != ',' && m_buf[e] != '\n' && m_buf[e] != '\r') ++e;
                f.append(m_buf.data() + m_pos, e - m_pos);
                bytes += qint64(e - m_pos);
                if (bytes > kMaxRecordBytes) tooLong();
                m_pos = e;
                if (e < m_len) { c = static_cast<unsigned char>(m_buf[e]); break; }
            }
        }
        if (c == ',') { get(); continue; }
        if (c == '\r') { get(); if (peek() == '\n') get(); }
        else if (c == '\n') get();
        ++m_line;
        return true;
    }
}

void CsvTable::setLimits(qint64 maxRecords, qint64 maxBytes)
{
    m_maxRecords = maxRecords;
    m_maxBytes = std::min(maxBytes, kMaxFileBytes);
}

bool CsvTable::next()
{
    const bool got = readRecord();
    if (got && m_maxRecords >= 0 && ++m_records > m_maxRecords)
        throw FeedError{m_file, m_recordLine, {}, QStringLiteral("行が多すぎます（%1行まで）。").arg(m_maxRecords)};
    // fill reports only after each further 1 MiB, so the end needs this last call to bring
    // progress to the full count.
    if (!got && m_progress) m_progress(m_consumed);
    return got;
}

// The view points into m_fields and is valid only until the next call of next(). Blanks are
// trimmed even if they stood inside quotes, and the bytes are not checked as UTF-8.
std::string_view CsvTable::raw(int col) const
{
    if (col < 0 || col >= m_count) return {};
    return trimmed(m_fields[std::size_t(col)]);
}

QString CsvTable::text(int col) const
{
    const std::string_view s = raw(col);
    if (!isUtf8(s)) fail(col, QStringLiteral("UTF-8 として読めないバイトがあります。"));
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string_view CsvTable::requireRaw(int col) const
{
    const std::string_view s = raw(col);
    if (s.empty()) fail(col, QStringLiteral("値がありません。"));
    if (!isUtf8(s)) fail(col, QStringLiteral("UTF-8 として読めないバイトがあります。"));
    return s;
}

qint64 CsvTable::number(int col, qint64 max) const
{
    const std::string_view s = requireRaw(col);
    qint64 v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') fail(col, QStringLiteral("0以上の整数ではありません（「%1」）。").arg(text(col).left(20)));
        v = v * 10 + (ch - '0');
        // Testing after each digit stops a long run early: with max 100, "105" goes 1, 10, 105 and
        // fails there. Leading zeros pass, so "007" is 7.
        if (v > max) fail(col, QStringLiteral("値が大きすぎます（%1まで）。").arg(max));
    }
    return v;
}

} // namespace kz::gtfs
