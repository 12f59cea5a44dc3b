#pragma once
// kazami-ctl follow: the board kept at the stop that a vehicle in service reports in a
// GTFS-Realtime feed, and kazami-ctl record: a feed's messages saved for a replay.
#include "boardclient.h"
#include "drive.h"
#include "messagesource.h"

#include <QIODevice>
#include <QString>

namespace kz::ctl {

class Interrupt;

struct FollowWhat {
    enum Kind { TripId, VehicleId, Route };
    Kind kind = TripId;
    QString id;    // the trip or the vehicle
    int route = 0; // the board's route number
};

struct FollowOptions {
    int staleAfter = 3; // polls without a newer message before the feed is told stale
};

// Sets the route of the followed trip (verified as drive does) and, at each newer message, steps
// the board to the stop the vehicle approaches or stands at: several steps at once where it passed
// or skipped stops, never back, never past the trip's last stop, each step verified by its name.
// Ends with 0 at the trip's last stop or at the end of a recording, 1 on Ctrl-C, the end of カザミ
// or a board that does not follow.
int follow(const TripBook &book, const FollowWhat &what, MessageSource &source, Board &board, Interrupt &interrupt,
           QIODevice &out, QIODevice &err, const FollowOptions &options = {});

// Saves each new message (a later feed time than the last saved) as <folder>/<feed time>.pb through
// the safe writer, until the source ends (record --for) or Ctrl-C. 0, or 1 when a file could not
// be written.
int record(MessageSource &source, const QString &folder, Interrupt &interrupt, QIODevice &out, QIODevice &err);

} // namespace kz::ctl
