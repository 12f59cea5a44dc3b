#pragma once
// kazami-ctl drive: one trip of a GTFS-JP feed played on the board in its own time, sped up.
#include "boardclient.h"
#include "platform/clock.h"

#include <QDate>
#include <QIODevice>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace kz::ctl {

class Interrupt;

struct TripStop {
    QString name;  // as the board holds it (what import-gtfs wrote)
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

// Reads the trip with the reader and the route numbering of import-gtfs: the same feed and date
// give the same route number as the import. False with a Japanese message when it cannot.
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
// advances the board one stop: by the announcements' 送り when the board has them for the route,
// by データ送り otherwise. Prints each stop with its scheduled and actual time. Returns the exit status.
int drive(const Trip &trip, double speed, Board &board, DriveTime &time, Interrupt &interrupt, QIODevice &out,
          QIODevice &err);

} // namespace kz::ctl
