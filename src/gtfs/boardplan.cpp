/*
 * Turns a parsed feed into what the board shows, in two stages. planBoard groups trips by route
 * and stop list, orders the groups and numbers them, keeping trips and stops as indices into the
 * feed; PatternMaker::make then expands one plan at a time into names, fares and notes. Both
 * stages pass stop names through boardText and then fitBytes, so the dictionary and the patterns
 * spell a stop alike. FareFinder and PatternMaker keep references to the feed, so it must outlive
 * them and its lists must keep their order.
 */
#include "gtfs/boardplan.h"

#include "gtfs/memory.h"
#include "platform/cp932.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace kz::gtfs {
namespace {

// Packs three indices into one hash key, 21 bits each for origin and destination with the route
// above them. Adding 1 turns the open value -1 into 0, so route 2, origin 0 and an open
// destination give 3, 1 and 0. Keys stay distinct only while a zone index is at most 2097150.
quint64 ruleKey(int route, int origin, int destination)
{
    return (quint64(quint32(route + 1)) << 42) | (quint64(quint32(origin + 1)) << 21) | quint64(quint32(destination + 1));
}

// Text order with runs of digits compared by value, so that trip 9 comes before trip 10.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a.at(ei).isDigit()) ++ei;
            while (ej < b.size() && b.at(ej).isDigit()) ++ej;
            // The runs are compared as text without leading zeros rather than converted, so a run
            // of any length cannot overflow. One digit is always left, so "000" becomes "0".
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            while (da.size() > 1 && da.front() == QLatin1Char('0')) da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0')) db = db.mid(1);
            // Without leading zeros the longer run is the greater number: "9" against "10" is
            // decided here by 1 < 2. Only runs of equal length need the digit by digit comparison.
            if (da.size() != db.size()) return da.size() < db.size();
            if (const int c = da.compare(db); c != 0) return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j)) return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    // At least one text is used up here, so the one with nothing left sorts first: "A" before
    // "A1". "07" and "7" both end with 0 left and count as equal in either order.
    return a.size() - i < b.size() - j;
}

// A route short name that can be the board's number: digits only, 1..99999.
int numericName(const QString &name)
{
    // Five characters at most keep the result within kMaxRouteNumber. 0 means no usable number, so
    // "0" and "00000" are turned down like "A1", while "007" gives 7.
    if (name.isEmpty() || name.size() > 5) return 0;
    for (QChar c : name)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    return name.toInt();
}

} // namespace

// Control characters become spaces before the code page step and are reported as one change
// however many there were. Changes already in the list are not added again, so a caller may
// collect several texts in one list.
QString boardText(const QString &text, QStringList *changes)
{
    QString clean = text;
    bool controls = false;
    for (QChar &c : clean)
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
            controls = true;
        }
    if (controls && changes) changes->append(QStringLiteral("制御文字→空白"));
    QList<cp932::Substitution> subs;
    const QString out = cp932::nearest(clean, &subs);
    if (changes)
        for (const cp932::Substitution &s : subs) {
            const QString change = s.from + QStringLiteral("→") + s.to;
            if (!changes->contains(change)) changes->append(change);
        }
    return out;
}

// Reduces the rules to one price for each combination of route, origin and destination. Rules of
// 200 and 180 for the same combination leave 180, so fare() needs no comparison of prices.
FareFinder::FareFinder(const Feed &feed) : m_feed(feed)
{
    for (const FareRule &r : feed.rules) {
        const int price = feed.fares[std::size_t(r.fare)].price;
        const quint64 key = ruleKey(r.route, r.origin, r.destination);
        const auto it = m_best.find(key);
        if (it == m_best.end()) m_best.insert(key, price);
        else *it = std::min(*it, price);
    }
}

// Looks up at most eight keys, from the most specific to the most general, and returns the first
// hit. The route weighs more than the zones: a rule for this route with both zones open at 300
// wins over a general rule naming both zones at 150.
std::optional<int> FareFinder::fare(int route, int fromStop, int toStop) const
{
    const int o = m_feed.stops[std::size_t(fromStop)].zone;
    const int d = m_feed.stops[std::size_t(toStop)].zone;
    for (const int r : {route, -1}) {
        // A stop without a zone (-1) meets only the rules that leave its side open.
        const std::pair<int, int> tries[] = {{o, d}, {o, -1}, {-1, d}, {-1, -1}};
        for (const auto &[a, b] : tries) {
            const auto it = m_best.constFind(ruleKey(r, a, b));
            if (it != m_best.cend()) return *it;
        }
    }
    return std::nullopt;
}

// Begins at the second entry, as nothing is announced for the first; a pattern with one stop gives
// no lines.
QStringList Pattern::announcements() const
{
    QStringList lines;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        const PatternStop &s = stops[i];
        const QString name = fitBytes(s.name, kMaxAnnouncedBytes, nullptr);
        const QString reading = fitBytes(s.reading, kMaxAnnouncedBytes, nullptr);
        // The ruby marks would only repeat the name when the reading is the same, so they are left
        // out then. The comparison is made on the cut texts, the ones that go into the line.
        const bool ruby = !reading.isEmpty() && reading != name;
        // Both values go into a single arg call, which fills the two places at once; chained calls
        // would also replace a "%2" that happens to stand in a name.
        lines.append(QStringLiteral("次は、%1%2です。").arg(name, ruby ? QStringLiteral("《%1》").arg(reading) : QString()));
    }
    return lines;
}

QString fitBytes(const QString &text, qsizetype maxBytes, bool *shortened)
{
    if (shortened) *shortened = false;
    // A UTF-16 unit takes at most two bytes in code page 932, so short texts pass without being
    // measured.
    if (text.size() * 2 <= maxBytes || cp932::byteLength(text) <= maxBytes) return text;
    if (shortened) *shortened = true;
    // The longest prefix that fits, found by halves (a prefix's length only grows with it); never
    // half of a surrogate pair.
    qsizetype lo = 0, hi = text.size();
    // The prefix of lo units always fits. mid is rounded up, as with lo = 0 and hi = 1 rounding
    // down would give 0 again and never end. Five two-byte characters in 5 bytes: mid 3 is too
    // long, 1 and 2 fit, so two characters (4 bytes) remain.
    while (lo < hi) {
        const qsizetype mid = (lo + hi + 1) / 2;
        if (cp932::byteLength(text.left(mid)) <= maxBytes) lo = mid;
        else hi = mid - 1;
    }
    if (lo > 0 && text.at(lo - 1).isHighSurrogate()) --lo;
    return text.left(lo);
}

// Works in passes whose order matters: group, sort, give out the numbers that names claim, fill in
// the free ones, then sort by number.
BoardPlan planBoard(const Feed &feed, const std::optional<QDate> &date)
{
    BoardPlan plan;

    // Whether each service runs on the date, found once a service rather than once a trip.
    std::vector<char> runs;
    // runs is filled only with a date, and read only then; it is indexed like feed.services.
    if (date) {
        runs.reserve(feed.services.size());
        for (const Service &s : feed.services) runs.push_back(s.runsOn(*date) ? 1 : 0);
    }

    // Patterns keyed by route and stop list; the map keeps them in a fixed order whatever the
    // order of the trips in the feed.
    std::map<std::pair<int, std::vector<int>>, std::vector<int>> groups;
    for (std::size_t t = 0; t < feed.trips.size(); ++t) {
        const GtfsTrip &trip = feed.trips[t];
        if (date && !runs[std::size_t(trip.service)]) continue;
        if (trip.stops.empty()) {
            // Counted after the date test, so with a date only trips running that day appear in
            // either count.
            ++plan.tripsWithoutStops;
            continue;
        }
        ++plan.tripsUsed;
        // Trips are met in ascending index, so each group's list stays in the feed's order without
        // sorting.
        groups[{trip.route, trip.stops}].push_back(int(t));
        if ((t & 0xFFF) == 0) checkMemory(QStringLiteral("trips.txt"), 0);
    }
    if (groups.empty())
        throw FeedError{QStringLiteral("trips.txt"), 0, {},
                        date ? QStringLiteral("%1 に運行する便がありません。").arg(date->toString(QStringLiteral("yyyy-MM-dd")))
                             : QStringLiteral("停車する停留所のある便がありません。")};

    struct Sorted {
        PatternPlan pattern;
        QString firstTrip; // the least trip id in natural order
    };
    std::vector<Sorted> all;
    all.reserve(groups.size());
    while (!groups.empty()) {
        // A key inside the map is const and could only be copied; taking the node out lets the
        // stop list be moved, and the map shrinks as the list of patterns grows.
        auto node = groups.extract(groups.begin());
        Sorted s;
        PatternPlan &p = s.pattern;
        p.route = node.key().first;
        p.stops = std::move(node.key().second);
        p.trips = std::move(node.mapped());
        for (const int t : p.trips) {
            const GtfsTrip &trip = feed.trips[std::size_t(t)];
            // The first trip that states a direction decides for the pattern; later trips do not
            // change it.
            if (p.direction < 0) p.direction = trip.direction;
            if (s.firstTrip.isNull() || naturalLess(trip.id, s.firstTrip)) s.firstTrip = trip.id;
        }
        all.push_back(std::move(s));
    }

    // This order decides who gets which free number. An unknown direction (-1) comes before 0 and
    // 1.
    std::stable_sort(all.begin(), all.end(), [&feed](const Sorted &a, const Sorted &b) {
        const QString &ra = feed.routes[std::size_t(a.pattern.route)].id;
        const QString &rb = feed.routes[std::size_t(b.pattern.route)].id;
        if (ra != rb) return naturalLess(ra, rb);
        if (a.pattern.direction != b.pattern.direction) return a.pattern.direction < b.pattern.direction;
        return naturalLess(a.firstTrip, b.firstTrip);
    });

    // A numeric short name is the number when one pattern alone has it; the others take the free
    // numbers from 1 in the order above.
    auto writable = [](const PatternPlan &p) { return p.stops.size() >= 2 && p.stops.size() <= std::size_t(kMaxBoardStops); };
    // Counts the claims on each number among writable patterns only. If route "12" has an outbound
    // and an inbound pattern, byName[12] is 2 and neither gets 12 by name; the number stays free
    // for the pass below.
    QHash<int, int> byName;
    for (const Sorted &s : all)
        if (writable(s.pattern))
            if (const int n = numericName(feed.routes[std::size_t(s.pattern.route)].shortName)) byName[n] += 1;
    // All claimed numbers must be in here before the first free one is given out, or a free number
    // could collide with a name met later.
    QSet<int> taken;
    for (Sorted &s : all) {
        if (!writable(s.pattern)) continue;
        const int n = numericName(feed.routes[std::size_t(s.pattern.route)].shortName);
        if (n && byName.value(n) == 1) {
            s.pattern.number = n;
            taken.insert(n);
        }
    }
    // With 1 and 3 claimed by names, the remaining patterns get 2, 4, 5 and so on. next never goes
    // back, so the search for gaps is linear overall.
    int next = 1;
    for (Sorted &s : all) {
        if (!writable(s.pattern) || s.pattern.number) continue;
        while (taken.contains(next)) ++next;
        if (next > kMaxRouteNumber)
            throw FeedError{QStringLiteral("trips.txt"), 0, {},
                            QStringLiteral("系統が多すぎて5桁の系統番号に収まりません。--date で1日の便に絞ってください。")};
        s.pattern.number = next;
        taken.insert(next);
    }
    std::stable_sort(all.begin(), all.end(), [](const Sorted &a, const Sorted &b) {
        // Number 0 marks a pattern that is not written; without this test those would sort to the
        // front.
        if ((a.pattern.number == 0) != (b.pattern.number == 0)) return b.pattern.number == 0;
        return a.pattern.number < b.pattern.number;
    });
    plan.patterns.reserve(all.size());
    for (Sorted &s : all) plan.patterns.push_back(std::move(s.pattern));

    // The dictionary: every stop of the feed with a reading, in the board's form.
    QSet<QString> seen;
    // Goes through the feed's stops, not the planned patterns, so the dictionary does not depend
    // on the date.
    for (const GtfsStop &s : feed.stops) {
        if (s.reading.isEmpty()) continue;
        const QString name = fitBytes(boardText(s.name, nullptr), kMaxNameBytes, nullptr);
        const QString reading = boardText(s.reading, nullptr);
        // Control characters have become spaces by now, so the newline separates name and reading
        // without ambiguity.
        const QString key = name + QLatin1Char('\n') + reading;
        if (seen.contains(key)) continue;
        seen.insert(key);
        plan.readings.append({name, reading});
    }
    return plan;
}

PatternMaker::PatternMaker(const Feed &feed) : m_feed(feed), m_fares(feed) {}

// Converts a stop's text once and keeps the result. The key is the stop alone, so one cache must
// always be given the same kind of text. The returned reference stays valid as the cache grows,
// since unordered_map does not move its elements.
const PatternMaker::Fitted &PatternMaker::fitted(std::unordered_map<int, Fitted> &cache, int stop, const QString &text)
{
    const auto it = cache.find(stop);
    if (it != cache.end()) return it->second;
    Fitted f;
    // Conversion comes before the cut, because the limit counts bytes of the converted text.
    f.text = boardText(text, &f.changes);
    // Only the fare data file has a length field; a reading goes into text files.
    if (&cache == &m_names) f.text = fitBytes(f.text, kMaxNameBytes, &f.shortened);
    return cache.emplace(stop, std::move(f)).first->second;
}

Pattern PatternMaker::make(const PatternPlan &plan, Build build)
{
    Pattern p;
    p.route = plan.route;
    p.number = plan.number;
    p.stopCount = plan.stops.size();
    // The first headsigns in the order met, each once, and how many there are in all: counted on
    // a sorted list of pointers, as a pattern may have two million trips.
    constexpr int kShownHeads = 10;
    QStringList heads;
    std::vector<const QString *> allHeads;
    p.tripIds.reserve(qsizetype(plan.trips.size()));
    for (std::size_t i = 0; i < plan.trips.size(); ++i) {
        const GtfsTrip &trip = m_feed.trips[std::size_t(plan.trips[i])];
        p.tripIds.append(trip.id);
        if ((i & 0xFFFF) == 0xFFFF) checkMemory(QStringLiteral("trips.txt"), 0);
        if (trip.headsign.isEmpty()) continue;
        // Points into the feed instead of copying the text; the pointers are used only within this
        // call.
        allHeads.push_back(&trip.headsign);
        if (heads.size() < kShownHeads && !heads.contains(trip.headsign)) heads.append(trip.headsign);
    }
    std::sort(p.tripIds.begin(), p.tripIds.end(), naturalLess);
    // std::unique removes only neighbours that are equal, hence the sort. With 12 distinct
    // headsigns ten are shown, followed by " ほか2".
    std::sort(allHeads.begin(), allHeads.end(), [](const QString *a, const QString *b) { return *a < *b; });
    const std::size_t distinctHeads =
        std::size_t(std::unique(allHeads.begin(), allHeads.end(), [](const QString *a, const QString *b) { return *a == *b; }) -
                    allHeads.begin());
    p.headsign = !heads.isEmpty() ? heads.join(QLatin1Char('/'))
                 : plan.direction >= 0 ? QStringLiteral("方向%1").arg(plan.direction) : QString();
    if (distinctHeads > std::size_t(kShownHeads)) p.headsign += QStringLiteral(" ほか%1").arg(distinctHeads - kShownHeads);

    const std::vector<int> &stops = plan.stops;
    // Sets beside the lists, so that a pattern of a million stops is made in linear time.
    QStringList noFare;
    QSet<QString> noFareSeen;
    QStringList shortened;
    QSet<QString> shortenedSeen;
    QSet<QString> changesSeen;
    int missing = 0;
    const bool whole = build == Whole || plan.number != 0 || stops.size() <= 2;
    p.stops.reserve(whole ? stops.size() : 2);
    for (std::size_t n = 0; n < stops.size(); ++n) {
        // Not written: its first and last stop name it in the summary.
        if (!whole && n != 0 && n + 1 != stops.size()) {
            // Jumps over the middle in one step: with 5 stops n goes from 1 to 3, and the loop's
            // increment brings it to 4, the last.
            if (n == 1) n = stops.size() - 2;
            continue;
        }
        PatternStop ps;
        ps.stop = stops[n];
        const GtfsStop &stop = m_feed.stops[std::size_t(ps.stop)];
        const Fitted &name = fitted(m_names, ps.stop, stop.name);
        ps.name = name.text;
        auto addChanges = [&](const QStringList &changes) {
            for (const QString &c : changes)
                if (!changesSeen.contains(c)) {
                    changesSeen.insert(c);
                    p.nameChanges.append(c);
                }
        };
        addChanges(name.changes);
        // A loop line may pass the same stop twice; its id is reported once.
        if (name.shortened && !shortenedSeen.contains(stop.id)) {
            shortenedSeen.insert(stop.id);
            shortened.append(stop.id);
        }
        if (!stop.reading.isEmpty()) {
            const Fitted &reading = fitted(m_readings, ps.stop, stop.reading);
            ps.reading = reading.text;
            addChanges(reading.changes);
        }
        bool lacking = false;
        // Ticket k + 1 is taken at stops[k], so only earlier stops have a fare here. At the third
        // stop (n = 2) cells 0 and 1 are filled and the others stay 0; from the 41st stop on all
        // 40 are looked up.
        for (std::size_t k = 0; whole && k < n && k < std::size_t(kFareCells); ++k) {
            const std::optional<int> f = m_fares.fare(p.route, stops[k], stops[n]);
            // The cast loses nothing, as the reader of fare_attributes.txt refuses prices above
            // 32767.
            if (f) ps.fares[k] = qint16(*f);
            else {
                // Counts pairs of stops, while noFare below collects the names of the stops where
                // they end.
                ++missing;
                lacking = true;
            }
        }
        if (lacking && !noFareSeen.contains(ps.name)) {
            noFareSeen.insert(ps.name);
            // Up to six names are kept though five are shown; the sixth only tells the note to add
            // " ほか".
            if (noFare.size() <= 5) noFare.append(ps.name);
        }
        p.stops.push_back(std::move(ps));
    }
    if (stops.size() < 2) p.notes.append(QStringLiteral("停留所が1つだけのため書き出していません"));
    else if (stops.size() > std::size_t(kMaxBoardStops))
        p.notes.append(QStringLiteral("停留所が%1あり、運賃表示器の301を超えるため書き出していません").arg(stops.size()));
    if (stops.size() > std::size_t(kFareCells) && p.number)
        p.notes.append(QStringLiteral("停留所が%1あり、整理券41以降の運賃は運賃表示器に出せないため %2fares.csv に書きました")
                           .arg(stops.size())
                           .arg(p.number));
    if (missing > 0) {
        if (!m_feed.hasFares) p.notes.append(QStringLiteral("運賃の規則がないため運賃は空欄です"));
        else {
            const QStringList shown = noFare.mid(0, 5);
            p.notes.append(QStringLiteral("運賃の規則がない区間%1（着: %2%3）")
                               .arg(missing)
                               .arg(shown.join(QStringLiteral("、")), noFare.size() > 5 ? QStringLiteral(" ほか") : QString()));
        }
    }
    if (!p.nameChanges.isEmpty())
        p.notes.append(QStringLiteral("コードページ932にない文字を置き換えました: %1").arg(p.nameChanges.join(QStringLiteral("、"))));
    // Leaves out the first stop, as announcements() does, and uses the same limit, so the note
    // appears just when a line was cut. Stepping past the beginning of an empty list would be
    // undefined, hence the test.
    const bool longAnnounced = std::any_of(p.stops.begin() + (p.stops.empty() ? 0 : 1), p.stops.end(), [](const PatternStop &s) {
        return cp932::byteLength(s.name) > kMaxAnnouncedBytes || cp932::byteLength(s.reading) > kMaxAnnouncedBytes;
    });
    if (longAnnounced)
        p.notes.append(QStringLiteral("放送用データでは停留所名と読みを%1バイトまでにしました").arg(kMaxAnnouncedBytes));
    if (!shortened.isEmpty())
        p.notes.append(QStringLiteral("停留所名が%1バイトを超えるため切り詰めました（停留所ID: %2）")
                           .arg(kMaxNameBytes)
                           .arg(shortened.join(QStringLiteral("、"))));
    return p;
}

} // namespace kz::gtfs
