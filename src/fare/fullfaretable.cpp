/*
 * Holds a grid of fares by ticket and stop and converts it to and from CSV text. load() reads a
 * regular file up to a size cap and hands the bytes to fromCsv(), which decodes them, splits them
 * into rows, checks the numbering and then fills a table; toCsv() writes the same layout back. A
 * refusal gives a default table and a message, so a caller must look at the message, not at the
 * table. A file that does not exist gives a default table with no message, and *exists tells that
 * case apart.
 */
#include "fare/fullfaretable.h"

#include "platform/csvfield.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kz::fare {
namespace {

// `line` is where the row starts; a line break inside quotes makes a row span several lines.
struct Row {
    int line = 0;
    QStringList fields;
};

// Splits CSV text into rows (quotes as RFC 4180 has them, empty lines skipped). False with
// *error at a quote left open, a row of more than maxFields fields or more than maxRows rows.
bool splitRows(const QString &text, int maxFields, int maxRows, std::vector<Row> &rows, QString *error)
{
    Row row;
    QString cur;
    // `quoted` is true between quotes, `wasQuoted` until the field ends, and `any` once the row
    // holds a character, even a blank or a comma.
    bool quoted = false, wasQuoted = false, any = false;
    int line = 1;
    row.line = 1;
    auto endField = [&] {
        row.fields.append(wasQuoted ? cur : cur.trimmed());
        cur.clear();
        wasQuoted = false;
        if (row.fields.size() > maxFields) {
            *error = QStringLiteral("%1行目: 項目が多すぎます（%2項目まで）。").arg(row.line).arg(maxFields);
            return false;
        }
        return true;
    };
    auto endRow = [&] {
        // This adds one empty field for an empty line too; the reset of the row below discards it.
        if (!endField()) return false;
        if (any) {
            // maxRows counts the header, hence the maxRows - 1 stops in the message. Empty lines
            // do not count.
            if (int(rows.size()) == maxRows) {
                *error = QStringLiteral("%1行目: 行が多すぎます（見出しのほか停留所%2行まで）。").arg(row.line).arg(maxRows - 1);
                return false;
            }
            rows.push_back(std::move(row));
        }
        row = Row();
        any = false;
        return true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // A doubled quote inside quotes stands for one: "a""b" reads as a"b.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cur += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') ++line;
                cur += c;
            }
            continue;
        }
        if (c == u'\n' || c == u'\r') {
            // CR LF is one line end, so that the line numbers in the messages stay right; a lone
            // CR ends a row too.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            if (!endRow()) return false;
            row.line = ++line;
            continue;
        }
        any = true;
        // A quote opens a quoted field when nothing but blanks came before it, and those blanks
        // are dropped. In ab"c it is an ordinary character.
        if (c == u'"' && cur.trimmed().isEmpty()) {
            quoted = wasQuoted = true;
            cur.clear();
        } else if (c == u',') {
            if (!endField()) return false;
        } else {
            cur += c;
        }
    }
    if (quoted) {
        *error = QStringLiteral("%1行目: 引用符「\"」が閉じられていません。").arg(row.line);
        return false;
    }
    // Takes the last row when the text does not end in a line break; after a final line break
    // there is nothing to add.
    return endRow();
}

// A whole number in ASCII decimal with an optional sign, within an Int16.
bool parseInt16(const QString &s, qint16 *value)
{
    // Six characters hold -32768, and the limit keeps v far from overflowing an int. It also
    // refuses 0000012, though its value would fit.
    if (s.isEmpty() || s.size() > 6) return false;
    qsizetype i = 0;
    const bool negative = s[0] == u'-';
    if (negative || s[0] == u'+') ++i;
    if (i == s.size()) return false;
    int v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        v = v * 10 + (s[i].unicode() - '0');
    }
    if (negative) v = -v;
    // Tested after the sign is applied, so that -32768 passes and 32768 does not.
    if (v < -32768 || v > 32767) return false;
    *value = qint16(v);
    return true;
}

QString at(int line, int field) { return QStringLiteral("%1行目 %2番目の項目").arg(line).arg(field); }

} // namespace

// Negative counts become 0 and large ones the maximum. m_fares is sized from the clamped members,
// so the class must declare both counts before it: members are initialised in declaration order.
FullFareTable::FullFareTable(int tickets, int stops)
    : m_tickets(std::clamp(tickets, 0, kMaxTickets)), m_stops(std::clamp(stops, 0, kMaxStops)),
      m_fares(std::size_t(m_tickets) * std::size_t(m_stops), 0)
{
    for (int i = 0; i < m_stops; ++i) m_names.append(QString());
}

qint16 FullFareTable::fare(int ticket, int stop) const
{
    if (ticket < 1 || ticket > m_tickets || stop < 1 || stop > m_stops) return 0;
    // The fares of one stop lie together: with 3 tickets, ticket 2 at stop 3 is index 2 * 3 + 1 =
    // 7.
    return m_fares[std::size_t(stop - 1) * std::size_t(m_tickets) + std::size_t(ticket - 1)];
}

void FullFareTable::setFare(int ticket, int stop, qint16 fare)
{
    // A fare outside the grid is dropped silently, where fare() would read 0.
    if (ticket < 1 || ticket > m_tickets || stop < 1 || stop > m_stops) return;
    m_fares[std::size_t(stop - 1) * std::size_t(m_tickets) + std::size_t(ticket - 1)] = fare;
}

QString FullFareTable::stopName(int stop) const { return stop >= 1 && stop <= m_stops ? m_names[stop - 1] : QString(); }

void FullFareTable::setStopName(int stop, const QString &name)
{
    if (stop >= 1 && stop <= m_stops) m_names[stop - 1] = name;
}

// Fares of 180, 0, 0 at stop 2 give the number, the name and 180, with no commas after it. A table
// without tickets or with fewer than two stops is written too, but fromCsv() refuses the result.
QByteArray FullFareTable::toCsv() const
{
    QString text = QStringLiteral("停留所,停留所名");
    for (int k = 1; k <= m_tickets; ++k) text += QLatin1Char(',') + QString::number(k);
    text += QLatin1Char('\n');
    for (int n = 1; n <= m_stops; ++n) {
        QString name = m_names[n - 1];
        if (name.size() > kMaxWrittenNameChars) {
            name.truncate(kMaxWrittenNameChars);
            // The cut may fall inside a surrogate pair; a lone half has no UTF-8 form.
            if (name.back().isHighSurrogate()) name.chop(1);
        }
        // Control characters would break the line; the name is only a guide here.
        for (QChar &c : name)
            if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
        text += QString::number(n) + QLatin1Char(',') + csvField(name);
        // Blank fares after the last fare of the line are left out.
        int last = m_tickets;
        while (last > 0 && fare(last, n) == 0) --last;
        for (int k = 1; k <= last; ++k) {
            const qint16 f = fare(k, n);
            text += QLatin1Char(',');
            // 0 is written as an empty cell, which reads back as 0. The comma stays, so 180, 0,
            // 200 becomes 180,,200 and 200 keeps its ticket.
            if (f != 0) text += QString::number(f);
        }
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

FullFareTable FullFareTable::fromCsv(const QByteArray &bytes, QString *error)
{
    QString ignored;
    QString &why = error ? *error : ignored;
    why.clear();
    if (bytes.size() > kMaxFileBytes) {
        why = QStringLiteral("ファイルが大きすぎます（%1 MiB まで）。").arg(kMaxFileBytes >> 20);
        return {};
    }
    // Stateless makes a sequence cut off at the end of the bytes an error instead of a state kept
    // for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        why = QStringLiteral("UTF-8 として読めないバイトがあります。");
        return {};
    }
    // A byte order mark left here would keep a quote before the first label from opening a quoted
    // field.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    std::vector<Row> rows;
    if (!splitRows(text, 2 + kMaxTickets, 1 + kMaxStops, rows, &why)) return {};
    if (rows.empty()) {
        why = QStringLiteral("見出しの行がありません。");
        return {};
    }
    // The header: two labels, then the ticket numbers 1, 2, ... in order.
    const Row &head = rows.front();
    // Empty cells at the end of the header are dropped, so 1,2,, after the labels means two
    // tickets. The labels' text is not checked.
    QStringList heads = head.fields;
    while (heads.size() > 2 && heads.back().isEmpty()) heads.removeLast();
    const int tickets = int(heads.size()) - 2;
    if (tickets < 1) {
        why = QStringLiteral("%1行目: 見出しに整理券番号（3番目の項目から 1, 2, 3 ...）がありません。").arg(head.line);
        return {};
    }
    // Ticket k stands at heads[k + 1], after the two labels. The comparison is by text, so 01 is
    // refused.
    for (int k = 1; k <= tickets; ++k)
        if (heads[k + 1] != QString::number(k)) {
            why = QStringLiteral("%1: 見出しの整理券番号は 1 から順に並べてください（%2 のところが「%3」です）。")
                      .arg(at(head.line, k + 2))
                      .arg(k)
                      .arg(heads[k + 1].left(20));
            return {};
        }
    const int stops = int(rows.size()) - 1;
    if (stops < 2) {
        why = QStringLiteral("停留所の行が%1行です。2行以上要ります。").arg(stops);
        return {};
    }
    FullFareTable table(tickets, stops);
    for (int n = 1; n <= stops; ++n) {
        const Row &r = rows[std::size_t(n)];
        qint16 number = 0;
        // Compared by value, unlike the header: 01 passes for stop 1. Every row has at least one
        // field, so fields[0] exists.
        if (!parseInt16(r.fields[0], &number) || number != n) {
            why = QStringLiteral("%1: 停留所の番号は 1 から順に並べてください（%2 のところが「%3」です）。")
                      .arg(at(r.line, 1))
                      .arg(n)
                      .arg(r.fields[0].left(20));
            return {};
        }
        table.setStopName(n, r.fields.value(1));
        for (int f = 3; f <= int(r.fields.size()); ++f) {
            const QString &cell = r.fields[f - 1];
            // Skipped before the ticket check, so spare commas past the header's last ticket do no
            // harm.
            if (cell.isEmpty()) continue;
            qint16 v = 0;
            if (f - 2 > tickets) {
                why = QStringLiteral("%1: 見出しにない整理券%2の運賃です（整理券は%3まで）。").arg(at(r.line, f)).arg(f - 2).arg(tickets);
                return {};
            }
            if (!parseInt16(cell, &v)) {
                why = QStringLiteral("%1: 「%2」は -32768〜32767 の整数ではありません。").arg(at(r.line, f), cell.left(20));
                return {};
            }
            table.setFare(f - 2, n, v);
        }
    }
    return table;
}

FullFareTable FullFareTable::load(const QString &path, QString *error, bool *exists)
{
    QString ignored;
    QString &why = error ? *error : ignored;
    why.clear();
    if (exists) *exists = false;
    const QByteArray name = QFile::encodeName(path);
    // Without blocking, so that a FIFO put in the table's place cannot hold the board.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {};
        if (exists) *exists = true;
        why = QStringLiteral("「%1」を開けません（%2）。").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    if (exists) *exists = true;
    struct stat st {};
    // Asked of the open descriptor, so the answer is about the file that will be read, even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = QStringLiteral("「%1」は普通のファイルではありません。").arg(path);
        return {};
    }
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        why = QStringLiteral("「%1」は大きすぎます（%2 MiB まで）。").arg(path).arg(kMaxFileBytes >> 20);
        return {};
    }
    QByteArray bytes;
    // One byte past the cap, so that a file over it can be told from one that just fits.
    bytes.resize(qsizetype(kMaxFileBytes) + 1);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t r = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            // close() may change errno, so it is kept for the message.
            const int e = errno;
            ::close(fd);
            why = QStringLiteral("「%1」を読めません（%2）。").arg(path, QString::fromLocal8Bit(std::strerror(e)));
            return {};
        }
        if (r == 0) break;
        got += r;
    }
    ::close(fd);
    bytes.truncate(got); // a file that grew past the cap meanwhile is refused by fromCsv
    FullFareTable t = fromCsv(bytes, &why);
    // Both texts go in with one arg() call, so a %2 in the path is not taken for a placeholder.
    if (!why.isEmpty()) why = QStringLiteral("「%1」: %2").arg(path, why);
    return t;
}

QString FullFareTable::fileName(const QString &route) { return route + QStringLiteral("fares.csv"); }

QString FullFareTable::pathBeside(const QString &hy3Path)
{
    const QFileInfo info(hy3Path);
    QString base = info.fileName();
    if (base.endsWith(QLatin1String(".hy3"), Qt::CaseInsensitive)) base.chop(4);
    const QString dir = info.path();
    // A bare 12.hy3 gives 12fares.csv, without the "." that QFileInfo reports as its folder;
    // ./12.hy3 gives ./12fares.csv.
    return dir == QLatin1String(".") && !hy3Path.startsWith(QLatin1String("./")) ? fileName(base)
                                                                                  : dir + QLatin1Char('/') + fileName(base);
}

} // namespace kz::fare
