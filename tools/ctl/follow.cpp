/*
 * Turns GTFS-Realtime messages into steps of the board, or saves them as files. Both entry points
 * loop on MessageSource::next() and answer bytes they could parse with accept() and others with
 * refuse(), before using them. In follow, a Follower holds the state between messages: use() drops
 * what is not newer, picks the vehicle, finds the stop it reports and the delay, then steps the
 * board there one stop at a time. The helpers above the class only compute: they map reports to
 * 1-based stops of a Trip, with 0 for no match, and work out delays in seconds.
 */
#include "follow.h"

#include "interrupt.h"
#include "platform/safefile.h"
#include "realtime/realtime.h"
#include "tripstep.h"

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>

#include <cmath>
#include <cstdlib>

namespace kz::ctl {
namespace {

constexpr const char *kProgram = "kazami-ctl";

// A file device is flushed after each write, so that a line is seen at once while the command
// waits for the next message. Other devices, such as a memory buffer, are only written to.
void put(QIODevice &d, const QString &s)
{
    d.write(s.toUtf8());
    if (auto *f = qobject_cast<QFileDevice *>(&d)) f->flush();
}

QString feedTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

// No delay known gives an empty text, so the printed line simply ends there. 125 gives "遅れ 2分05秒"
// and -75 gives "早着 1分15秒".
QString delayText(const std::optional<int> &delay)
{
    if (!delay) return QString();
    const int d = std::abs(*delay);
    const QString span = d >= 60 ? QStringLiteral("%1分%2秒").arg(d / 60).arg(d % 60, 2, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1秒").arg(d);
    // Less than a minute either way counts as on time: 59 and -59 both give 定刻, 60 is the first
    // 遅れ.
    if (*delay >= 60) return QStringLiteral("  遅れ %1").arg(span);
    if (*delay <= -60) return QStringLiteral("  早着 %1").arg(span);
    return QStringLiteral("  定刻");
}

QString statusText(realtime::StopStatus s)
{
    switch (s) {
    case realtime::StopStatus::StoppedAt: return QStringLiteral("停車中");
    case realtime::StopStatus::IncomingAt: return QStringLiteral("まもなく到着");
    case realtime::StopStatus::InTransitTo: break;
    }
    // Also the answer for a value that none of the cases names.
    return QStringLiteral("走行中");
}

// The stop of the trip (1-based) that the vehicle reports; 0 when it names none of the trip's.
int reportedStop(const Trip &trip, const realtime::VehicleReport &v, int shown)
{
    const int n = int(trip.stops.size());
    // A reported sequence decides alone: when no stop of the trip has it, the result is 0 and the
    // stop_id is not tried.
    if (v.stopSequence) {
        for (int i = 0; i < n; ++i)
            if (trip.stops[std::size_t(i)].sequence == *v.stopSequence) return i + 1;
        return 0;
    }
    if (v.stopId.isEmpty()) return 0;
    // A trip may pass a stop twice (a loop): the one at or after the board's comes first.
    for (int i = std::max(shown - 1, 0); i < n; ++i)
        if (trip.stops[std::size_t(i)].stopId == v.stopId) return i + 1;
    // Only stops before the board's are left to find here. Returning them lets use() say that the
    // vehicle reports an earlier stop, rather than that the stop is not in the trip.
    for (int i = 0; i < n; ++i)
        if (trip.stops[std::size_t(i)].stopId == v.stopId) return i + 1;
    return 0;
}

// The stop of the trip that an update of a stop names; 0 when none.
int updatedStop(const Trip &trip, const realtime::StopTimeReport &u)
{
    for (std::size_t i = 0; i < trip.stops.size(); ++i) {
        const TripStop &s = trip.stops[i];
        // The sequence is compared when the update has one, else the stop_id. By stop_id alone, a
        // stop passed twice gives its first visit.
        if (u.sequence ? s.sequence == *u.sequence : (!u.stopId.isEmpty() && s.stopId == u.stopId)) return int(i) + 1;
    }
    return 0;
}

// The delay at stop k: the last update at or before it with a delay (a delay holds on to the
// stops after it), else the trip's own delay.
std::optional<int> updateDelay(const Trip &trip, const realtime::TripReport &t, int k)
{
    std::optional<int> found;
    int at = 0;
    for (const realtime::StopTimeReport &u : t.stops) {
        if (u.skipped) continue;
        const int stop = updatedStop(trip, u);
        // Updates need not come in stop order: `at` is the furthest stop used so far, and an
        // earlier one cannot replace it. With 60 s at stop 2 and 120 s at stop 5, k = 4 gives 60
        // and k = 5 gives 120.
        if (stop == 0 || stop > k || stop < at) continue;
        // At stop k itself the arrival delay comes first. At an earlier stop the departure delay
        // does, since that is what the vehicle carries on with. Either stands in when the other is
        // absent.
        const std::optional<qint32> d = stop == k && u.arrivalDelay ? u.arrivalDelay : (u.departureDelay ? u.departureDelay : u.arrivalDelay);
        if (!d) continue;
        found = *d;
        at = stop;
    }
    // The trip's own delay counts only when no stop update gave one, even if that one was 0.
    if (!found && t.delay) found = *t.delay;
    return found;
}

// The delay of a vehicle standing at stop k by its time against the schedule, on the service day
// (local time) that puts the two closest.
std::optional<int> standingDelay(const Trip &trip, const realtime::VehicleReport &v, int k)
{
    if (v.status != realtime::StopStatus::StoppedAt || v.timestamp <= 0 || k < 1) return std::nullopt;
    const TripStop &s = trip.stops[std::size_t(k - 1)];
    // A time placed between its neighbours is an estimate, and a delay measured against it would
    // mean nothing.
    if (!s.timed) return std::nullopt;
    const QDateTime at = QDateTime::fromSecsSinceEpoch(v.timestamp).toLocalTime();
    QDate day = QDate::fromString(v.startDate, QStringLiteral("yyyyMMdd"));
    std::optional<qint64> best;
    // Without a valid start date, yesterday is tried too, because times may pass 24:00:00. For a
    // stop at 25:10:00 and a vehicle there at 01:12, yesterday's service day gives 120 s and
    // today's gives -86280 s, so 120 is kept.
    for (const QDate &d : day.isValid() ? QList<QDate>{day} : QList<QDate>{at.date().addDays(-1), at.date()}) {
        // The service day's times count from noon minus twelve hours (the same as midnight but
        // on the days the clocks change).
        const QDateTime noon(d, QTime(12, 0), Qt::LocalTime);
        const qint64 scheduled = noon.toSecsSinceEpoch() - 12 * 3600 + s.time;
        const qint64 delay = v.timestamp - scheduled;
        if (!best || std::llabs(delay) < std::llabs(*best)) best = delay;
    }
    // More than twelve hours off means that the service day does not fit, as with a wrong start
    // date, so no delay is given. The limit also keeps the value within an int.
    if (!best || std::llabs(*best) > 12 * 3600) return std::nullopt;
    return int(*best);
}

// Follows one trip at a time for a single run(). Once take() has succeeded, m_shown is the 1-based
// stop the board stands at, and it moves only after a verified step. Everything but the options is
// held by reference and must outlive the object.
class Follower {
public:
    Follower(const TripBook &book, const FollowWhat &what, MessageSource &source, Board &board, Interrupt &interrupt,
             QIODevice &out, QIODevice &err, const FollowOptions &options)
        : m_book(book), m_what(what), m_source(source), m_board(board), m_interrupt(interrupt), m_out(out), m_err(err),
          m_options(options)
    {
    }

    int run()
    {
        // A trip given by id is put on the board before the first message. A vehicle or a route
        // has no trip yet, so take() is left to use(). When take() fails it has already printed
        // why.
        if (m_what.kind == FollowWhat::TripId) {
            Trip t;
            QString error;
            if (!m_book.trip(m_what.id, &t, &error)) return fail(error);
            if (!take(t)) return 1;
        } else if (m_what.kind == FollowWhat::VehicleId) {
            say(QStringLiteral("車両「%1」を待っています。").arg(m_what.id));
        } else {
            say(QStringLiteral("系統 %1 を走る車両を待っています。").arg(m_what.route));
        }
        for (;;) {
            const Fetched f = m_source.next();
            switch (f.kind) {
            case Fetched::Interrupted: return stopped();
            case Fetched::End:
                if (m_have) say(QStringLiteral("記録が終わりました（停留所 %1/%2 まで）。").arg(m_shown).arg(n()));
                else say(QStringLiteral("記録が終わりました（追う車両は現れませんでした）。"));
                return 0;
            case Fetched::Failed:
                failing(f.text);
                break;
            case Fetched::Unchanged:
                quiet();
                break;
            case Fetched::Message: {
                realtime::Message m;
                QString error;
                if (!realtime::readMessage(f.bytes, &m, &error)) {
                    // Bytes that cannot be parsed are treated like a failed fetch: the source is
                    // told, the display stays and the loop asks again.
                    m_source.refuse();
                    failing(QStringLiteral("受け取ったものは GTFS-Realtime のメッセージではありません（%1）").arg(error));
                    break;
                }
                m_source.accept();
                // Exit statuses are 0 or more, so -1 is free to mean that the loop goes on.
                const int status = use(m);
                if (status >= 0) return status;
                break;
            }
            }
        }
    }

private:
    int n() const { return int(m_trip.stops.size()); }

    void say(const QString &s) { put(m_out, s + QLatin1Char('\n')); }

    int fail(const QString &message)
    {
        put(m_err, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), message));
        return 1;
    }

    int stopped()
    {
        // The message's last character is cut and "。" is put at the end instead, so that the stop
        // reached can be added inside the sentence.
        const QString why = interrupted(m_interrupt).message.chopped(1);
        if (!m_have) return fail(why + QStringLiteral("。"));
        return fail(QStringLiteral("%1（停留所 %2/%3 まで）。").arg(why).arg(m_shown).arg(n()));
    }

    int boardFailed(const Answer &a)
    {
        // An interrupt during a call comes back as a failed answer. It is told as a stop with the
        // position reached, not as a fault of the board. Both ways return 1.
        if (m_interrupt.raised() && (a.kind == Answer::Interrupted || a.kind == Answer::NotRunning)) return stopped();
        return fail(a.message);
    }

    void failing(const QString &why)
    {
        m_failing = true;
        // The wait is shown to a tenth of a second: 2.34 is printed as 2.3. When the source gives
        // no wait, the sentence leaves out the retry.
        const double retry = m_source.retryIn();
        say(retry > 0 ? QStringLiteral("フィードを読めません: %1。%2秒後にもう一度試します（表示はそのまま）。")
                            .arg(why).arg(std::round(retry * 10) / 10)
                      : QStringLiteral("フィードを読めません: %1（表示はそのまま）。").arg(why));
    }

    // Called when a poll brought nothing newer, be it an unchanged feed or a message no later than
    // the one used. It still ends a failure, since the feed could be read.
    void quiet()
    {
        if (m_failing) {
            m_failing = false;
            say(QStringLiteral("フィードが戻りました。"));
        }
        // With staleAfter at 3, two quiet polls pass in silence and the third is told. m_stale
        // then stops both the count and the message until use() gets a newer one. A source that is
        // not live is never called stale.
        if (!m_source.live() || m_stale || ++m_quietPolls < m_options.staleAfter) return;
        m_stale = true;
        say(m_lastFeed ? QStringLiteral("フィードが更新されていません（%1 回続けて %2 のまま）。表示はそのままです。")
                             .arg(m_quietPolls).arg(feedTime(m_lastFeed))
                       : QStringLiteral("フィードが更新されていません。"));
    }

    // The trip taken: its route set and verified.
    bool take(const Trip &t)
    {
        m_trip = t;
        m_have = true;
        m_shown = 1;
        // Positions of the trip before must not make the first report of this one look old.
        m_lastVehicleTime = 0;
        // With no delay held, showDelay(0) below calls the board even if the last delay was 0 as
        // well.
        m_delay.reset();
        QString title = QStringLiteral("系統 %1").arg(t.route);
        QStringList about;
        if (!t.routeName.isEmpty()) about.append(t.routeName);
        if (!t.headsign.isEmpty()) about.append(t.headsign);
        if (!about.isEmpty()) title += QStringLiteral("（%1）").arg(about.join(QStringLiteral("、")));
        say(QStringLiteral("%1 便 %2: 停留所 %3").arg(title, t.id).arg(n()));
        const Answer a = setTripRoute(m_board, m_trip);
        if (!a.ok()) {
            boardFailed(a);
            return false;
        }
        // The delay of a trip followed before is not this one's.
        showDelay(0);
        return true;
    }

    // Several vehicles may report the same trip: the one already followed is preferred, else the
    // first in the message is taken. The pointer leads into the message and is valid only as long
    // as that is.
    const realtime::VehicleReport *find(const realtime::Message &m, const QString &tripId) const
    {
        const realtime::VehicleReport *any = nullptr;
        for (const auto &v : m.vehicles) {
            if (v.tripId != tripId) continue;
            if (!m_vehicle.isEmpty() && v.vehicleId == m_vehicle) return &v;
            if (!any) any = &v;
        }
        return any;
    }

    const realtime::VehicleReport *findVehicle(const realtime::Message &m, const QString &vehicle) const
    {
        // An empty id matches nothing; otherwise, before a vehicle is known, any report without an
        // id would pass for it.
        for (const auto &v : m.vehicles)
            if (!vehicle.isEmpty() && v.vehicleId == vehicle) return &v;
        return nullptr;
    }

    // -1 to go on, else the exit status.
    int use(const realtime::Message &m)
    {
        // m_lastFeed starts at 0, so a message whose time is 0 is never used. An equal time is
        // counted as quiet without a word, an older one is also told.
        if (m.timestamp <= m_lastFeed) {
            if (m.timestamp < m_lastFeed)
                say(QStringLiteral("%1 のメッセージは、使った %2 のものより古いため使いません。").arg(feedTime(m.timestamp), feedTime(m_lastFeed)));
            quiet();
            return -1;
        }
        if (m_failing) {
            m_failing = false;
            say(QStringLiteral("フィードが戻りました（%1）。").arg(feedTime(m.timestamp)));
        }
        if (m_stale) {
            m_stale = false;
            say(QStringLiteral("フィードがまた更新されています（%1）。").arg(feedTime(m.timestamp)));
        }
        m_quietPolls = 0;
        m_lastFeed = m.timestamp;

        const realtime::VehicleReport *v = nullptr;
        if (m_what.kind == FollowWhat::VehicleId) {
            v = findVehicle(m, m_what.id);
            // A vehicle followed by id takes the board along to its next trip. This also runs
            // again at each newer message while no trip is held, so following resumes once the
            // vehicle reports a trip that can be read.
            if (v && (!m_have || v->tripId != m_trip.id)) {
                Trip t;
                QString error;
                if (m_have) say(QStringLiteral("%1  車両「%2」の便が %3 から %4 に変わりました。").arg(feedTime(m.timestamp), m_what.id, m_trip.id, v->tripId));
                if (!m_book.trip(v->tripId, &t, &error)) {
                    // Told once for each trip in a row, not at every message while the vehicle
                    // stays on it.
                    if (m_untracked != v->tripId)
                        say(QStringLiteral("%1  便「%2」は追えません: %3").arg(feedTime(m.timestamp), v->tripId, error));
                    m_untracked = v->tripId;
                    // The board keeps showing the former trip, but nothing steps it until another
                    // one is taken.
                    m_have = false;
                    return -1;
                }
                m_untracked.clear();
                m_vehicle = m_what.id;
                if (!take(t)) return 1;
            }
        } else if (m_what.kind == FollowWhat::Route && !m_have) {
            // The vehicle on the route's pattern nearest to the start of its trip.
            std::optional<Trip> best;
            QString vehicle;
            int bestStop = 0;
            for (const auto &c : m.vehicles) {
                if (c.tripId.isEmpty() || m_book.routeOf(c.tripId) != m_what.route) continue;
                Trip t;
                QString error;
                if (!m_book.trip(c.tripId, &t, &error)) continue;
                const int k = reportedStop(t, c, 1);
                // A vehicle without a known stop cannot be placed, and one already at the last
                // stop leaves nothing to follow.
                if (k == 0 || k == int(t.stops.size())) continue;
                // The strict comparison keeps the first of equals: with vehicles at stops 7, 3 and
                // 3, the second one is taken.
                if (!best || k < bestStop) {
                    best = std::move(t);
                    bestStop = k;
                    vehicle = c.vehicleId;
                }
            }
            if (!best) {
                if (!m_gone)
                    say(QStringLiteral("%1  系統 %2 を走っている車両はまだフィードにありません。").arg(feedTime(m.timestamp)).arg(m_what.route));
                m_gone = true;
                return -1;
            }
            m_gone = false;
            // Set before find() below, so that it returns this very vehicle even when another
            // reports the same trip.
            m_vehicle = vehicle;
            say(QStringLiteral("%1  車両「%2」の便 %3 を追います。").arg(feedTime(m.timestamp), vehicle, best->id));
            if (!take(*best)) return 1;
            v = find(m, m_trip.id);
        } else if (m_have) {
            v = find(m, m_trip.id);
        }
        if (!m_have) return -1;
        if (v && m_what.kind == FollowWhat::VehicleId && v->tripId != m_trip.id) v = nullptr;
        if (!v && m_what.kind != FollowWhat::VehicleId) {
            // The vehicle that ran this trip now runs another.
            const realtime::VehicleReport *same = findVehicle(m, m_vehicle);
            // By trip or route, the trip stays fixed: the board is not moved to the vehicle's new
            // trip. The change is told once for each new trip, and the loop goes on in case the
            // followed trip shows up again.
            if (same && same->tripId != m_trip.id) {
                if (m_changedTo != same->tripId)
                    say(QStringLiteral("%1  車両「%2」は便 %3 に変わりました（この便 %4 は停留所 %5/%6 まで）。表示はそのままです。")
                            .arg(feedTime(m.timestamp), m_vehicle, same->tripId, m_trip.id).arg(m_shown).arg(n()));
                m_changedTo = same->tripId;
                return -1;
            }
        }
        if (!v && m.vehicles.empty() && !m.trips.empty()) {
            // A trip updates feed alone: its delay is shown, but it tells no position to step to.
            for (const auto &t : m.trips)
                if (t.tripId == m_trip.id)
                    if (const std::optional<int> d = updateDelay(m_trip, t, m_shown)) showDelay(*d);
            if (!m_onlyUpdates)
                say(QStringLiteral("%1  このフィードには車両位置（VehiclePosition）がなく、便の更新（TripUpdate）だけです。"
                                   "遅れだけを表示し、停留所は進めません。車両位置の URL を指定してください。").arg(feedTime(m.timestamp)));
            m_onlyUpdates = true;
            return -1;
        }
        if (!v) {
            if (!m_gone)
                say(QStringLiteral("%1  便 %2 の車両がフィードにありません。表示はそのままです。").arg(feedTime(m.timestamp), m_trip.id));
            m_gone = true;
            return -1;
        }
        if (m_gone || !m_changedTo.isEmpty()) say(QStringLiteral("%1  便 %2 の車両がまた見えます。").arg(feedTime(m.timestamp), m_trip.id));
        m_gone = false;
        m_changedTo.clear();
        // When following by trip id, the first vehicle seen on the trip is remembered here. Later
        // messages prefer it, and its move to another trip can be noticed.
        if (m_vehicle.isEmpty()) m_vehicle = v->vehicleId;

        // A newer message can still carry an older position, so the vehicle's time is checked
        // apart from the feed's. A time of 0 is let through, and an equal time too, as the status
        // may have changed.
        if (v->timestamp && v->timestamp < m_lastVehicleTime) {
            say(QStringLiteral("%1  車両の位置（%2）は、使ったものより古いため使いません。").arg(feedTime(m.timestamp), feedTime(v->timestamp)));
            return -1;
        }
        const int target = reportedStop(m_trip, *v, m_shown);
        if (target == 0) {
            say(QStringLiteral("%1  車両の停留所（stop_sequence %2、stop_id「%3」）がこの便にありません。表示はそのままです。")
                    .arg(feedTime(m.timestamp), v->stopSequence ? QString::number(*v->stopSequence) : QStringLiteral("なし"), v->stopId));
            return -1;
        }
        // Stored only once the stop is known to be in the trip, so a report that was turned down
        // does not set the mark for later ones.
        if (v->timestamp) m_lastVehicleTime = v->timestamp;

        const realtime::TripReport *update = nullptr;
        for (const auto &t : m.trips)
            if (t.tripId == m_trip.id) update = &t;
        // When the vehicle reports a stop behind the board's, the delay is still taken for the
        // stop shown.
        std::optional<int> delay = update ? updateDelay(m_trip, *update, std::max(target, m_shown)) : std::nullopt;
        // Without a delay in the updates, the vehicle's own time at the stop is used. If that
        // gives none either, the delay shown before stays.
        if (!delay) delay = standingDelay(m_trip, *v, target);
        if (delay) showDelay(*delay);

        if (target < m_shown) {
            say(QStringLiteral("%1  車両は停留所 %2「%3」と報告していますが、表示は戻しません（いまは %4/%5）。")
                    .arg(feedTime(m.timestamp)).arg(target).arg(m_trip.stops[std::size_t(target - 1)].name).arg(m_shown).arg(n()));
            return -1;
        }
        // From stop 3 to a target of 6, stops 4 and 5 are stepped and printed as 通過 and 6 gets the
        // vehicle's status. With the target equal to m_shown, nothing is stepped or printed.
        for (int k = m_shown + 1; k <= target; ++k) {
            const Answer a = stepToStop(m_board, m_trip, k);
            if (!a.ok()) return boardFailed(a);
            // Moved on only after the step was verified, so a stop or failure later in the loop
            // tells the right position.
            m_shown = k;
            bool skipped = false;
            if (update)
                for (const auto &u : update->stops)
                    if (u.skipped && updatedStop(m_trip, u) == k) skipped = true;
            const QString how = k < target ? (skipped ? QStringLiteral("通過（運休）") : QStringLiteral("通過")) : statusText(v->status);
            say(QStringLiteral("%1  %2/%3  %4  %5%6")
                    .arg(feedTime(v->timestamp ? v->timestamp : m.timestamp))
                    .arg(k, int(QString::number(n()).size())).arg(n())
                    .arg(m_trip.stops[std::size_t(k - 1)].name, how, delayText(m_delay)));
            // Checked between steps, so a long catch-up can be ended midway. At the last stop the
            // trip is complete, and the run ends with 0 below.
            if (m_interrupt.raised() && k < n()) return stopped();
        }
        // The board being at the last stop is what ends the run, even if the vehicle is still
        // reported on its way there.
        if (m_shown == n()) {
            say(QStringLiteral("終点「%1」に着きました。").arg(m_trip.stops.back().name));
            return 0;
        }
        return -1;
    }

    void showDelay(int seconds)
    {
        // The same delay tends to come with message after message; it is sent to the board only
        // when it changes.
        if (m_delay && *m_delay == seconds) return;
        // Kept even when the board refuses delays, since the printed lines take theirs from here.
        m_delay = seconds;
        if (m_delayRefused) return;
        // An older カザミ without the delay is followed all the same.
        if (!m_board.call(QStringLiteral("SetDelay"), {seconds}).ok()) {
            m_delayRefused = true;
            say(QStringLiteral("（このカザミは遅れを表示できません。停留所だけを追います）"));
        }
    }

    const TripBook &m_book;
    const FollowWhat &m_what;
    MessageSource &m_source;
    Board &m_board;
    Interrupt &m_interrupt;
    QIODevice &m_out;
    QIODevice &m_err;
    FollowOptions m_options;

    Trip m_trip;
    bool m_have = false;
    int m_shown = 0;
    QString m_vehicle;
    QString m_changedTo;
    QString m_untracked; // a trip of the vehicle that cannot be followed, said once
    qint64 m_lastFeed = 0;
    qint64 m_lastVehicleTime = 0;
    int m_quietPolls = 0;
    bool m_stale = false;
    bool m_failing = false;
    // Shared by the wait for a vehicle on the route and the loss of the followed one, so that each
    // is told once and not at every message.
    bool m_gone = false;
    bool m_delayRefused = false;
    bool m_onlyUpdates = false;
    std::optional<int> m_delay;
};

} // namespace

int follow(const TripBook &book, const FollowWhat &what, MessageSource &source, Board &board, Interrupt &interrupt,
           QIODevice &out, QIODevice &err, const FollowOptions &options)
{
    return Follower(book, what, source, board, interrupt, out, err, options).run();
}

int record(MessageSource &source, const QString &folder, Interrupt &interrupt, QIODevice &out, QIODevice &err)
{
    if (!QDir().mkpath(folder)) {
        put(err, QStringLiteral("%1: フォルダー「%2」を作れません。\n").arg(QLatin1String(kProgram), folder));
        return 1;
    }
    // Feed time of the last message handled. It starts at 0, so a message with a time of 0 is not
    // saved.
    qint64 last = 0;
    int saved = 0;
    bool failing = false;
    for (;;) {
        const Fetched f = source.next();
        if (f.kind == Fetched::Interrupted || f.kind == Fetched::End) {
            put(out, QStringLiteral("%1件を保存しました（%2）。\n").arg(saved).arg(QDir::toNativeSeparators(folder)));
            // Ctrl-C is an ordinary way to end a recording and gives 0; an interrupt for another
            // reason gives 1.
            if (f.kind == Fetched::Interrupted && interrupt.reason() != Interrupt::CtrlC) return 1;
            return 0;
        }
        if (f.kind == Fetched::Failed) {
            failing = true;
            put(out, QStringLiteral("フィードを読めません: %1。%2秒後にもう一度試します。\n").arg(f.text).arg(std::round(source.retryIn() * 10) / 10));
            continue;
        }
        if (f.kind == Fetched::Unchanged) continue;
        realtime::Message m;
        QString error;
        if (!realtime::readMessage(f.bytes, &m, &error)) {
            source.refuse();
            failing = true;
            put(out, QStringLiteral("受け取ったものは GTFS-Realtime のメッセージではありません（%1）。保存しません。\n").arg(error));
            continue;
        }
        source.accept();
        if (failing) put(out, QStringLiteral("フィードが戻りました。\n"));
        failing = false;
        if (m.timestamp <= last) continue;
        const QString name = QStringLiteral("%1.pb").arg(m.timestamp);
        const QString path = QDir(folder).filePath(name);
        // Set before the check for an existing file, so that a message found on disk counts as
        // handled and older ones after it are skipped.
        last = m.timestamp;
        // A message already recorded (a second recording into the folder) is kept as it was.
        if (QFileInfo::exists(path)) continue;
        // The bytes are written as received, not encoded again from the parsed message, which
        // serves only for the check, the time and the counts.
        const WriteResult w = writeFileSafely(path, f.bytes);
        if (!w) {
            put(err, QStringLiteral("%1: %2\n").arg(QLatin1String(kProgram), w.message));
            put(out, QStringLiteral("%1件を保存しました（%2）。\n").arg(saved).arg(QDir::toNativeSeparators(folder)));
            return 1;
        }
        ++saved;
        put(out, QStringLiteral("%1  %2（%3 バイト、車両 %4、便の更新 %5）\n")
                     .arg(feedTime(m.timestamp), name).arg(f.bytes.size()).arg(m.vehicles.size()).arg(m.trips.size()));
    }
}

} // namespace kz::ctl
