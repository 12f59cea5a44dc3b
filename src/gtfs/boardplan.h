#pragma once
// From a feed to what the board shows: the route patterns, their numbers, the fare of every stop
// by ticket, the announcement lines and the names as code page 932 can hold them.
#include "gtfs/feed.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace kz::gtfs {

constexpr int kFareCells = 40;      // the board shows tickets 1..40
constexpr int kMaxBoardStops = 301; // the board's table
constexpr int kMaxRouteNumber = 99999;

struct PatternStop {
    int stop = 0;          // index into Feed::stops
    QString name;          // as the board shows it (code page 932 can hold it)
    QString reading;       // likewise; empty without one
    std::array<qint16, kFareCells> fares{}; // fare from the stop of ticket k + 1; 0 for none
};

struct Pattern {
    int route = 0;
    std::vector<PatternStop> stops;
    QStringList tripIds;    // in stable order
    QString headsign;       // the trips' headsigns, or the direction
    int number = 0;         // the board's route number; 0 when the pattern is not written
    QStringList notes;      // for the summary
    QStringList nameChanges; // "𠮷→吉" and the like, also in notes

    // "次は、<name>《<reading>》です。" for stops 2..n: the line that "送り" speaks as it moves the
    // board to that stop.
    QStringList announcements() const;
};

struct BoardPlan {
    std::vector<Pattern> patterns; // in number order; the ones not written last
    int tripsUsed = 0;
    int tripsWithoutStops = 0;
    // Every stop name and reading, as the board holds them, each pair once, in stop order.
    QList<std::pair<QString, QString>> readings;
};

// Trips of a route with the same stops in the same order form one pattern. With a date, only the
// trips running that day. Throws FeedError when no trip runs or the patterns do not fit the board's
// route numbers.
BoardPlan planBoard(const Feed &feed, const std::optional<QDate> &date = std::nullopt);

// The board's form of a name: nearest code page 932 characters, control characters as spaces.
// Each change is added to *changes as "from→to".
QString boardText(const QString &text, QStringList *changes);

// The fare for a ride on a route between two stops by the feed's rules: a rule for the route before
// a general one, a rule naming the zones before one that leaves them open, the lowest price among
// equals. nullopt when no rule applies.
class FareFinder {
public:
    explicit FareFinder(const Feed &feed);
    std::optional<int> fare(int route, int fromStop, int toStop) const;

private:
    const Feed &m_feed;
    QHash<quint64, int> m_best;
};

} // namespace kz::gtfs
