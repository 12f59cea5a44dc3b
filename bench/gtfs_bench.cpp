// The GTFS import as a user meets it, the tool run as its own process so that its peak memory is
// its own:
//   - import-gtfs of a generated feed of 100 routes and 2,000 stops, timed over several runs, at
//     500,000 stop times; then once each at 0.5, 2 and 5 million stop times, with the peak resident
//     memory per stop time;
//   - with --caps, every table at its row cap (and the two corners that were quadratic: one trip of
//     a million stops, two million trips of one pattern with distinct headsigns), each once: the
//     time (goal 60 s) and peak memory (the import's ceiling is 768 MiB; a feed that needs more
//     is refused with the ceiling's message, which counts as held).
#include "benchtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the import
// gets this process's environment.
extern char **environ;

namespace {

constexpr int kRoutes = 100;
// Has to stay a multiple of kZonesPerRoute. With 20 and 5 a zone holds 4 stops, and stops 0 to 19
// fall into zones 0 to 4; a remainder would give a zone number that no fare rule knows.
constexpr int kStopsPerRoute = 20; // 2,000 stops, each route its own
constexpr int kZonesPerRoute = 5;

// Gathers text and writes it in blocks of about a megabyte, as the feeds run to millions of short
// rows.
class Writer {
public:
    explicit Writer(const QString &path) : m_file(path) { m_ok = m_file.open(QIODevice::WriteOnly); }
    // Writes what is left in the buffer, so a file is complete only once its Writer is gone. The
    // feed functions keep their Writers local, and the import starts after they have returned.
    ~Writer() { flush(); }
    Writer &operator<<(const QByteArray &b) { m_buf += b; if (m_buf.size() > (1 << 20)) flush(); return *this; }
    // Takes the bytes up to the terminating zero as they stand, so the Japanese text in the
    // literals goes out in the encoding of the source.
    Writer &operator<<(const char *s) { return *this << QByteArray(s); }
    Writer &operator<<(qint64 v) { return *this << QByteArray::number(v); }
    Writer &operator<<(int v) { return *this << QByteArray::number(v); }
    bool ok() const { return m_ok; }

private:
    // After a failure m_ok stays false and the && skips further writes. The buffer is emptied
    // either way, so it cannot grow without end behind a full disk.
    void flush() { m_ok = m_ok && m_file.write(m_buf) == m_buf.size(); m_buf.clear(); }
    QFile m_file;
    QByteArray m_buf;
    // False until the file has opened, which also keeps flush() from writing to a file that is not
    // open.
    bool m_ok = false;
};

// The usual feed: tripsPerRoute trips of 20 stops on each of 100 routes, fares by zones, readings.
bool writeFeed(const QDir &d, int tripsPerRoute)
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
    // The fare's number is the distance in zones: F0 costs 170, F1 210 and so on up to F4 at 330.
    for (int z = 0; z < kZonesPerRoute; ++z) attrs << "F" << z << "," << 170 + 40 * z << ",JPY,0,0\n";
    for (int r = 0; r < kRoutes; ++r) {
        routes << "R" << r << ",A," << r + 1 << ",ベンチ線" << r << ",3\n";
        for (int s = 0; s < kStopsPerRoute; ++s) {
            // Numbered through all routes, so no two routes share a stop. Route 3, stop 5 is S65
            // in zone Z3_1, as 5 / 4 = 1.
            const int id = r * kStopsPerRoute + s;
            stops << "S" << id << ",停留所" << id << ",35.0,139.0,Z" << r << "_" << s / (kStopsPerRoute / kZonesPerRoute) << "\n";
            tr << "stops,stop_name,ja-Hrkt,ていりゅうじょ" << id << ",S" << id << ",,\n";
        }
        // Each ordered pair of a route's zones gets the fare of their distance: Z3_0 to Z3_4 takes
        // F4. That is 25 rules a route and 2,500 in all, and none joins two routes.
        for (int a = 0; a < kZonesPerRoute; ++a)
            for (int b = 0; b < kZonesPerRoute; ++b)
                rules << "F" << std::abs(a - b) << ",,Z" << r << "_" << a << ",Z" << r << "_" << b << "\n";
        for (int t = 0; t < tripsPerRoute; ++t) {
            // Even trips go out and odd ones come back, each direction with its own headsign.
            const int dir = t % 2;
            // Every fifth trip belongs to the weekend service HO, the rest to WD.
            trips << "R" << r << "," << (t % 5 == 4 ? "HO" : "WD") << ",T" << r << "_" << t << ",行先" << dir << "," << dir << "\n";
            for (int s = 0; s < kStopsPerRoute; ++s) {
                // The way back counts the route's stops down from its last: on route 2 it begins
                // at 40 + 19 = S59 and ends at S40. The stop_sequence still rises from 1 in both
                // directions.
                const int stop = r * kStopsPerRoute + (dir ? kStopsPerRoute - 1 - s : s);
                const QByteArray hm = QByteArray::number(6 + t / 20 % 18).rightJustified(2, '0') + ":" +
                                      QByteArray::number((t * 3 + s) % 60).rightJustified(2, '0') + ":00";
                times << "T" << r << "_" << t << "," << hm << "," << hm << ",S" << stop << "," << s + 1 << "\n";
            }
        }
    }
    return agency.ok() && stops.ok() && routes.ok() && cal.ok() && trips.ok() && times.ok() && attrs.ok() && rules.ok() && tr.ok();
}

// A feed of the fewest rows but for what the case makes large. Each table is written by the case
// when it names it, else minimal: one agency, one route R0, service WD, trip T0 over S0 and S1.
struct Tables {
    // A function left unset means the minimal rows. One that is set but writes nothing leaves the
    // table with its header alone, which is how a case asks for no fares.
    std::function<void(Writer &)> agency, stops, routes, calendar, calendarDates, trips, stopTimes, fareAttributes, fareRules,
        translations;
};

bool writeCase(const QDir &d, const Tables &t)
{
    // The header is written in either case, so a body supplies rows only and has to keep to the
    // column order given here.
    auto table = [&](const char *name, const char *header, const std::function<void(Writer &)> &body, const char *minimal) {
        Writer w(d.filePath(QString::fromLatin1(name)));
        w << header;
        if (body) body(w);
        else w << minimal;
        return w.ok();
    };
    bool ok = table("agency.txt", "agency_id,agency_name,agency_url,agency_timezone\n", t.agency,
                    "A,交通,https://example.invalid/,Asia/Tokyo\n");
    // The call stands before "&& ok" so that the remaining tables are still written after one has
    // failed; the other way round they would be skipped.
    ok = table("stops.txt", "stop_id,stop_name,stop_lat,stop_lon,zone_id\n", t.stops, "S0,駅前,35.0,139.0,Z0\nS1,港,35.0,139.0,Z1\n") && ok;
    ok = table("routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n", t.routes, "R0,A,1,線,3\n") && ok;
    ok = table("calendar.txt", "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\n",
               t.calendar, "WD,1,1,1,1,1,0,0,20250101,20251231\n") && ok;
    // An optional file in GTFS: it is made only for a case that fills it, and otherwise does not
    // exist at all.
    if (t.calendarDates) ok = table("calendar_dates.txt", "service_id,date,exception_type\n", t.calendarDates, "") && ok;
    ok = table("trips.txt", "route_id,service_id,trip_id,trip_headsign\n", t.trips, "R0,WD,T0,行先\n") && ok;
    ok = table("stop_times.txt", "trip_id,arrival_time,departure_time,stop_id,stop_sequence\n", t.stopTimes,
               "T0,08:00:00,08:00:00,S0,1\nT0,08:05:00,08:05:00,S1,2\n") && ok;
    ok = table("fare_attributes.txt", "fare_id,price,currency_type,payment_method,transfers\n", t.fareAttributes, "F0,200,JPY,0,0\n") && ok;
    ok = table("fare_rules.txt", "fare_id,route_id,origin_id,destination_id\n", t.fareRules, "F0,,Z0,Z1\n") && ok;
    // The columns differ from those writeFeed() uses: here trans_id holds the text being
    // translated, so the case below puts the stop's name there and not its id.
    if (t.translations) ok = table("translations.txt", "trans_id,lang,translation\n", t.translations, "") && ok;
    return ok;
}

struct Result {
    // False when the process could not be started or waited for; the other fields then mean
    // nothing.
    bool ran = false;
    // The exit code, or 128 plus the signal's number when a signal ended the process.
    int status = -1;
    double seconds = 0;
    // In units of 1024 KiB, taken for this one child.
    double peakMb = 0;
    QString lastLine; // of standard error
};

// Runs import-gtfs as a child and takes its own peak resident memory from wait4.
Result importOnce(const QString &feed, const QString &out, const QStringList &extra = {})
{
    // The output folder and the file of error text beside it are removed at the end, so runs can
    // use the same path one after another. The time covers the whole life of the process, its
    // start and exit included.
    Result r;
    const QString errPath = out + QStringLiteral(".err");
    QList<QByteArray> args{QByteArrayLiteral(KZ_FARE_TOOL), "import-gtfs", "--force"};
    // Options go before the two folders, which are the last arguments.
    for (const QString &e : extra) args.append(e.toLocal8Bit());
    args.append(QFile::encodeName(feed));
    args.append(QFile::encodeName(out));
    // The pointers lead into the byte arrays in args, so args must neither change nor go away
    // between here and the spawn. The closing null is how the child finds the end of its
    // arguments.
    std::vector<char *> argv;
    for (QByteArray &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const QByteArray err = QFile::encodeName(errPath);
    // Error text goes to a file rather than a pipe. This process sits in wait4 and reads nothing
    // meanwhile, so a pipe that filled up would stop the child for good.
    posix_spawn_file_actions_addopen(&actions, 2, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    // The tool's path is used as given, with no search in PATH. A failure comes back as the
    // returned error number, not through errno.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    int status = 0;
    rusage ru{};
    // wait4 gives the usage of just this child. RUSAGE_CHILDREN would give the largest of all
    // children so far, and a small import after a large one would show the large one's peak.
    if (wait4(pid, &status, 0, &ru) != pid) return r;
    r.seconds = double(clock.nsecsElapsed()) / 1e9;
    r.ran = true;
    // A child killed by signal 9 gives 137, which no caller takes for success or for a refusal.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakMb = double(ru.ru_maxrss) / 1024.0; // kilobytes on Linux
    QFile f(errPath);
    if (f.open(QIODevice::ReadOnly)) {
        // Empty parts are dropped because the text normally ends in a newline, which would
        // otherwise make the last line empty.
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        r.lastLine = lines.isEmpty() ? QString() : lines.last().trimmed();
    }
    QFile::remove(errPath);
    QDir(out).removeRecursively();
    return r;
}

QString mb(double v) { return QString::number(v, 'f', 0); }

// Every table at its row cap, and the two former quadratic corners. True when each finished in 60 s
// and held the ceiling (stayed under it, or was refused with its message).
bool capsSection(QTextStream &out, const QDir &base)
{
    constexpr double kGoalSeconds = 60;
    constexpr double kCeilingMb = 768;
    // The tables are held as functions, so a case costs almost nothing until writeCase() runs it.
    struct Case {
        const char *name;
        qint64 rows;
        Tables tables;
        QStringList extra;
    };
    // The count is captured by value, since the returned function runs long after this call has
    // ended. The stops S0 to S(n-1) it names have to come from the same case's stops table.
    const auto stopsOfTrip = [](qint64 n) {
        return [n](Writer &w) {
            for (qint64 i = 0; i < n; ++i) w << "T0,08:00:00,08:00:00,S" << i << "," << i + 1 << "\n";
        };
    };
    std::vector<Case> cases;
    {
        Tables t;
        t.agency = [](Writer &w) {
            for (int i = 0; i < 10000; ++i) w << "A" << i << ",交通" << i << ",https://example.invalid/,Asia/Tokyo\n";
        };
        // The minimal route names agency A, which this case's own agency table does not contain,
        // so the route is given again with A0.
        t.routes = [](Writer &w) { w << "R0,A0,1,線,3\n"; };
        cases.push_back({"agency.txt: 10,000 agencies", 10000, t, {}});
    }
    {
        Tables t;
        // S0 and S1 are among them and the zones alternate between Z0 and Z1, so the minimal trip
        // and the minimal fare rule still fit.
        t.stops = [](Writer &w) {
            for (int i = 0; i < 1000000; ++i) w << "S" << i << ",停留所" << i << ",35.0,139.0,Z" << i % 2 << "\n";
        };
        cases.push_back({"stops.txt: 1,000,000 stops", 1000000, t, {}});
    }
    {
        Tables t;
        t.stops = [](Writer &w) {
            for (int i = 0; i < 1000000; ++i) w << "S" << i << ",停留所" << i << ",35.0,139.0,\n";
        };
        t.stopTimes = stopsOfTrip(1000000);
        // Empty functions, not unset ones: unset, they would bring back the minimal fare and its
        // rule.
        t.fareAttributes = [](Writer &) {};
        t.fareRules = [](Writer &) {};
        cases.push_back({"one trip of 1,000,000 stops, no fares", 1000000, t, {}});
    }
    {
        Tables t;
        t.routes = [](Writer &w) {
            for (int i = 0; i < 100000; ++i) w << "R" << i << ",A," << i + 1 << ",線" << i << ",3\n";
        };
        cases.push_back({"routes.txt: 100,000 routes", 100000, t, {}});
    }
    {
        Tables t;
        t.calendar = [](Writer &w) {
            for (int i = 0; i < 100000; ++i) w << "C" << i << ",1,1,1,1,1,0,0,20250101,20251231\n";
        };
        // The trip uses the last service of the table, so the service it needs comes after all the
        // others. The --date passed is a Monday within the range, on which that service runs.
        t.trips = [](Writer &w) { w << "R0,C99999,T0,行先\n"; };
        cases.push_back({"calendar.txt: 100,000 services (--date)", 100000, t, {QStringLiteral("--date"), QStringLiteral("20250505")}});
    }
    {
        Tables t;
        t.calendar = [](Writer &w) {
            for (int i = 0; i < 50000; ++i) w << "C" << i << ",1,1,1,1,1,0,0,20250101,20251231\n";
        };
        // 50,000 services with 100 dates each make the 5,000,000 rows. Dates run backwards within
        // a service, so the reader gets them unsorted, and types 1 (added) and 2 (removed)
        // alternate. They lie three days apart from the first; the --date passed is 124 days after
        // it, no multiple of 3, so the weekly calendar decides alone.
        t.calendarDates = [](Writer &w) {
            const QDate first(2025, 1, 1);
            for (int s = 0; s < 50000; ++s)
                for (int k = 99; k >= 0; --k) w << "C" << s << "," << first.addDays(k * 3).toString(QStringLiteral("yyyyMMdd")).toLatin1() << "," << 1 + k % 2 << "\n";
        };
        t.trips = [](Writer &w) { w << "R0,C49999,T0,行先\n"; };
        cases.push_back({"calendar_dates.txt: 5,000,000 dates (--date)", 5000000, t, {QStringLiteral("--date"), QStringLiteral("20250505")}});
    }
    {
        Tables t;
        // F0 is still there for the minimal rule; the prices repeat from 100 to 1,099.
        t.fareAttributes = [](Writer &w) {
            for (int i = 0; i < 100000; ++i) w << "F" << i << "," << 100 + i % 1000 << ",JPY,0,0\n";
        };
        cases.push_back({"fare_attributes.txt: 100,000 fares", 100000, t, {}});
    }
    {
        // 224 zones, every pair a rule, for each of 100 routes: 5,017,600 rules; one trip over
        // the 224 stops, so that its 301-stop table is looked up.
        Tables t;
        t.stops = [](Writer &w) {
            for (int i = 0; i < 224; ++i) w << "S" << i << ",停留所" << i << ",35.0,139.0,Z" << i << "\n";
        };
        t.routes = [](Writer &w) {
            for (int i = 0; i < 100; ++i) w << "R" << i << ",A," << i + 1 << ",線" << i << ",3\n";
        };
        t.stopTimes = stopsOfTrip(224);
        // Routes R0 to R98 get a rule for each of the 224 x 224 = 50,176 ordered zone pairs: 99 x
        // 50,176 = 4,967,424. The minimal trip runs on R0, so its route has rules, and all of them
        // lead to the minimal fare F0.
        t.fareRules = [](Writer &w) {
            for (int r = 0; r < 99; ++r)
                for (int a = 0; a < 224; ++a)
                    for (int b = 0; b < 224; ++b) w << "F0,R" << r << ",Z" << a << ",Z" << b << "\n";
        };
        cases.push_back({"fare_rules.txt: 4,967,424 rules", 99 * 224 * 224, t, {}});
    }
    {
        // Two million trips of one pattern, each its own headsign.
        Tables t;
        t.trips = [](Writer &w) {
            for (int i = 0; i < 2000000; ++i) w << "R0,WD,T" << i << ",行先" << i << "\n";
        };
        // All trips call at S0 and S1 at the same times, so only the headsigns tell them apart.
        // The table has two rows a trip, four million in all.
        t.stopTimes = [](Writer &w) {
            for (int i = 0; i < 2000000; ++i) w << "T" << i << ",08:00:00,08:00:00,S0,1\nT" << i << ",08:05:00,08:05:00,S1,2\n";
        };
        cases.push_back({"trips.txt: 2,000,000 trips, one pattern, distinct headsigns", 2000000, t, {}});
    }
    {
        Tables t;
        t.stops = [](Writer &w) {
            for (int i = 0; i < 200000; ++i) w << "S" << i << ",停留所" << i << ",35.0,139.0,Z" << i % 2 << "\n";
        };
        // 200,000 stop names in 10 languages make the 2,000,000 rows. The name built here has to
        // match the stop_name above letter for letter, as it is the key.
        t.translations = [](Writer &w) {
            static const char *langs[] = {"ja-Hrkt", "en", "zh-Hans", "zh-Hant", "ko", "th", "vi", "fr", "de", "es"};
            for (int i = 0; i < 200000; ++i)
                for (const char *l : langs) w << "停留所" << i << "," << l << ",name" << i << l << "\n";
        };
        cases.push_back({"translations.txt: 2,000,000 translations", 2000000, t, {}});
    }
    for (const qint64 n : {qint64(10000000), qint64(20000000)}) {
        // One trip that goes round three stops: the stop-time cap in one pattern (not written).
        Tables t;
        t.stops = [](Writer &w) { w << "S0,駅前,35.0,139.0,Z0\nS1,港,35.0,139.0,Z1\nS2,丘,35.0,139.0,Z1\n"; };
        // n is captured by value because the function runs only after this loop has ended. The
        // stops repeat as S0, S1, S2, S0 while the stop_sequence keeps rising, so one trip passes
        // each stop millions of times.
        t.stopTimes = [n](Writer &w) {
            for (qint64 i = 0; i < n; ++i) w << "T0,08:00:00,08:00:00,S" << i % 3 << "," << i + 1 << "\n";
        };
        cases.push_back({n == 20000000 ? "stop_times.txt: one trip of 20,000,000 stop times (the cap)"
                                       : "stop_times.txt: one trip of 10,000,000 stop times",
                         n, t, {}});
    }

    out << "\nevery table at its cap (goal: <= " << kGoalSeconds << " s each; resident memory held under "
        << kCeilingMb << " MiB or refused with the ceiling's message)\n";
    // Turns false at the first miss and stays so, but the remaining cases still run and print.
    bool all = true;
    for (const Case &c : cases) {
        const QString feed = base.filePath(QStringLiteral("cap"));
        // One feed exists at a time: the folder is emptied before each case, so no optional table
        // of an earlier one stays behind, and again after it to free the disk.
        QDir(feed).removeRecursively();
        QDir().mkpath(feed);
        QElapsedTimer gen;
        gen.start();
        if (!writeCase(QDir(feed), c.tables)) {
            out << "  " << c.name << ": cannot write the feed\n";
            all = false;
            continue;
        }
        const Result r = importOnce(feed, base.filePath(QStringLiteral("capout")), c.extra);
        // Recognised by words from the tool's own message in its last line of error text. If that
        // wording changes there, it has to change here too, or a refusal above the ceiling counts
        // as missed.
        const bool ceilingTold = r.status == 1 && r.lastLine.contains(QStringLiteral("メモリが上限"));
        const bool held = r.peakMb < kCeilingMb || ceilingTold; // peakMb is in MiB (ru_maxrss / 1024)
        // Status 1 is accepted beside 0, because a refusal is an allowed outcome. A process ended
        // by a signal has 128 or more and misses, however quick and small it was.
        const bool met = r.ran && r.seconds <= kGoalSeconds && held && (r.status == 0 || r.status == 1);
        all = all && met;
        out << "  " << QString::fromUtf8(c.name).leftJustified(62) << QString::number(r.seconds, 'f', 1).rightJustified(6) << " s  "
            << mb(r.peakMb).rightJustified(5) << " MiB peak  status " << r.status << "  " << (met ? "ok" : "MISSED");
        if (r.status != 0) out << "  (" << r.lastLine.left(80) << ")";
        out << "\n";
        out.flush();
        QDir(feed).removeRecursively();
    }
    return all;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    int runs = 5;
    bool caps = false;
    // The arguments may come in any order. What is not --caps is read as the number of runs, the
    // last one counting; text that is not a number gives 0 and so 1 run.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--caps")) caps = true;
        else runs = std::max(1, a.toInt());
    }
    QTemporaryDir dir;
    const QString feed = dir.filePath(QStringLiteral("feed"));
    QDir().mkpath(feed);
    QElapsedTimer gen;
    gen.start();
    // 250 trips on each of 100 routes with 20 stops make 500,000 stop times. The same 250 stands
    // in the line printed below and has to change with it.
    if (!dir.isValid() || !writeFeed(QDir(feed), 250)) {
        out << "kazami-gtfs-bench: cannot write the feed\n";
        return 2;
    }
    out << "feed: " << kRoutes << " routes, " << kRoutes * kStopsPerRoute << " stops, "
        << kRoutes * 250 * kStopsPerRoute << " stop times ("
        << QString::number(double(QFileInfo(QDir(feed).filePath("stop_times.txt")).size()) / 1e6, 'f', 1)
        << " MB stop_times.txt), written in " << gen.elapsed() << " ms\n";

    kzbench::Figure time{QStringLiteral("import-gtfs, whole feed (time)"), {}, 3000};
    double peakMb = 0;
    for (int i = 0; i < runs; ++i) {
        const Result r = importOnce(feed, dir.filePath(QStringLiteral("out")));
        // A failed import ends the bench at once, since its time would say nothing about a whole
        // import.
        if (!r.ran || r.status != 0) {
            out << "kazami-gtfs-bench: the import failed (" << r.status << ": " << r.lastLine << ")\n";
            return 2;
        }
        time.ms.push_back(r.seconds * 1000);
        // The highest peak of all runs is held against the goal, while the time goes by its
        // median.
        peakMb = std::max(peakMb, r.peakMb);
    }
    kzbench::Table table;
    table.add(time);
    const bool met = table.print(out);
    const bool memMet = peakMb < 200;
    out << "peak memory of the import (max RSS): " << QString::number(peakMb, 'f', 1) << " MB, goal < 200 MB, "
        << (memMet ? "ok" : "MISSED") << "\n";

    // The same feed at three sizes, once each: time and resident bytes per stop time.
    out << "\nimport at three sizes (once each; resident bytes per stop time = peak resident / stop times)\n";
    // These give 0.5, 2 and 5 million stop times. They have no goal and do not enter the exit
    // status; a failed import is marked in its line.
    for (const int trips : {250, 1000, 2500}) {
        const QString sized = dir.filePath(QStringLiteral("sized"));
        QDir(sized).removeRecursively();
        QDir().mkpath(sized);
        const qint64 stopTimes = qint64(kRoutes) * trips * kStopsPerRoute;
        if (!writeFeed(QDir(sized), trips)) {
            out << "kazami-gtfs-bench: cannot write the feed\n";
            return 2;
        }
        const Result r = importOnce(sized, dir.filePath(QStringLiteral("out")));
        // A peak of 100 MiB at 500,000 stop times is 104,857,600 / 500,000, shown as 210 bytes.
        // The process's fixed share is included, so it weighs most at the smallest size.
        out << "  " << QString::number(double(stopTimes) / 1e6, 'f', 1).rightJustified(4) << " M stop times: "
            << QString::number(r.seconds, 'f', 1).rightJustified(5) << " s, " << mb(r.peakMb).rightJustified(4) << " MiB peak, "
            << QString::number(r.peakMb * 1024 * 1024 / double(stopTimes), 'f', 0).rightJustified(4) << " bytes a stop time"
            << (r.status == 0 ? "" : "  FAILED") << "\n";
        out.flush();
        QDir(sized).removeRecursively();
    }
    // Without --caps the left side is true and the long section is not run at all.
    const bool capsMet = !caps || capsSection(out, QDir(dir.path()));
    // 0 when the time, the memory and, if asked for, the caps are all met, 1 when one is missed; 2
    // above means that a feed or the timed import failed.
    return met && memMet && capsMet ? 0 : 1;
}
