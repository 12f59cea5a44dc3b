/*
 * Plays one timetable trip from a GTFS feed onto a board, stop by stop, at real or scaled speed.
 * TripBook loads a feed once and then answers for single trips, rereading the stop times for each
 * because the board plan does not hold them. The finished Trip, with a time on every stop and no
 * time running backwards, is what drive() relies on: it sets the route, then alternates between
 * waiting on a DriveTime and stepping the board. SystemDriveTime does that waiting on the real
 * clock and gives up as soon as the interrupt is raised. Failures travel as a bool with an error
 * text while reading, and as an exit status while driving.
 */
#include "drive.h"

#include "gtfs/boardplan.h"
#include "gtfs/feed.h"
#include "gtfs/feedsource.h"
#include "gtfs/gtfscsv.h"
#include "interrupt.h"
#include "tripstep.h"

#include <QEventLoop>
#include <QFileDevice>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kz::ctl {
namespace {

constexpr const char *kProgram = "kazami-ctl";

void put(QIODevice &d, const QString &s)
{
    // Flushing file devices after each piece makes progress lines appear as they happen, even when
    // output is redirected. Other devices, such as an in-memory buffer, just take the write.
    d.write(s.toUtf8());
    if (auto *f = qobject_cast<QFileDevice *>(&d)) f->flush();
}

int fail(QIODevice &err, const Answer &a)
{
    put(err, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), a.message));
    // The numbers match ExitUsage and ExitRefused in ctltool.h.
    return a.kind == Answer::BadArguments ? 2 : 1;
}

// Stop times of one trip in stop_sequence order: the board plan keeps the stops, not their times.
bool readTimes(const gtfs::FeedSource &source, const QString &tripId, std::vector<std::pair<quint32, int>> *out,
               QString *error)
{
    const auto in = source.open(QStringLiteral("stop_times.txt"));
    gtfs::CsvTable t(*in, QStringLiteral("stop_times.txt"));
    const int trip = t.require("trip_id");
    const int seq = t.require("stop_sequence");
    const int arrival = t.column("arrival_time");
    const int departure = t.column("departure_time");
    const QByteArray id = tripId.toUtf8();
    const std::string_view wanted(id.constData(), std::size_t(id.size()));
    while (t.next()) {
        // Compared as raw UTF-8 bytes, so rows of other trips are skipped without building a
        // QString for each.
        if (t.raw(trip) != wanted) continue;
        std::string_view text = t.raw(arrival);
        if (text.empty()) text = t.raw(departure);
        // -1 marks a stop with neither arrival nor departure. It is not an error here; trip()
        // fills it in from the neighbours. Text that is present but malformed does fail the whole
        // read.
        int seconds = -1;
        if (!text.empty()) {
            seconds = gtfsSeconds(text);
            if (seconds < 0) {
                *error = QStringLiteral("stop_times.txt:%1: 時刻「%2」が読めません（H:MM:SS）。")
                             .arg(t.line()).arg(QString::fromUtf8(text.data(), qsizetype(text.size())).left(20));
                return false;
            }
        }
        out->emplace_back(quint32(t.number(seq, 0x7FFFFFFF)), seconds);
    }
    // Rows may stand in any order in the file. Being stable, the sort leaves rows with equal
    // sequence numbers in file order.
    std::stable_sort(out->begin(), out->end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return true;
}

} // namespace

int gtfsSeconds(std::string_view s)
{
    // H:MM:SS or HH:MM:SS, hours up to 99 (a trip may run past midnight: 25:10:00).
    const std::size_t c1 = s.find(':');
    // The position of the first colon fixes the whole shape: exactly six characters must follow
    // the hours, with the second colon three places on. "8:05:00" has c1 = 1 and size 7 and
    // passes; "8:05" has size 4 and gives -1. The size test comes first, so s[c1 + 3] stays in
    // range.
    if (c1 == std::string_view::npos || c1 < 1 || c1 > 2 || s.size() != c1 + 6 || s[c1 + 3] != ':') return -1;
    auto digits = [&](std::size_t from, std::size_t n, int *v) {
        *v = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            *v = *v * 10 + (s[i] - '0');
        }
        return true;
    };
    int h = 0, m = 0, sec = 0;
    if (!digits(0, c1, &h) || !digits(c1 + 1, 2, &m) || !digits(c1 + 4, 2, &sec) || m > 59 || sec > 59) return -1;
    // Hours are not wrapped at 24: 25:10:00 becomes 90600, which keeps a trip past midnight in
    // ascending order.
    return h * 3600 + m * 60 + sec;
}

// The inverse of gtfsSeconds for times from zero up, with hours padded to two digits and not
// wrapped: 90600 gives 25:10:00.
QString timeText(int seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

struct TripBook::Data {
    QString path;
    // Kept open beyond the first read because trip() goes back to it for stop_times.txt.
    std::unique_ptr<gtfs::FeedSource> source;
    gtfs::Feed feed;
    gtfs::BoardPlan plan;
    // Holds just the trips the plan placed in a pattern. An id found in tripIndex but not here
    // exists in the feed yet has nothing to drive.
    std::unordered_map<QString, int> patternOf; // trip id → index into plan.patterns
    std::unordered_map<QString, int> tripIndex; // trip id → index into feed.trips
    std::optional<QDate> date;
};

TripBook::TripBook() = default;
TripBook::~TripBook() = default;

bool TripBook::open(const QString &feedPath, const std::optional<QDate> &date, QString *error)
{
    try {
        // Everything is built in a local object and moved into d at the end, so a FeedError
        // halfway leaves an earlier opened book as it was.
        auto data = std::make_unique<Data>();
        data->path = feedPath;
        data->date = date;
        data->source = gtfs::openFeed(feedPath);
        data->feed = gtfs::readFeed(*data->source);
        data->plan = gtfs::planBoard(data->feed, date);
        // emplace ignores an id already in the map, so a repeated trip id keeps its first index.
        for (std::size_t i = 0; i < data->feed.trips.size(); ++i) data->tripIndex.emplace(data->feed.trips[i].id, int(i));
        for (std::size_t p = 0; p < data->plan.patterns.size(); ++p)
            for (int t : data->plan.patterns[p].trips) data->patternOf.emplace(data->feed.trips[std::size_t(t)].id, int(p));
        d = std::move(data);
        return true;
    } catch (const gtfs::FeedError &e) {
        *error = QStringLiteral("フィード「%1」を読めません。\n  %2").arg(feedPath, e.toString());
        return false;
    }
}

int TripBook::routeOf(const QString &tripId) const
{
    // Zero stands for no route number, whether no feed is open, the trip is in no pattern, or the
    // pattern itself has number 0. trip() refuses such a pattern with its notes.
    if (!d) return 0;
    const auto p = d->patternOf.find(tripId);
    if (p == d->patternOf.end()) return 0;
    return gtfs::PatternMaker(d->feed).make(d->plan.patterns[std::size_t(p->second)]).number;
}

bool TripBook::trip(const QString &tripId, Trip *trip, QString *error) const
{
    if (!d) return false;
    try {
        const auto found = d->tripIndex.find(tripId);
        if (found == d->tripIndex.end()) {
            *error = QStringLiteral("便「%1」はフィード「%2」にありません（trips.txt の trip_id）。").arg(tripId, d->path);
            return false;
        }
        const gtfs::GtfsTrip &gtrip = d->feed.trips[std::size_t(found->second)];
        const auto p = d->patternOf.find(tripId);
        if (p == d->patternOf.end()) {
            *error = d->date ? QStringLiteral("便「%1」は %2 に運行しません。").arg(tripId, d->date->toString(QStringLiteral("yyyyMMdd")))
                             : QStringLiteral("便「%1」には停車（stop_times.txt）がありません。").arg(tripId);
            return false;
        }
        const gtfs::Pattern pattern = gtfs::PatternMaker(d->feed).make(d->plan.patterns[std::size_t(p->second)]);
        if (!pattern.number) {
            *error = QStringLiteral("便「%1」の系統は import-gtfs が運賃データに書き出さない系統です（%2）。")
                         .arg(tripId, pattern.notes.join(QStringLiteral(" / ")));
            return false;
        }
        std::vector<std::pair<quint32, int>> times;
        if (!readTimes(*d->source, tripId, &times, error)) return false;
        // The names come from the pattern and the times from a second read of the feed; the loop
        // below pairs them by index, which needs equal counts.
        if (times.size() != pattern.stops.size()) {
            *error = QStringLiteral("便「%1」の停車の数が読むたびに違います。").arg(tripId);
            return false;
        }
        Trip t;
        t.id = tripId;
        t.route = pattern.number;
        const gtfs::GtfsRoute &route = d->feed.routes[std::size_t(pattern.route)];
        t.routeName = !route.longName.isEmpty() ? route.longName : route.shortName;
        t.headsign = gtrip.headsign;
        for (std::size_t i = 0; i < times.size(); ++i) {
            TripStop ts;
            ts.name = pattern.stops[i].name;
            ts.stopId = d->feed.stops[std::size_t(pattern.stops[i].stop)].id;
            ts.sequence = times[i].first;
            ts.time = times[i].second;
            ts.timed = times[i].second >= 0;
            t.stops.push_back(std::move(ts));
        }
        // Stops without a time (not timing points) are placed evenly between their neighbours.
        const std::size_t n = t.stops.size();
        // Both ends need real times: the first anchors the interpolation and the last guarantees
        // that the search for the next timed stop ends.
        if (!t.stops.front().timed || !t.stops.back().timed) {
            *error = QStringLiteral("便「%1」の始発か終着に時刻がありません（stop_times.txt）。").arg(tripId);
            return false;
        }
        for (std::size_t i = 1; i + 1 < n; ++i) {
            if (t.stops[i].timed) continue;
            std::size_t next = i + 1;
            while (!t.stops[next].timed) ++next;
            const TripStop &before = t.stops[i - 1];
            const int span = t.stops[next].time - before.time;
            // Stop i - 1 already has a time, given or just computed, so the divisor is the number
            // of gaps from it to the next timed stop. With 8:00, blank, blank, 8:09, the first
            // blank gets 540 / 3 = 180 s, so 8:03; the second gets 360 / 2 = 180 s, so 8:06.
            t.stops[i].time = before.time + int(std::lround(double(span) / double(next - i + 1)));
        }
        // A time before the one of the stop before waits for nothing.
        for (std::size_t i = 1; i < n; ++i) t.stops[i].time = std::max(t.stops[i].time, t.stops[i - 1].time);
        *trip = std::move(t);
        return true;
    } catch (const gtfs::FeedError &e) {
        *error = QStringLiteral("フィード「%1」を読めません。\n  %2").arg(d->path, e.toString());
        return false;
    }
}

bool readTrip(const QString &feedPath, const QString &tripId, const std::optional<QDate> &date, Trip *trip,
              QString *error)
{
    TripBook book;
    return book.open(feedPath, date, error) && book.trip(tripId, trip, error);
}

bool SystemDriveTime::waitUntil(const QDateTime &when)
{
    // An interrupt raised earlier must be caught before the loop starts, since raisedNow would
    // have been emitted before anything was connected to it.
    if (m_interrupt.raised()) return false;
    const qint64 ms = now().msecsTo(when);
    if (ms > 0) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&m_interrupt, &Interrupt::raisedNow, &loop, &QEventLoop::quit);
        // QTimer takes an int of milliseconds: a long wait is made of several.
        timer.start(int(std::min<qint64>(ms, 1 << 30)));
        loop.exec();
        if (!m_interrupt.raised() && now() < when) return waitUntil(when);
    }
    return !m_interrupt.raised();
}

// Expects at least one stop and a speed above zero, as the due times are divided by it. Returns 0
// at the terminus, otherwise the status from stopped() or fail().
int drive(const Trip &trip, double speed, Board &board, DriveTime &time, Interrupt &interrupt, QIODevice &out,
          QIODevice &err)
{
    const int n = int(trip.stops.size());
    QString title = QStringLiteral("系統 %1").arg(trip.route);
    QStringList about;
    if (!trip.routeName.isEmpty()) about.append(trip.routeName);
    if (!trip.headsign.isEmpty()) about.append(trip.headsign);
    if (!about.isEmpty()) title += QStringLiteral("（%1）").arg(about.join(QStringLiteral("、")));
    put(out, QStringLiteral("%1 便 %2: 停留所 %3、%4倍速\n").arg(title, trip.id).arg(n).arg(speed));

    auto stopped = [&](int shown) {
        // chopped(1) drops the message's last character so that the stop count can follow before
        // the closing full stop.
        put(err, QStringLiteral("%1: %2（停留所 %3/%4 まで）。\n")
                     .arg(QLatin1String(kProgram), interrupted(interrupt).message.chopped(1)).arg(shown).arg(n));
        return 1;
    };
    // A call cut short by the interrupt says where the board was left, as a wait does.
    auto failed = [&](const Answer &a, int shown) {
        // Losing the board counts as an interruption only when the interrupt was raised; otherwise
        // the answer is reported as an ordinary failure.
        if (interrupt.raised() && (a.kind == Answer::Interrupted || a.kind == Answer::NotRunning)) return stopped(shown);
        return fail(err, a);
    };

    Answer a = setTripRoute(board, trip);
    if (!a.ok()) return failed(a, 0);

    // The clock starts after the route is set, so that call's duration does not delay the stops.
    const QDateTime start = time.now();
    const int t0 = trip.stops.front().time;
    auto line = [&](int k) {
        const qint64 elapsed = start.msecsTo(time.now());
        // Converts real time back to timetable time: 60000 ms at speed 10 is 600 s after the first
        // stop's time.
        const int actual = t0 + int(std::lround(double(elapsed) * speed / 1000.0));
        const TripStop &ts = trip.stops[std::size_t(k - 1)];
        put(out, QStringLiteral("%1/%2  予定 %3%4  実際 %5（%6）  %7\n")
                     .arg(k, int(QString::number(n).size())).arg(n)
                     .arg(timeText(ts.time), ts.timed ? QStringLiteral(" ") : QStringLiteral("*"))
                     .arg(timeText(actual), time.now().toLocalTime().toString(QStringLiteral("HH:mm:ss")), ts.name));
    };
    line(1);
    for (int k = 2; k <= n; ++k) {
        // Measured from the start rather than from the previous stop, so slow board calls do not
        // add up. A stop 600 s into the trip is due after 60000 ms at speed 10.
        const qint64 due = qint64(std::llround(double(trip.stops[std::size_t(k - 1)].time - t0) * 1000.0 / speed));
        if (!time.waitUntil(start.addMSecs(due))) return stopped(k - 1);
        if (!(a = stepToStop(board, trip, k)).ok()) return failed(a, k - 1);
        line(k);
        // An interrupt during the step to the last stop is ignored, because the trip is then
        // complete.
        if (interrupt.raised() && k < n) return stopped(k);
    }
    put(out, QStringLiteral("終点「%1」に着きました。\n").arg(trip.stops.back().name));
    return 0;
}

} // namespace kz::ctl
