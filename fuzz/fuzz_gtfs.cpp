// Fuzzes the GTFS reader and the board plan made from what it accepts. The input is a feed's
// tables in a fixed order, separated by NUL bytes; a table that is the single byte "!" or that the
// input does not reach is not in the feed. Every refusal must name a table of the feed and a line
// inside it.
#include "gtfs/boardplan.h"
#include "gtfs/feed.h"
#include "gtfs/feedsource.h"
#include "gtfs/memory.h"

#include <QBuffer>
#include <QHash>
#include <QSet>

#include <cstdlib>
#include <memory>

namespace {

const QStringList kTables = {
    QStringLiteral("agency.txt"),         QStringLiteral("stops.txt"),          QStringLiteral("routes.txt"),
    QStringLiteral("calendar.txt"),       QStringLiteral("calendar_dates.txt"), QStringLiteral("trips.txt"),
    QStringLiteral("stop_times.txt"),     QStringLiteral("fare_attributes.txt"), QStringLiteral("fare_rules.txt"),
    QStringLiteral("translations.txt"),
};

class MemorySource : public kz::gtfs::FeedSource {
public:
    QHash<QString, QByteArray> tables;

    bool has(const QString &table) const override { return tables.contains(table); }
    qint64 size(const QString &table) const override { return tables.value(table).size(); }
    std::unique_ptr<QIODevice> open(const QString &table) const override
    {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(tables.value(table));
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
};

// The last line a table has, counted as the reader counts (LF, CR LF or a lone CR), plus one for
// an error found at its end.
qint64 lastLine(const QByteArray &table) { return table.count('\n') + table.count('\r') + 1; }

void checkError(const kz::gtfs::FeedError &e, const MemorySource &source)
{
    if (e.message.isEmpty() || !kTables.contains(e.file) || e.line < 0) std::abort();
    // Line 0 is the file as a whole; a missing table can only be refused that way.
    if (!source.has(e.file) ? e.line != 0 : e.line > lastLine(source.tables.value(e.file))) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kz::gtfs;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QByteArray> parts = bytes.split('\0');
    MemorySource source;
    for (qsizetype i = 0; i < parts.size() && i < kTables.size(); ++i)
        if (parts[i] != "!") source.tables.insert(kTables[i], parts[i]);

    setMemoryCeiling(0); // libFuzzer limits memory its own way
    Feed feed;
    try {
        feed = readFeed(source);
    } catch (const FeedError &e) {
        checkError(e, source);
        return 0;
    }
    // Everything the feed refers to is inside it.
    const auto inside = [](int i, std::size_t n) { return i >= 0 && std::size_t(i) < n; };
    qint64 stopTimes = 0;
    for (const GtfsTrip &t : feed.trips) {
        if (!inside(t.route, feed.routes.size()) || !inside(t.service, feed.services.size())) std::abort();
        for (int s : t.stops)
            if (!inside(s, feed.stops.size())) std::abort();
        stopTimes += qint64(t.stops.size());
    }
    if (stopTimes != feed.stopTimes) std::abort();
    for (const GtfsStop &s : feed.stops)
        if (s.zone != -1 && !inside(s.zone, feed.zones.size())) std::abort();
    for (const FareRule &r : feed.rules) {
        if (!inside(r.fare, feed.fares.size())) std::abort();
        if (r.route != -1 && !inside(r.route, feed.routes.size())) std::abort();
        if (r.origin != -1 && !inside(r.origin, feed.zones.size())) std::abort();
        if (r.destination != -1 && !inside(r.destination, feed.zones.size())) std::abort();
    }
    for (const Fare &f : feed.fares)
        if (f.price < 0 || f.price > 32767) std::abort();

    BoardPlan plan;
    try {
        plan = planBoard(feed);
    } catch (const FeedError &e) {
        checkError(e, source);
        return 0;
    }
    QSet<int> numbers;
    PatternMaker maker(feed);
    for (const PatternPlan &planned : plan.patterns) {
        const Pattern p = maker.make(planned);
        if (!inside(p.route, feed.routes.size()) || p.number < 0 || p.number > kMaxRouteNumber) std::abort();
        // A written pattern has a number of its own.
        if (p.number > 0 && (numbers.contains(p.number) || p.stops.size() < 2)) std::abort();
        numbers.insert(p.number);
        if (p.tripIds.isEmpty()) std::abort();
        for (const PatternStop &s : p.stops) {
            if (!inside(s.stop, feed.stops.size())) std::abort();
            // The board's names hold no control characters.
            for (const QChar c : s.name + s.reading)
                if (c.unicode() < 0x20) std::abort();
            for (qint16 fare : s.fares)
                if (fare < 0) std::abort();
        }
        (void)p.announcements();
    }
    if (plan.tripsUsed > int(feed.trips.size()) || plan.tripsUsed + plan.tripsWithoutStops > int(feed.trips.size()))
        std::abort();
    // One day's trips only, as --date does.
    try {
        (void)planBoard(feed, QDate(2025, 5, 5));
    } catch (const FeedError &e) {
        checkError(e, source);
    }
    return 0;
}
