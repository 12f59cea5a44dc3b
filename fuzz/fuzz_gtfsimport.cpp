// Fuzzes the whole GTFS import, zip reader included: the input chooses a feed (stops with names of
// every kind up to past the fare file's 65,535-byte length field, routes, services, trips, stop times,
// fares, readings), which is packed into a zip and imported with kazami-fare's import-gtfs. Either
// the import refuses, saying that nothing was written, and writes nothing; or every fare data file
// it wrote loads back through the board's own reader to the records of its pattern.
#include "faretool.h"

#include "fare/farefile.h"
#include "fare/fullfaretable.h"
#include "fare/faretable.h"
#include "gtfs/boardplan.h"
#include "gtfs/feed.h"
#include "gtfs/feedsource.h"
#include "gtfs/memory.h"
#include "platform/cp932.h"
#include "platform/kzerror.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdlib>

namespace {

// Turns the input into decisions, one byte each, so the same input gives the same feed. Once the
// bytes run out every further choice is 0, which lets even an empty input build a complete
// archive.
class Choices {
public:
    Choices(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    // n must be positive. The result lies in 0 to n - 1: a byte of 45 with n = 40 gives 5. One
    // byte is read, so an n above 256 would leave its upper values unreachable.
    int next(int n) { return m_pos < m_size ? m_data[m_pos++] % n : 0; }
    bool flag() { return next(2) == 1; }
    // The first byte chooses the length, 0 to max, and the bytes after it are taken as they are.
    // The result is shorter than chosen when the input ends first.
    QByteArray raw(int max)
    {
        QByteArray b;
        const int n = next(max + 1);
        for (int i = 0; i < n && m_pos < m_size; ++i) b += char(m_data[m_pos++]);
        return b;
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Wraps a CSV field in quotes and doubles the quotes inside it, so that a name with a comma, a
// line break or a quote stays one field.
QByteArray quoted(const QByteArray &field)
{
    QByteArray q = field;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// Ten of the forty values pick a special name and the other thirty an ordinary numbered one, so
// stops often share a name. An exhausted input picks case 0, the overlong name.
QByteArray stopName(Choices &c)
{
    // The long ones now and then: each takes the name machinery some milliseconds.
    switch (c.next(40)) {
    case 0: return QByteArray(65536, 'A');                        // one past the length field
    // 32768 characters at two bytes each make 65536 bytes in code page 932, again one past the
    // field.
    case 1: return QString(32768, QChar(0x3042)).toUtf8();        // two bytes a character
    case 2: return QByteArray(65535, 'B');                        // exactly the field
    case 3: return QString(21846, QChar(0x20BB7)).toUtf8();      // outside code page 932
    case 4: return c.raw(12);                                     // any bytes
    case 5: return QByteArray("中央,駅前");
    case 6: return QByteArray("改行\nあり");
    case 7: return QByteArray("引用\"符");
    case 8: return QByteArray();
    case 9: return QByteArray("한국");
    default: return "停留所" + QByteArray::number(c.next(100));
    }
}

QByteArray feedZip(Choices &c, const QString &path)
{
    QMap<QByteArray, QByteArray> t;
    t["agency.txt"] = "agency_id,agency_name,agency_url,agency_timezone\nA1,交通,https://example.invalid/,Asia/Tokyo\n";
    const int stops = 1 + c.next(10);
    QByteArray s = "stop_id,stop_name,zone_id\n";
    for (int i = 0; i < stops; ++i) {
        const int zone = c.next(5);
        s += "S" + QByteArray::number(i) + "," + quoted(stopName(c)) + "," + (zone ? "Z" + QByteArray::number(zone) : QByteArray()) + "\n";
    }
    t["stops.txt"] = s;
    static const char *const shortNames[] = {"1", "12", "99999", "100000", "", "A", "007", "12"};
    const int routes = 1 + c.next(3);
    QByteArray r = "route_id,agency_id,route_short_name,route_long_name,route_type\n";
    for (int i = 0; i < routes; ++i) r += "R" + QByteArray::number(i) + ",A1," + shortNames[c.next(8)] + ",線,3\n";
    t["routes.txt"] = r;
    t["calendar.txt"] = "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
                        "WD,1,1,1,1,1,0,0,20250101,20251231\nSAT,0,0,0,0,0,1,0,20250101,20251231\n";
    if (c.flag()) t["calendar_dates.txt"] = "service_id,date,exception_type\nSAT,20250505,1\nWD,20250505,2\n";
    const int trips = 1 + c.next(8);
    QByteArray tr = "route_id,service_id,trip_id,trip_headsign,direction_id\n";
    QByteArray st = "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    for (int i = 0; i < trips; ++i) {
        const QByteArray id = "T" + QByteArray::number(i);
        tr += "R" + QByteArray::number(c.next(routes)) + "," + (c.flag() ? "WD" : "SAT") + "," + id + "," +
              (c.flag() ? QByteArray("行先") : QByteArray()) + "," + QByteArray::number(c.next(3) - 1).replace("-1", "") + "\n";
        int n = c.next(12);
        // Now and then past the .hy3's 40 fare columns, for the whole fare table beside it.
        if (n == 11 && c.flag()) n = 41 + c.next(40);
        for (int k = 0; k < n; ++k)
            st += id + ",08:00:00,08:00:00,S" + QByteArray::number(c.next(stops)) + "," + QByteArray::number(k + 1) + "\n";
    }
    t["trips.txt"] = tr;
    t["stop_times.txt"] = st;
    if (c.flag()) {
        QByteArray a = "fare_id,price,currency_type,payment_method,transfers\n";
        QByteArray rules = "fare_id,route_id,origin_id,destination_id\n";
        const int fares = 1 + c.next(3);
        for (int i = 0; i < fares; ++i) {
            a += "F" + QByteArray::number(i) + "," + QByteArray::number(c.next(250) * 10 + (c.next(20) == 0 ? 40000 : 0)) + ",JPY,0,0\n";
            const int n = c.next(6);
            for (int k = 0; k < n; ++k) {
                const int o = c.next(5), d = c.next(5);
                rules += "F" + QByteArray::number(i) + "," + (c.flag() ? "R" + QByteArray::number(c.next(routes)) : QByteArray()) + "," +
                         (o ? "Z" + QByteArray::number(o) : QByteArray()) + "," + (d ? "Z" + QByteArray::number(d) : QByteArray()) + "\n";
            }
        }
        t["fare_attributes.txt"] = a;
        t["fare_rules.txt"] = rules;
    }
    if (c.flag()) {
        QByteArray tl = "table_name,field_name,language,translation,record_id\n";
        for (int i = 0; i < stops; ++i)
            if (c.flag()) tl += "stops,stop_name,ja-Hrkt," + quoted(c.flag() ? QByteArray("よみ") : stopName(c)) + ",S" + QByteArray::number(i) + "\n";
        t["translations.txt"] = tl;
    }

    const QByteArray folder = c.flag() ? QByteArray("feed/") : QByteArray();
    const bool store = c.flag();
    int err = 0;
    zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) std::abort();
    for (auto it = t.cbegin(); it != t.cend(); ++it) {
        zip_source_t *src = zip_source_buffer(z, it.value().constData(), zip_uint64_t(it.value().size()), 0);
        const zip_int64_t i = src ? zip_file_add(z, (folder + it.key()).constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) std::abort();
        if (store) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0) std::abort();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kz;
    gtfs::setMemoryCeiling(0); // libFuzzer limits memory its own way
    static QTemporaryDir dir;
    const QString zipPath = dir.filePath(QStringLiteral("feed.zip"));
    const QString outDir = dir.filePath(QStringLiteral("out"));
    Choices c(data, size);
    feedZip(c, zipPath);
    const std::optional<QDate> date = c.flag() ? std::optional<QDate>(QDate(2025, 5, 5)) : std::nullopt;

    QBuffer out, err;
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    const int status = faretool::importGtfs(zipPath, outDir, date, false, out, err);
    const QString message = QString::fromUtf8(err.data());
    if (status != 0) {
        // A refusal says so and leaves nothing, not even a staging folder.
        if (status != 1 || !message.contains(QStringLiteral("何も書き込んでいません"))) std::abort();
        if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != QStringList{"feed.zip"})
            std::abort();
        return 0;
    }

    // The same plan once more, and every fare data file it wrote read as route setting reads it.
    const auto source = gtfs::openFeed(zipPath);
    const gtfs::Feed feed = gtfs::readFeed(*source);
    const gtfs::BoardPlan plan = gtfs::planBoard(feed, date);
    gtfs::PatternMaker maker(feed);
    QSet<QString> numbers;
    for (const gtfs::PatternPlan &planned : plan.patterns) {
        if (!planned.number) continue;
        numbers.insert(QString::number(planned.number));
        const gtfs::Pattern p = maker.make(planned);
        FareTable table;
        RouteState state;
        FareFileReader reader(table, state);
        try {
            reader.open(QDir(outDir).filePath(QStringLiteral("%1.hy3").arg(p.number)));
            reader.load();
        } catch (const KzError &) {
            std::abort();
        }
        if (state.RecordCount != qint16(p.stops.size()) || reader.recordsStored() != int(p.stops.size())) std::abort();
        if (!reader.badNames().isEmpty()) std::abort();
        for (std::size_t i = 0; i < p.stops.size(); ++i) {
            const FareRecord &rec = table.record(int(i) + 1);
            const gtfs::PatternStop &ps = p.stops[i];
            if (rec.StopName != ps.name || rec.TicketNo != qint16(i + 1)) std::abort();
            if (cp932::byteLength(rec.StopName) > gtfs::kMaxNameBytes) std::abort();
            for (int k = 0; k < gtfs::kFareCells; ++k)
                if (rec.Column[std::size_t(k)] != ps.fares[std::size_t(k)]) std::abort();
        }
        // The whole fare table beside it exactly when the .hy3's 40 columns do not reach, read back
        // by the board's reader: every ticket, the first 40 as the .hy3 has them.
        const QString faresPath = QDir(outDir).filePath(fare::FullFareTable::fileName(QString::number(p.number)));
        QString error;
        bool exists = false;
        const fare::FullFareTable whole = fare::FullFareTable::load(faresPath, &error, &exists);
        if (exists != (p.stops.size() > std::size_t(gtfs::kFareCells))) std::abort();
        if (exists) {
            if (!error.isEmpty() || whole.stopCount() != int(p.stops.size()) || whole.ticketCount() != int(p.stops.size())) std::abort();
            for (int n = 1; n <= whole.stopCount(); ++n)
                for (int k = 1; k <= whole.ticketCount(); ++k) {
                    if (k >= n && whole.fare(k, n) != 0) std::abort();
                    if (k <= gtfs::kFareCells && whole.fare(k, n) != p.stops[std::size_t(n - 1)].fares[std::size_t(k - 1)]) std::abort();
                }
        }
    }
    // Nothing but the two lists, the set file naming every other one, and the written patterns'
    // own files.
    const QStringList written = QDir(outDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QFile setFile(QDir(outDir).filePath(QStringLiteral(".kazami-set")));
    if (!setFile.open(QIODevice::ReadOnly)) std::abort();
    QStringList named = QString::fromUtf8(setFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (named.isEmpty() || !named.takeFirst().startsWith(QLatin1String("kazami-set "))) std::abort();
    for (QString &n : named) {
        if (!n.startsWith(QLatin1String("set "))) std::abort();
        n = n.mid(4);
    }
    named.append(QStringLiteral(".kazami-set"));
    named.sort();
    QStringList sorted = written;
    sorted.sort();
    if (named != sorted) std::abort();
    for (const QString &f : written) {
        if (f == QLatin1String("readings.csv") || f == QLatin1String("routes.csv") || f == QLatin1String(".kazami-set")) continue;
        qsizetype digits = 0;
        while (digits < f.size() && f.at(digits).isDigit()) ++digits;
        if (!numbers.contains(f.left(digits))) std::abort();
    }
    if (QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) != (QStringList{"feed.zip", "out"}))
        std::abort();
    QDir(outDir).removeRecursively();
    return 0;
}
