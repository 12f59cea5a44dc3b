#pragma once
// The board stepped along a trip, verified: what drive and follow share. Each step is checked by
// the stop the board then shows and by its name, so that a board holding another route of the
// same length (a fare folder imported with another --date) is stopped at its first difference.
#include "boardclient.h"
#include "drive.h"

namespace kz::ctl {

// Sets the route of the trip's pattern (section 1) and checks that the board shows stop 1 of as
// many stops as the trip, with the trip's first name.
Answer setTripRoute(Board &board, const Trip &trip);

// Steps the board from stop k − 1 to stop k of the trip (2 ≤ k ≤ the trip's stops): by the
// announcements' 送り when the board has them, by データ送り otherwise (or when the line of 送り
// did not step). Refused with a message when the board did not show k − 1 first (someone else
// stepped it), does not reach k, or shows another name there than the trip's.
Answer stepToStop(Board &board, const Trip &trip, int k);

} // namespace kz::ctl
