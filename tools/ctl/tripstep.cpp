/*
 * Moves the board through a trip one stop at a time, reading its state back after the commands and
 * comparing it with the trip. setTripRoute() comes first and leaves the board at stop 1;
 * stepToStop() then expects k = 2, 3 and so on without gaps. A failed board call is returned
 * unchanged, while a mismatch becomes Refused.
 */
#include "tripstep.h"

namespace kz::ctl {
namespace {

Answer refused(const QString &message)
{
    return {Answer::Refused, message};
}

} // namespace

Answer setTripRoute(Board &board, const Trip &trip)
{
    // The trip must have at least one stop, since its first name is read below.
    const int n = int(trip.stops.size());
    Answer a = board.call(QStringLiteral("SetRoute"), {QString::number(trip.route), 1});
    if (!a.ok()) return a;
    BoardState s;
    if (!(a = board.state(&s)).ok()) return a;
    if (s.stopCount != n || s.stop != 1 || s.stopName != trip.stops.front().name)
        return refused(QStringLiteral("カザミの系統 %1 はこの便のものではありません（停留所 %2、最初の停留所「%3」。便は %4、「%5」）。"
                                      "運賃データのフォルダーが、同じフィードと --date で import-gtfs が書き込んだフォルダーか確かめてください。")
                           .arg(trip.route).arg(s.stopCount).arg(s.stopName).arg(n).arg(trip.stops.front().name));
    return a;
}

Answer stepToStop(Board &board, const Trip &trip, int k)
{
    BoardState s;
    Answer a = board.state(&s);
    if (!a.ok()) return a;
    if (s.stop != k - 1)
        return refused(QStringLiteral("カザミが停留所 %1 を表示しています（この便は %2）。ほかの操作があったため止めます。").arg(s.stop).arg(k - 1));
    // 送り speaks the line of the next stop and steps with it; a line that does not step leaves
    // データ送り to do it.
    if (s.announcements) {
        if (!(a = board.call(QStringLiteral("TapeNext"))).ok()) return a;
        if (!(a = board.state(&s)).ok()) return a;
    }
    // Forward is sent only if the board has not moved. For k = 5, a TapeNext that already reached
    // 5 skips it; a second step would overshoot to 6.
    if (s.stop == k - 1) {
        if (!(a = board.call(QStringLiteral("Forward"))).ok()) return a;
        if (!(a = board.state(&s)).ok()) return a;
    }
    if (s.stop != k) return refused(QStringLiteral("カザミが停留所 %1 に進みません（いまは %2）。").arg(k).arg(s.stop));
    // Stops count from 1 on the board and from 0 in the vector, so stop 2 is stops[1].
    const QString &name = trip.stops[std::size_t(k - 1)].name;
    if (s.stopName != name)
        return refused(QStringLiteral("カザミの停留所 %1 は「%2」で、この便の停留所 %1 は「%3」です。系統 %4 はこの便のものではありません。"
                                      "運賃データのフォルダーが、同じフィードと --date で import-gtfs が書き込んだフォルダーか確かめてください。")
                           .arg(k).arg(s.stopName, name).arg(trip.route));
    return a;
}

} // namespace kz::ctl
