#pragma once
// A GTFS-JP feed as the board needs it: stops with their zones and readings, routes, trips with
// their services, the stop times of every trip in order, and the fare rules.
#include "gtfs/feedsource.h"
#include "gtfs/gtfscsv.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kz::gtfs {

struct GtfsStop {
    QString id;
    QString name;
    QString reading; // kana (ja-Hrkt) from translations; empty when the feed gives none
    int zone = -1;   // index into Feed::zones
};

struct GtfsRoute {
    QString id;
    QString shortName;
    QString longName;
};

struct GtfsTrip {
    QString id;
    int route = 0;
    int service = 0;
    QString headsign;
    int direction = -1; // -1 when the feed does not say
    // This trip's stops, in stop_sequence order (indices into Feed::stops).
    std::vector<int> stops;
};

struct Service {
    QString id;
    bool hasCalendar = false;
    quint8 weekdays = 0; // bit 0 Monday .. bit 6 Sunday
    QDate start;
    QDate end;
    std::vector<QDate> added;   // sorted
    std::vector<QDate> removed; // sorted

    bool runsOn(const QDate &day) const;
};

struct FareRule {
    int fare = 0;        // index into Feed::fares
    int route = -1;      // -1: any route
    int origin = -1;     // zone, -1: any
    int destination = -1;
};

struct Fare {
    QString id;
    int price = 0;
};

struct Feed {
    std::vector<GtfsStop> stops;
    std::vector<GtfsRoute> routes;
    std::vector<GtfsTrip> trips;
    std::vector<Service> services;
    std::vector<QString> zones;
    std::vector<Fare> fares;
    std::vector<FareRule> rules;
    bool hasFares = false;        // fare_attributes.txt and fare_rules.txt were there
    qint64 stopTimes = 0;
    int containsRulesIgnored = 0; // fare rules by zones passed through, which the board cannot use
    QString translationForm;      // "trans_id" or "table_name", empty without translations.txt
};

struct ReadProgress {
    // A table begins: its name and size in bytes.
    std::function<void(const QString &table, qint64 size)> begin;
    // Bytes of the current table read so far.
    std::function<void(qint64 done)> advance;
};

// Reads the whole feed. Throws FeedError (file, line, field) at the first thing wrong with it.
Feed readFeed(const FeedSource &source, const ReadProgress &progress = {});

} // namespace kz::gtfs
