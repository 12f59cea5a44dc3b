#pragma once
// kazami-ctl drive: one trip of a GTFS-JP feed played on the board in its own time, sped up.
#include "boardclient.h"
#include "platform/clock.h"

#include <QDate>
#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kz::ctl {

class Interrupt;

struct TripStop {
    QString name;  // as the board holds it (what import-gtfs wrote)
    QString stopId;       // the feed's stop_id
    quint32 sequence = 0; // the feed's stop_sequence
    int time = 0;  // scheduled, seconds from the start of the service day (may pass 24:00:00)
    bool timed = true; // the feed gave the time; false when it was placed between its neighbours
};

struct Trip {
    QString id;
    int route = 0; // the board's route number: what import-gtfs numbered the trip's pattern
    QString routeName;
    QString headsign;
    std::vector<TripStop> stops;
};

// A GTFS time "H:MM:SS" (hours may pass 24) in seconds; -1 when it is none.
int gtfsSeconds(std::string_view text);
// Seconds as "HH:MM:SS" (hours may pass 24).
QString timeText(int seconds);

// The trips of a feed with the reader and the route numbering of import-gtfs: the same feed and
// date give the same route numbers as the import. The feed is read once.
class TripBook {
public:
    TripBook();
    ~TripBook();
    TripBook(const TripBook &) = delete;
    TripBook &operator=(const TripBook &) = delete;
    // False with a Japanese message when the feed cannot be read.
    bool open(const QString &feed, const std::optional<QDate> &date, QString *error);
    // The trip with its stops and times; false with a Japanese message when it cannot be driven.
    bool trip(const QString &tripId, Trip *trip, QString *error) const;
    // The board's route number of the trip's pattern; 0 when the import writes none for it.
    int routeOf(const QString &tripId) const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// One trip of a feed (a TripBook opened for one trip).
bool readTrip(const QString &feed, const QString &tripId, const std::optional<QDate> &date, Trip *trip, QString *error);

// The time the drive runs on: the system clock in the program, a set clock in tests.
class DriveTime : public Clock {
public:
    // Until the clock reads `when`; false when Ctrl-C came first.
    virtual bool waitUntil(const QDateTime &when) = 0;
};

class SystemDriveTime final : public DriveTime {
public:
    explicit SystemDriveTime(Interrupt &interrupt) : m_interrupt(interrupt) {}
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    bool waitUntil(const QDateTime &when) override;

private:
    Interrupt &m_interrupt;
};

// Sets the trip's route from its first stop, then at each stop's time, sped up `speed` times,
// advances the board one stop (setTripRoute and stepToStop: each step verified by the stop's
// name). Prints each stop with its scheduled and actual time. Ctrl-C and the end of カザミ end it
// at once, in a wait or a call. Returns the exit status.
int drive(const Trip &trip, double speed, Board &board, DriveTime &time, Interrupt &interrupt, QIODevice &out,
          QIODevice &err);

} // namespace kz::ctl
