#include "fare/farefile.h"

#include "platform/appinfo.h"
#include "platform/cp932.h"
#include "platform/inputfile.h"
#include "platform/kzerror.h"

#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace kz {
namespace {
// A record with an empty name: the name's length, the ticket number and 150 columns.
constexpr qsizetype kSmallestRecord = 2 + 2 + 2 * FareRecord::kColumns;
} // namespace

FareFileReader::FareFileReader(FareTable &table, RouteState &state) : m_table(table), m_state(state) {}

FareFileReader::~FareFileReader() { close(); }

void FareFileReader::close()
{
    if (m_file.isOpen()) m_file.close();
}

void FareFileReader::fail(int number, const QString &description)
{
    // Closes first because the throw leaves the reader alive, and it must not keep the file open.
    close();
    throw KzError(number, description);
}

void FareFileReader::open(const QString &path)
{
    close();
    m_path = path;
    m_badNames.clear();
    // Never created, never waited on: a pipe or a device in the file's place is refused like a folder.
    const InputResult opened = openInputFile(path, m_file);
    if (opened.fault == InputFault::Missing) throw KzError(err::FileNotFound);
    if (!opened.ok()) throw KzError(err::PathFileAccess);

    uchar raw[2] = {0, 0};
    const qint64 got = m_file.read(reinterpret_cast<char *>(raw), 2);
    if (got < 0) fail(err::DeviceIo, KzError::standardDescription(err::DeviceIo));
    // A file too short to hold the count reads as holding no records.
    m_count = got == 2 ? qFromLittleEndian<qint16>(raw) : 0;
    m_state.RecordCount = m_count;
}

void FareFileReader::load()
{
    m_stored = -1;
    if (!m_file.isOpen()) throw KzError(err::BadFileNameOrNumber);

    const int n = m_count > 0 ? m_count : 0;
    // Read record by record, and no further than one record past what the table holds (that one
    // is refused by the table as the board always did): a file of any length costs at most 302
    // records of reading and memory, and a count the file cannot hold costs nothing beyond its end.
    const int toRead = std::min(n, FareTable::kSize + 1);
    std::vector<FareRecord> scratch;
    scratch.reserve(static_cast<size_t>(std::min<qint64>(toRead, m_file.size() / kSmallestRecord + 1)));
    QByteArray part;
    auto take = [&](qsizetype len, int recordNo) -> const QByteArray & {
        part.resize(len);
        const qint64 got = len == 0 ? 0 : m_file.read(part.data(), len);
        if (got < 0) fail(err::DeviceIo, KzError::standardDescription(err::DeviceIo));
        if (got < len) {
            fail(err::InputPastEnd,
                 QStringLiteral("運賃データ「%1」は%2件目のデータの途中で終わっています（全%3件のはずです）。")
                     .arg(QFileInfo(m_path).fileName())
                     .arg(recordNo)
                     .arg(n));
        }
        return part;
    };
    for (int e = 1; e <= toRead; ++e) {
        FareRecord &r = scratch.emplace_back();
        const quint16 len = qFromLittleEndian<quint16>(take(2, e).constData());
        const QByteArray &name = take(len, e);
        qsizetype valid = 0;
        r.StopName = cp932::decode(name, &valid);
        if (valid != name.size()) m_badNames.append(e);
        const QByteArray &body = take(2 + 2 * FareRecord::kColumns, e);
        r.TicketNo = qFromLittleEndian<qint16>(body.constData());
        for (int k = 0; k < FareRecord::kColumns; ++k)
            r.Column[static_cast<size_t>(k)] = qFromLittleEndian<qint16>(body.constData() + 2 + 2 * k);
    }
    close();

    m_table.ClearFareData();
    m_stored = 0;
    for (int e = 1; e <= toRead; ++e) {
        const FareRecord &r = scratch[static_cast<size_t>(e - 1)];
        m_table.SetFareData(e, 1, r.StopName);
        m_table.SetFareData(e, 2, r.TicketNo);
        for (int f = 3; f <= FareTable::kLastField; ++f)
            m_table.SetFareData(e, f, r.Column[static_cast<size_t>(f - 3)]);
        m_stored = e;
    }
}

qint64 routeNumber(const QString &routeText)
{
    const QString t = routeText.trimmed();
    qint64 v = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        v = v * 10 + (c.unicode() - '0');
        // Stops long digit strings well before qint64 could overflow.
        if (v > 99999999999LL) break;
    }
    return v;
}

QString fareFileName(const QString &folder, const QString &routeText)
{
    // Leading zeros vanish in the number, so "00123" and "123" both give 123.hy3, and text without
    // a leading digit gives 0.hy3.
    return appinfo::withTrailingSlash(folder) + QString::number(routeNumber(routeText)) + QStringLiteral(".hy3");
}

} // namespace kz
