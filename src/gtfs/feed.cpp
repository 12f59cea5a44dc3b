/*
 * Reads the CSV tables of a GTFS feed into one Feed, replacing the ids in the text by positions in
 * the feed's vectors. Reader goes through the tables in order of dependency: each handler fills an
 * index from id to position, and later handlers resolve their references through it, so an unknown
 * id ends the import with an error naming file and column. Stop times are collected for all trips
 * first, then sorted and dealt out as stop lists. Service::runsOn relies on the date lists having
 * been sorted while reading.
 */
#include "gtfs/feed.h"

#include "gtfs/memory.h"

#include <QSet>

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace kz::gtfs {

// A removed date wins over an added one, and both win over the weekly calendar. The searches need
// sorted lists, which calendarDates leaves behind. Bit 0 is Monday: a Saturday has dayOfWeek 6 and
// tests bit 5 (32). A service without a calendar row runs only on its added dates.
bool Service::runsOn(const QDate &day) const
{
    if (std::binary_search(removed.begin(), removed.end(), day)) return false;
    if (std::binary_search(added.begin(), added.end(), day)) return true;
    return hasCalendar && day >= start && day <= end && (weekdays & (1 << (day.dayOfWeek() - 1)));
}

namespace {

using Index = std::unordered_map<std::string, int>;

// Keeps the memory of a hostile or mistaken feed bounded (16 bytes a stop time while reading).
constexpr std::size_t kMaxStopTimes = 20'000'000;


QString fromRaw(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Good for one read: the result is moved out at the end while the indexes stay filled. Source and
// progress are held by reference and must live as long as the reader.
class Reader {
public:
    Reader(const FeedSource &source, const ReadProgress &progress) : m_source(source), m_progress(progress) {}

    // The order of the tables matters. Trips need routes and services, stop times need trips and
    // stops, fare rules need fares, routes and the zones found in stops.txt, and translations need
    // the stops.
    Feed read()
    {
        if (!m_source.has(QStringLiteral("agency.txt"))) missing(QStringLiteral("agency.txt"));
        table(QStringLiteral("agency.txt"), [this](CsvTable &t) { agency(t); });
        table(QStringLiteral("stops.txt"), [this](CsvTable &t) { stops(t); });
        table(QStringLiteral("routes.txt"), [this](CsvTable &t) { routes(t); });
        const bool cal = m_source.has(QStringLiteral("calendar.txt"));
        const bool dates = m_source.has(QStringLiteral("calendar_dates.txt"));
        // Either calendar file alone is enough to define services; without both no trip could
        // refer to one.
        if (!cal && !dates)
            throw FeedError{QStringLiteral("calendar.txt"), 0, {},
                            QStringLiteral("calendar.txt と calendar_dates.txt のどちらもありません。")};
        if (cal) table(QStringLiteral("calendar.txt"), [this](CsvTable &t) { calendar(t); });
        if (dates) table(QStringLiteral("calendar_dates.txt"), [this](CsvTable &t) { calendarDates(t); });
        table(QStringLiteral("trips.txt"), [this](CsvTable &t) { trips(t); });
        table(QStringLiteral("stop_times.txt"), [this](CsvTable &t) { stopTimes(t); });
        const bool attrs = m_source.has(QStringLiteral("fare_attributes.txt"));
        const bool rules = m_source.has(QStringLiteral("fare_rules.txt"));
        // The two fare files come together or not at all; the error names the one that is absent.
        if (attrs != rules) missing(attrs ? QStringLiteral("fare_rules.txt") : QStringLiteral("fare_attributes.txt"));
        if (attrs) {
            table(QStringLiteral("fare_attributes.txt"), [this](CsvTable &t) { fareAttributes(t); });
            table(QStringLiteral("fare_rules.txt"), [this](CsvTable &t) { fareRules(t); });
            // Set by the presence of the files, even if they hold no rows. PatternMaker uses it to
            // tell a feed without fares from one with gaps in its rules.
            m_feed.hasFares = true;
        }
        if (m_source.has(QStringLiteral("translations.txt")))
            table(QStringLiteral("translations.txt"), [this](CsvTable &t) { translations(t); });
        // m_feed is a member, so a plain return would copy the whole feed.
        return std::move(m_feed);
    }

private:
    [[noreturn]] void missing(const QString &name)
    {
        throw FeedError{name, 0, {}, QStringLiteral("必要なファイルがありません。")};
    }

    // Common frame for a table: check, report progress, open, parse. dev is declared before t and
    // so outlives it, as the table reads from it.
    template <typename Fn>
    void table(const QString &name, Fn fn)
    {
        if (!m_source.has(name)) missing(name);
        if (m_progress.begin) m_progress.begin(name, m_source.size(name));
        const auto dev = m_source.open(name);
        CsvTable t(*dev, name, m_progress.advance);
        fn(t);
    }

    // Turns an id into its position, or fails at the row and column in question. fail must not
    // return, as the iterator is dereferenced right after. Ids are cut to 40 characters in the
    // message.
    static int lookup(const Index &index, const CsvTable &t, int col, const QString &what)
    {
        const std::string_view key = t.requireRaw(col);
        const auto it = index.find(std::string(key));
        if (it == index.end()) t.fail(col, QStringLiteral("%1「%2」がありません。").arg(what, t.text(col).left(40)));
        return it->second;
    }

    // Callers pass the current size of the target vector, which is the position the row is about
    // to take. Each such call must therefore be followed by exactly one push_back, or later
    // lookups point at the wrong entry.
    static void addUnique(Index &index, const CsvTable &t, int col, int value, const QString &what)
    {
        if (!index.emplace(std::string(t.requireRaw(col)), value).second)
            t.fail(col, QStringLiteral("%1「%2」が重複しています。").arg(what, t.text(col).left(40)));
    }

    // The length is tested first, so shorter or longer forms never reach the parser; "20240230"
    // has the right length but is no date and fails as well.
    static QDate date(const CsvTable &t, int col)
    {
        const std::string_view s = t.requireRaw(col);
        const QDate d = s.size() == 8 ? QDate::fromString(fromRaw(s), QStringLiteral("yyyyMMdd")) : QDate();
        if (!d.isValid()) t.fail(col, QStringLiteral("日付（YYYYMMDD）ではありません（「%1」）。").arg(t.text(col).left(20)));
        return d;
    }

    void agency(CsvTable &t)
    {
        const int id = t.column("agency_id");
        const int name = t.require("agency_name");
        while (t.next()) {
            t.requireRaw(name);
            // The stored 0 has no meaning: only the existence of an agency id is ever asked for.
            if (id >= 0 && !t.raw(id).empty()) addUnique(m_agencies, t, id, 0, QStringLiteral("事業者ID"));
        }
    }

    void stops(CsvTable &t)
    {
        const int id = t.require("stop_id");
        const int name = t.require("stop_name");
        const int zone = t.column("zone_id");
        while (t.next()) {
            GtfsStop s;
            addUnique(m_stops, t, id, int(m_feed.stops.size()), QStringLiteral("停留所ID"));
            s.id = t.text(id);
            s.name = t.text(name);
            if (zone >= 0 && !t.raw(zone).empty()) {
                // Zones are numbered as they are first met, so zones A, B, A give 0, 1, 0. The
                // number is also the position in m_feed.zones, which holds each name once.
                const auto [it, added] = m_zones.emplace(std::string(t.raw(zone)), int(m_feed.zones.size()));
                if (added) m_feed.zones.push_back(t.text(zone));
                s.zone = it->second;
            }
            m_feed.stops.push_back(std::move(s));
        }
    }

    void routes(CsvTable &t)
    {
        const int id = t.require("route_id");
        const int agency = t.column("agency_id");
        const int shortName = t.column("route_short_name");
        const int longName = t.column("route_long_name");
        while (t.next()) {
            addUnique(m_routes, t, id, int(m_feed.routes.size()), QStringLiteral("路線ID"));
            // Checked only if agency.txt gave ids at all; the result is dropped, as the feed keeps
            // no link from route to agency.
            if (agency >= 0 && !t.raw(agency).empty() && !m_agencies.empty())
                lookup(m_agencies, t, agency, QStringLiteral("事業者ID"));
            m_feed.routes.push_back({t.text(id), t.text(shortName), t.text(longName)});
        }
    }

    // Finds or creates a service, so that both calendar files add to the same entry. The reference
    // is valid only until the next new service, because the vector may then move; callers use it
    // within one row.
    Service &service(const CsvTable &t, int col)
    {
        const auto [it, added] = m_services.emplace(std::string(t.requireRaw(col)), int(m_feed.services.size()));
        if (added) {
            m_feed.services.emplace_back();
            m_feed.services.back().id = t.text(col);
        }
        return m_feed.services[std::size_t(it->second)];
    }

    void calendar(CsvTable &t)
    {
        static const char *const days[] = {"monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};
        const int id = t.require("service_id");
        int cols[7];
        for (int d = 0; d < 7; ++d) cols[d] = t.require(days[d]);
        const int start = t.require("start_date");
        const int end = t.require("end_date");
        while (t.next()) {
            Service &s = service(t, id);
            // service() accepts an id it has seen, so a second calendar row shows itself only by
            // this flag.
            if (s.hasCalendar) t.fail(id, QStringLiteral("運行日ID「%1」が重複しています。").arg(s.id));
            s.hasCalendar = true;
            // Bit d stands for days[d], the numbering that runsOn tests; Monday to Friday gives 1
            // + 2 + 4 + 8 + 16 = 31.
            for (int d = 0; d < 7; ++d)
                if (t.number(cols[d], 1) == 1) s.weekdays |= quint8(1 << d);
            s.start = date(t, start);
            s.end = date(t, end);
        }
    }

    void calendarDates(CsvTable &t)
    {
        const int id = t.require("service_id");
        const int day = t.require("date");
        const int type = t.require("exception_type");
        while (t.next()) {
            Service &s = service(t, id);
            // A service that appears only in this file is created here and keeps hasCalendar
            // false.
            const QDate d = date(t, day);
            const qint64 e = t.number(type, 2);
            if (e == 1) s.added.push_back(d);
            else if (e == 2) s.removed.push_back(d);
            else t.fail(type, QStringLiteral("1（運行）か2（運休）ではありません。"));
        }
        // Looked up by date for every trip of a --date import.
        for (Service &s : m_feed.services) {
            // runsOn searches these lists by halving, which gives wrong answers on unsorted dates.
            std::sort(s.added.begin(), s.added.end());
            std::sort(s.removed.begin(), s.removed.end());
        }
    }

    // Fills everything but the stop lists, which stopTimes adds later. The position given to
    // addUnique is the number stop times use for the trip.
    void trips(CsvTable &t)
    {
        const int route = t.require("route_id");
        const int service = t.require("service_id");
        const int id = t.require("trip_id");
        const int headsign = t.column("trip_headsign");
        const int direction = t.column("direction_id");
        while (t.next()) {
            GtfsTrip trip;
            trip.route = lookup(m_routes, t, route, QStringLiteral("路線ID"));
            trip.service = lookup(m_services, t, service, QStringLiteral("運行日ID"));
            addUnique(m_trips, t, id, int(m_feed.trips.size()), QStringLiteral("便ID"));
            trip.id = t.text(id);
            trip.headsign = t.text(headsign);
            // A blank field leaves the direction at its default, so it stays distinct from a
            // stated 0.
            if (direction >= 0 && !t.raw(direction).empty()) trip.direction = int(t.number(direction, 1));
            m_feed.trips.push_back(std::move(trip));
        }
    }

    // Reads all rows into compact records, orders them by trip and sequence, then appends the
    // stops to their trips. The sequence values serve only for order, so gaps such as 1, 5, 9 are
    // fine, and they are not kept. A trip without rows keeps an empty list, which planBoard counts
    // apart.
    void stopTimes(CsvTable &t)
    {
        const int trip = t.require("trip_id");
        const int stop = t.require("stop_id");
        const int seq = t.require("stop_sequence");
        struct Row {
            int trip;
            int stop;
            quint32 seq;
            quint32 line; // the byte cap keeps lines below 2^32
        };
        // In blocks, never copied to grow: the rows are the largest part of the import.
        std::deque<Row> rows;
        std::string lastTrip;
        // Rows of a trip mostly follow each other, so the last id is remembered to spare a lookup.
        // -1 forces the first row through lookup; otherwise a blank trip id would equal the still
        // empty lastTrip.
        int lastTripIndex = -1;
        while (t.next()) {
            Row r;
            const std::string_view tripId = t.raw(trip);
            if (lastTripIndex >= 0 && tripId == lastTrip) {
                r.trip = lastTripIndex;
            } else {
                r.trip = lookup(m_trips, t, trip, QStringLiteral("便ID"));
                lastTrip.assign(tripId);
                lastTripIndex = r.trip;
            }
            r.stop = lookup(m_stops, t, stop, QStringLiteral("停留所ID"));
            r.seq = quint32(t.number(seq, 0x7FFFFFFF));
            // Kept so that an error found after sorting can still name the line in the file.
            r.line = quint32(t.line());
            // Tested before adding, so exactly 20,000,000 rows are accepted, 320 MB at 16 bytes
            // each, and the next one fails.
            if (rows.size() == kMaxStopTimes)
                t.fail(-1, QStringLiteral("停車が多すぎます（%1件まで）。--date で絞っても読む量は変わらないため、フィードを分けてください。").arg(kMaxStopTimes));
            rows.push_back(r);
        }
        m_feed.stopTimes = qint64(rows.size());
        // Sorting by trip first brings the rows of a trip together even if the file scatters them;
        // the duplicate test below depends on that.
        const auto before = [](const Row &a, const Row &b) { return a.trip != b.trip ? a.trip < b.trip : a.seq < b.seq; };
        // The sort takes a buffer of half the rows, the trips' stop lists a quarter more; a table
        // already in order (as feeds mostly are) is not sorted.
        const bool sorted = std::is_sorted(rows.begin(), rows.end(), before);
        // For 1,000,000 rows (16,000,000 bytes) this asks for 4,000,000 bytes if sorted, and for
        // 12,000,000 if not. It must come before the sort, which takes the larger share.
        checkMemory(t.fileName(), 0, qint64(rows.size()) * qint64(sizeof(Row)) * (sorted ? 1 : 3) / 4);
        if (!sorted) std::stable_sort(rows.begin(), rows.end(), before);
        // Each trip's list made at its size, never grown by doubling.
        {
            // Lives in a block of its own, so the counts are released before the lists are filled.
            std::vector<quint32> counts(m_feed.trips.size(), 0);
            for (const Row &r : rows) ++counts[std::size_t(r.trip)];
            for (std::size_t i = 0; i < counts.size(); ++i) m_feed.trips[i].stops.reserve(counts[i]);
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Equal sequence numbers of one trip are neighbours after sorting, so comparing with
            // the previous row finds them all. The error gives the later of the two lines.
            if (i > 0 && rows[i].trip == rows[i - 1].trip && rows[i].seq == rows[i - 1].seq)
                throw FeedError{t.fileName(), qint64(std::max(rows[i].line, rows[i - 1].line)), QStringLiteral("stop_sequence"),
                                QStringLiteral("便「%1」に同じ stop_sequence（%2）が2つあります。")
                                    .arg(m_feed.trips[std::size_t(rows[i].trip)].id)
                                    .arg(rows[i].seq)};
            m_feed.trips[std::size_t(rows[i].trip)].stops.push_back(rows[i].stop);
        }
    }

    void fareAttributes(CsvTable &t)
    {
        const int id = t.require("fare_id");
        const int price = t.require("price");
        while (t.next()) {
            addUnique(m_fares, t, id, int(m_feed.fares.size()), QStringLiteral("運賃ID"));
            // Yen come as "200" or "200.0"; the board shows whole signed 16-bit numbers.
            const std::string_view p = t.requireRaw(price);
            // Without a dot find returns npos, and substr(0, npos) is the whole text. "200" and
            // "200." have an empty fraction, which counts as zeros; "200.50", ".0" and "-5" are
            // refused.
            const std::size_t dot = p.find('.');
            const std::string_view whole = p.substr(0, dot);
            const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : p.substr(dot + 1);
            const bool digits = !whole.empty() && std::all_of(whole.begin(), whole.end(), [](char c) { return c >= '0' && c <= '9'; });
            const bool zeros = std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; });
            if (!digits || !zeros)
                t.fail(price, QStringLiteral("運賃は0以上の整数の円で書いてください（「%1」）。").arg(t.text(price).left(20)));
            // The limit is tested after each digit, so a long row of digits stops before v can
            // overflow: "32768" goes from 3276 to 32768 and fails.
            qint64 v = 0;
            for (char c : whole) {
                v = v * 10 + (c - '0');
                if (v > 32767) t.fail(price, QStringLiteral("運賃 %1 円は運賃表示器に示せません（32767まで）。").arg(t.text(price).left(20)));
            }
            m_feed.fares.push_back({t.text(id), int(v)});
        }
    }

    // A blank route or zone leaves that side of the rule open, and FareFinder tries such rules
    // after the ones that name it. A zone that no stop has is an error.
    void fareRules(CsvTable &t)
    {
        const int fare = t.require("fare_id");
        const int route = t.column("route_id");
        const int origin = t.column("origin_id");
        const int destination = t.column("destination_id");
        const int contains = t.column("contains_id");
        while (t.next()) {
            FareRule r;
            r.fare = lookup(m_fares, t, fare, QStringLiteral("運賃ID"));
            if (!t.raw(route).empty()) r.route = lookup(m_routes, t, route, QStringLiteral("路線ID"));
            if (!t.raw(origin).empty()) r.origin = lookup(m_zones, t, origin, QStringLiteral("ゾーンID"));
            if (!t.raw(destination).empty()) r.destination = lookup(m_zones, t, destination, QStringLiteral("ゾーンID"));
            if (!t.raw(contains).empty()) {
                // The zone is still checked, but the rule is only counted and not kept: applied
                // without its condition it would give a fare for rides it does not cover.
                lookup(m_zones, t, contains, QStringLiteral("ゾーンID"));
                ++m_feed.containsRulesIgnored;
                continue;
            }
            m_feed.rules.push_back(r);
        }
    }

    // The length test comes first because exactly seven bytes are read. Case does not matter, so
    // "ja-hrkt" is accepted too.
    static bool isReadingLanguage(std::string_view lang)
    {
        return lang.size() == 7 && QString::fromLatin1(lang.data(), 7).compare(QLatin1String("ja-Hrkt"), Qt::CaseInsensitive) == 0;
    }

    // Takes kana readings from either of two layouts, told apart by the trans_id column. Readings
    // are gathered by stop name or by stop position and assigned at the end, so the order of the
    // rows matters only among duplicates, where the first one stays.
    void translations(CsvTable &t)
    {
        QHash<QString, QString> byName;
        std::unordered_map<int, QString> byStop;
        if (t.column("trans_id") >= 0) {
            m_feed.translationForm = QStringLiteral("trans_id");
            const int id = t.require("trans_id");
            const int lang = t.require("lang");
            const int text = t.require("translation");
            while (t.next()) {
                if (!isReadingLanguage(t.raw(lang))) continue;
                // In this layout the id is matched against the stop's name, so stops of the same
                // name share a reading.
                const QString key = t.text(id);
                if (!byName.contains(key)) byName.insert(key, t.text(text));
            }
        } else {
            m_feed.translationForm = QStringLiteral("table_name");
            const int table = t.require("table_name");
            const int field = t.require("field_name");
            const int lang = t.require("language");
            const int text = t.require("translation");
            const int record = t.column("record_id");
            const int value = t.column("field_value");
            while (t.next()) {
                if (t.raw(table) != "stops" || t.raw(field) != "stop_name" || !isReadingLanguage(t.raw(lang))) continue;
                if (!t.raw(record).empty()) {
                    // record_id points at one stop and is preferred to field_value when a row has
                    // both. A stop id not in stops.txt is an error.
                    byStop.emplace(lookup(m_stops, t, record, QStringLiteral("停留所ID")), t.text(text));
                } else if (!t.raw(value).empty()) {
                    const QString key = t.text(value);
                    if (!byName.contains(key)) byName.insert(key, t.text(text));
                } else {
                    // Reached when both fields are blank or their columns do not exist; the error
                    // is placed at record_id only if there is such a column.
                    t.fail(record >= 0 ? record : field, QStringLiteral("record_id か field_value で訳す停留所を示してください。"));
                }
            }
        }
        for (std::size_t i = 0; i < m_feed.stops.size(); ++i) {
            GtfsStop &s = m_feed.stops[i];
            const auto it = byStop.find(int(i));
            // A reading given for the stop itself wins over one for its name. With neither,
            // value() returns an empty string, and planBoard leaves the stop out of the
            // dictionary.
            s.reading = it != byStop.end() ? it->second : byName.value(s.name);
        }
    }

    const FeedSource &m_source;
    const ReadProgress &m_progress;
    Feed m_feed;
    // Each maps the id text of the file to a position in the matching vector of m_feed, except
    // m_agencies, which serves only as a set.
    Index m_agencies, m_stops, m_routes, m_services, m_trips, m_zones, m_fares;
};

} // namespace

Feed readFeed(const FeedSource &source, const ReadProgress &progress)
{
    return Reader(source, progress).read();
}

} // namespace kz::gtfs
