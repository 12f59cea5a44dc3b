// Import time and peak memory of kazami-fare import-gtfs on a generated feed: 100 routes, 2,000
// stops, 500,000 stop times. The tool runs as its own process so that its peak memory is its own.
#include "benchtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace {

// Stop ids follow from these counts as r * kStopsPerRoute + s, so each route owns a block of 20:
// route 2 has S40 to S59.
constexpr int kRoutes = 100;
constexpr int kStopsPerRoute = 20;  // 2,000 stops, each route its own
constexpr int kTripsPerRoute = 250; // 25,000 trips of 20 stops: 500,000 stop times
// Must divide kStopsPerRoute evenly. 20 / 5 puts 4 stops in a zone; with 6 zones the quotient
// would be 3, and stop 19 would land in zone 6, for which no fare rule is written.
constexpr int kZonesPerRoute = 5;

// Collects text in memory and writes it in blocks of about 1 MiB, so that half a million short
// lines don't each cost a file write.
class Writer {
public:
    explicit Writer(const QString &path) : m_file(path) { m_ok = m_file.open(QIODevice::WriteOnly); }
    // Whatever is left below the block size reaches the file here; m_file is destroyed, and so
    // closed, after this body.
    ~Writer() { flush(); }
    // Literals convert to QByteArray. Pass a single character as a string too: a char would
    // promote to int and come out as its number.
    Writer &operator<<(const QByteArray &b) { m_buf += b; if (m_buf.size() > (1 << 20)) flush(); return *this; }
    Writer &operator<<(int v) { return *this << QByteArray::number(v); }
    bool ok() const { return m_ok; }

private:
    // A failure sticks: once m_ok is false nothing more is written, but the buffer is still
    // emptied so it can't grow without bound.
    void flush() { m_ok = m_ok && m_file.write(m_buf) == m_buf.size(); m_buf.clear(); }
    QFile m_file;
    QByteArray m_buf;
    bool m_ok = false;
};

bool writeFeed(const QDir &d)
{
    Writer agency(d.filePath("agency.txt")), stops(d.filePath("stops.txt")), routes(d.filePath("routes.txt")),
        cal(d.filePath("calendar.txt")), trips(d.filePath("trips.txt")), times(d.filePath("stop_times.txt")),
        attrs(d.filePath("fare_attributes.txt")), rules(d.filePath("fare_rules.txt")), tr(d.filePath("translations.txt"));
    agency << "agency_id,agency_name,agency_url,agency_timezone\nA,ベンチ交通,https://example.invalid/,Asia/Tokyo\n";
    stops << "stop_id,stop_name,stop_lat,stop_lon,zone_id\n";
    routes << "route_id,agency_id,route_short_name,route_long_name,route_type\n";
    cal << "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n"
           "WD,1,1,1,1,1,0,0,20250101,20251231\nHO,0,0,0,0,0,1,1,20250101,20251231\n";
    trips << "route_id,service_id,trip_id,trip_headsign,direction_id\n";
    times << "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n";
    attrs << "fare_id,price,currency_type,payment_method,transfers\n";
    rules << "fare_id,route_id,origin_id,destination_id\n";
    tr << "table_name,field_name,language,translation,record_id,record_sub_id,field_value\n";
    // Fares rise by 40 a step: F0 is 170, F1 is 210, up to F4 at 330.
    for (int z = 0; z < kZonesPerRoute; ++z) attrs << "F" << z << "," << 170 + 40 * z << ",JPY,0,0\n";
    for (int r = 0; r < kRoutes; ++r) {
        routes << "R" << r << ",A," << r + 1 << ",ベンチ線" << r << ",3\n";
        for (int s = 0; s < kStopsPerRoute; ++s) {
            const int id = r * kStopsPerRoute + s;
            stops << "S" << id << ",停留所" << id << ",35.0,139.0,Z" << r << "_" << s / (kStopsPerRoute / kZonesPerRoute) << "\n";
            tr << "stops,stop_name,ja-Hrkt,ていりゅうじょ" << id << ",S" << id << ",,\n";
        }
        // Every ordered pair of the route's zones gets a rule, 25 a route, priced by distance:
        // zone 1 to zone 4 gives F3, 290. The route number inside the zone id keeps the routes
        // apart, since route_id is left empty.
        for (int a = 0; a < kZonesPerRoute; ++a)
            for (int b = 0; b < kZonesPerRoute; ++b)
                rules << "F" << std::abs(a - b) << ",,Z" << r << "_" << a << ",Z" << r << "_" << b << "\n";
        for (int t = 0; t < kTripsPerRoute; ++t) {
            const int dir = t % 2;
            // Every fifth trip (t = 4, 9, ...) runs on the weekend service, the others on
            // weekdays.
            trips << "R" << r << "," << (t % 5 == 4 ? "HO" : "WD") << ",T" << r << "_" << t << ",行先" << dir << "," << dir << "\n";
            for (int s = 0; s < kStopsPerRoute; ++s) {
                // Odd trips run the stops backwards: on route 2 the first stop is 40 + 19 = 59.
                const int stop = r * kStopsPerRoute + (dir ? kStopsPerRoute - 1 - s : s);
                const QByteArray hm = QByteArray::number(6 + t / 20).rightJustified(2, '0') + ":" +
                                      QByteArray::number((t * 3 + s) % 60).rightJustified(2, '0') + ":00";
                times << "T" << r << "_" << t << "," << hm << "," << hm << ",S" << stop << "," << s + 1 << "\n";
            }
        }
    }
    return agency.ok() && stops.ok() && routes.ok() && cal.ok() && trips.ok() && times.ok() && attrs.ok() && rules.ok() && tr.ok();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // An argument that is not a number converts to 0 and is raised to one run.
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    QTemporaryDir dir;
    const QString feed = dir.filePath(QStringLiteral("feed"));
    QDir().mkpath(feed);
    QElapsedTimer gen;
    gen.start();
    if (!dir.isValid() || !writeFeed(QDir(feed))) {
        out << "kazami-gtfs-bench: cannot write the feed\n";
        return 2;
    }
    // The size is read after writeFeed has returned, when its writers are gone and their last
    // blocks written.
    out << "feed: " << kRoutes << " routes, " << kRoutes * kStopsPerRoute << " stops, "
        << kRoutes * kTripsPerRoute * kStopsPerRoute << " stop times ("
        << QString::number(double(QFileInfo(QDir(feed).filePath("stop_times.txt")).size()) / 1e6, 'f', 1)
        << " MB stop_times.txt), written in " << gen.elapsed() << " ms\n";

    kzbench::Figure time{QStringLiteral("import-gtfs, whole feed (time)"), {}, 3000};
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.setStandardErrorFile(QProcess::nullDevice()); // its progress lines
        p.setStandardOutputFile(QProcess::nullDevice());
        // Started before the process, so the figure includes launching it.
        QElapsedTimer t;
        t.start();
        // All runs share one output folder, so from the second run on it already exists.
        p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("import-gtfs"), QStringLiteral("--force"), feed,
                                              dir.filePath(QStringLiteral("out"))});
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            out << "kazami-gtfs-bench: the import failed (" << p.exitCode() << ")\n";
            return 2;
        }
        time.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    rusage ru{};
    // Covers only children that have been waited for, so it follows the loop. ru_maxrss is the
    // largest single child's peak, not a sum: the worst of all runs.
    getrusage(RUSAGE_CHILDREN, &ru);
    const double peakMb = double(ru.ru_maxrss) / 1024.0; // kilobytes on Linux
    kzbench::Table table;
    table.add(time);
    const bool met = table.print(out);
    // Judged apart from the table, whose figures are times.
    const bool memMet = peakMb < 200;
    out << "peak memory of the import (max RSS): " << QString::number(peakMb, 'f', 1) << " MB, goal < 200 MB, "
        << (memMet ? "ok" : "MISSED") << "\n";
    out << "written: " << QDir(dir.filePath(QStringLiteral("out"))).entryList({QStringLiteral("*.hy3")}, QDir::Files).size()
        << " fare data files\n";
    // 1 means a goal was missed; 2, returned above, means the bench could not run.
    return met && memMet ? 0 : 1;
}
