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
#include <unordered_map>
#include <vector>

namespace kz::gtfs {

constexpr int kFareCells = 40;      // the board shows tickets 1..40
constexpr int kMaxBoardStops = 301; // the board's table
constexpr int kMaxRouteNumber = 99999;
constexpr int kMaxAnnouncedBytes = 4096; // of a name or a reading in an announcement line

struct PatternStop {
    int stop = 0;          // index into Feed::stops
    QString name;          // as the board shows it (code page 932 can hold it)
    QString reading;       // likewise; empty without one
    std::array<qint16, kFareCells> fares{}; // fare from the stop of ticket k + 1; 0 for none
};

struct Pattern {
    int route = 0;
    // Every stop; for a pattern not written only its first and last when made WrittenOnly.
    std::vector<PatternStop> stops;
    std::size_t stopCount = 0; // the pattern's stops, whether made or not
    QStringList tripIds;    // in stable order
    QString headsign;       // the trips' headsigns, or the direction
    int number = 0;         // the board's route number; 0 when the pattern is not written
    QStringList notes;      // for the summary
    QStringList nameChanges; // "𠮷→吉" and the like, also in notes

    // "次は、<name>《<reading>》です。" for stops 2..n: the line that "送り" speaks as it moves the
    // board to that stop. Name and reading are cut to kMaxAnnouncedBytes each, so that the file of a
    // pattern of 301 stops stays within what the announcement reader takes (4 MiB).
    QStringList announcements() const;
};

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

// A pattern as planned: which trips and stops, its place and number. What the board gets from it
// (names, fares, notes) is made one pattern at a time by PatternMaker, so that an import holds one
// pattern's outputs at a time whatever the number of patterns.
struct PatternPlan {
    int route = 0;
    std::vector<int> stops; // indices into Feed::stops
    std::vector<int> trips; // indices into Feed::trips, in the feed's order
    int direction = -1;     // the first trip's that gives one
    int number = 0;         // the board's route number; 0 when the pattern is not written
};

struct BoardPlan {
    std::vector<PatternPlan> patterns; // in number order; the ones not written last
    int tripsUsed = 0;
    int tripsWithoutStops = 0;
    // Every stop name and reading, as the board holds them, each pair once, in stop order.
    QList<std::pair<QString, QString>> readings;
};

// Trips of a route with the same stops in the same order form one pattern. With a date, only the
// trips running that day. Throws FeedError when no trip runs or the patterns do not fit the board's
// route numbers.
BoardPlan planBoard(const Feed &feed, const std::optional<QDate> &date = std::nullopt);

// Makes the board's form of planned patterns, keeping the board forms of the stops' names.
class PatternMaker {
public:
    explicit PatternMaker(const Feed &feed);
    // WrittenOnly: a pattern that is not written (number 0) gets only its first and last stop, so
    // that one of millions of stops takes no more than its plan.
    enum Build { Whole, WrittenOnly };
    Pattern make(const PatternPlan &plan, Build build = Whole);
    const FareFinder &fares() const { return m_fares; }

private:
    struct Fitted {
        QString text;
        QStringList changes;
        bool shortened = false;
    };
    const Fitted &fitted(std::unordered_map<int, Fitted> &cache, int stop, const QString &text);

    const Feed &m_feed;
    FareFinder m_fares;
    // Only the stops of the patterns made (a feed may have a million stops).
    std::unordered_map<int, Fitted> m_names, m_readings;
};

// The longest name the fare data file holds (its length is an unsigned 16-bit byte count).
constexpr int kMaxNameBytes = 0xFFFF;

// text cut at a character boundary to at most maxBytes of code page 932; *shortened tells whether
// it was cut.
QString fitBytes(const QString &text, qsizetype maxBytes, bool *shortened);

// The board's form of a name: nearest code page 932 characters, control characters as spaces.
// Each change is added to *changes as "from→to".
QString boardText(const QString &text, QStringList *changes);

} // namespace kz::gtfs
