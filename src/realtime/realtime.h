#pragma once
// A GTFS-Realtime message as kazami-ctl follows a bus with it: the feed's time, the vehicles'
// positions and the trips' updates, read from the Protocol Buffers bytes within set bounds.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kz::realtime {

// Where the vehicle is against its current stop (the reference's VehicleStopStatus).
enum class StopStatus { IncomingAt = 0, StoppedAt = 1, InTransitTo = 2 };

struct VehicleReport {
    QString entity;
    QString tripId;
    QString routeId;
    QString startDate; // YYYYMMDD, empty when not given
    QString vehicleId;
    std::optional<quint32> stopSequence;
    QString stopId;
    StopStatus status = StopStatus::InTransitTo; // the reference's default
    qint64 timestamp = 0;                        // POSIX seconds; 0 when not given
};

struct StopTimeReport {
    std::optional<quint32> sequence;
    QString stopId;
    std::optional<qint32> arrivalDelay;   // seconds
    std::optional<qint32> departureDelay; // seconds
    bool skipped = false;
};

struct TripReport {
    QString entity;
    QString tripId;
    QString routeId;
    QString vehicleId;
    qint64 timestamp = 0;
    std::optional<qint32> delay; // the trip's own delay, seconds
    std::vector<StopTimeReport> stops;
};

struct Message {
    qint64 timestamp = 0; // the feed header's, POSIX seconds (a message must have one)
    std::vector<VehicleReport> vehicles;
    std::vector<TripReport> trips;
};

// What one message may hold. A feed of a large city's every trip stays well inside these.
struct Limits {
    qint64 bytes = 16 * 1024 * 1024;
    int entities = 50000;
    int stopTimes = 300000; // stop time updates over all trip updates
};

// Reads a message. False with a Japanese message (no trailing full stop) when the bytes are not a
// GTFS-Realtime message, pass a bound, or have no feed time; nothing is kept from a refused one.
bool readMessage(const QByteArray &bytes, Message *out, QString *error, const Limits &limits = {});

// The message as bytes: what the tests serve and the bench sends. Deleted entities and unknown
// fields are not written.
QByteArray writeMessage(const Message &message);

} // namespace kz::realtime
