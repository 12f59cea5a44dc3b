/*
 * Turns GTFS-Realtime bytes into the plain Message struct and back. Reading goes in stages: the
 * size is checked, countWithin walks the raw wire format to count entities and stop time updates,
 * protobuf parses, the feed time is checked, and then the entities are copied into reports. A
 * failed stage ends the read with an error text and leaves the caller's Message as it was. Writing
 * builds a protobuf feed from the reports and leaves out most values that are empty or not given.
 */
#include "realtime/realtime.h"

#include "gtfs-realtime.pb.h"

namespace kz::realtime {
namespace {

// The wire format walked before protobuf parses: counts what the bounds limit without making a
// single object, so a hostile message costs no more than its bytes.
class Wire {
public:
    // A view of bytes owned elsewhere: nothing is copied, so the buffer must outlive this object
    // and each inner view cut from it.
    Wire(const char *p, const char *end) : m_p(reinterpret_cast<const unsigned char *>(p)),
                                           m_end(reinterpret_cast<const unsigned char *>(end)) {}
    bool atEnd() const { return m_p == m_end; }
    // Seven bits a byte, lowest group first, with the high bit meaning that more follow: AC 02
    // gives 0x2C + (2 << 7) = 300. False when the bytes run out or a tenth byte still asks for
    // more.
    bool varint(quint64 *v)
    {
        *v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p == m_end) return false;
            const unsigned char b = *m_p++;
            *v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    // One field: its number, and for a length-delimited one its bytes.
    bool field(quint32 *number, Wire *inner)
    {
        quint64 tag = 0;
        // A tag is the field number shifted left by three, plus the wire type in the low bits:
        // 0x12 is field 2, type 2. Tags over 32 bits and field number 0 are refused.
        if (!varint(&tag) || tag >> 32) return false;
        *number = quint32(tag >> 3);
        if (*number == 0) return false;
        quint64 v = 0;
        switch (tag & 7) {
        case 0: return varint(&v);
        case 1: return skip(8);
        case 5: return skip(4);
        case 2: {
            // The length is compared with what remains before the pointer moves, so a huge length
            // can't carry it past the end.
            if (!varint(&v) || v > quint64(m_end - m_p)) return false;
            // Only a length-delimited field sets inner. For other wire types the caller's empty
            // view stays empty, and its loop over the contents runs zero times.
            if (inner) *inner = Wire(reinterpret_cast<const char *>(m_p), reinterpret_cast<const char *>(m_p + v));
            m_p += v;
            return true;
        }
        default: return false; // groups are not in this format
        }
    }

private:
    bool skip(quint64 n)
    {
        if (n > quint64(m_end - m_p)) return false;
        m_p += n;
        return true;
    }
    const unsigned char *m_p;
    const unsigned char *m_end;
};

// The field numbers walked: FeedMessage.entity, FeedEntity.trip_update, TripUpdate.stop_time_update.
constexpr quint32 kEntity = 2, kTripUpdate = 3, kStopTimeUpdate = 2;

// False with error untouched means malformed bytes; false with error set means a bound was passed.
// readMessage tells the two apart by that.
bool countWithin(const QByteArray &bytes, const Limits &limits, QString *error)
{
    Wire top(bytes.constData(), bytes.constData() + bytes.size());
    qint64 entities = 0, stopTimes = 0;
    while (!top.atEnd()) {
        quint32 n = 0;
        Wire entity(nullptr, nullptr);
        if (!top.field(&n, &entity)) return false;
        if (n != kEntity) continue;
        // The limit itself is allowed: with 50000, the 50001st entity is refused.
        if (++entities > limits.entities) {
            *error = QStringLiteral("項目（entity）が %1 を超えています").arg(limits.entities);
            return false;
        }
        while (!entity.atEnd()) {
            Wire update(nullptr, nullptr);
            if (!entity.field(&n, &update)) return false;
            if (n != kTripUpdate) continue;
            while (!update.atEnd()) {
                if (!update.field(&n, nullptr)) return false;
                // stopTimes is never reset between entities, so the bound covers the whole message
                // and not one trip.
                if (n == kStopTimeUpdate && ++stopTimes > limits.stopTimes) {
                    *error = QStringLiteral("停留所ごとの更新（stop_time_update）が %1 を超えています").arg(limits.stopTimes);
                    return false;
                }
            }
        }
    }
    return true;
}

// Takes the length from the string, so embedded zero bytes don't cut the text short.
QString text(const std::string &s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string bytesOf(const QString &s)
{
    return s.toStdString();
}

} // namespace

bool readMessage(const QByteArray &bytes, Message *out, QString *error, const Limits &limits)
{
    if (bytes.size() > limits.bytes) {
        *error = QStringLiteral("メッセージが大きすぎます（%1 バイト、上限 %2 バイト）").arg(bytes.size()).arg(limits.bytes);
        return false;
    }
    QString bound;
    if (!countWithin(bytes, limits, &bound)) {
        *error = bound.isEmpty() ? QStringLiteral("GTFS-Realtime のメッセージ（Protocol Buffers）として読めません") : bound;
        return false;
    }
    kazami::rt::FeedMessage feed;
    if (!feed.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        *error = QStringLiteral("GTFS-Realtime のメッセージ（Protocol Buffers）として読めません");
        return false;
    }
    // A time of 0 counts as missing, the same meaning it has in the reports.
    if (!feed.has_header() || !feed.header().has_timestamp() || feed.header().timestamp() == 0) {
        *error = QStringLiteral("フィードの時刻（header.timestamp）がありません");
        return false;
    }
    // Later than any bus runs is a broken clock, not a time.
    if (feed.header().timestamp() > quint64(253402300799)) {
        *error = QStringLiteral("フィードの時刻（header.timestamp）が正しくありません");
        return false;
    }
    Message m;
    m.timestamp = qint64(feed.header().timestamp());
    for (const kazami::rt::FeedEntity &e : feed.entity()) {
        if (e.is_deleted()) continue;
        // Two separate tests, not either-or: an entity carrying both a vehicle and a trip update
        // gives one report in each list.
        if (e.has_vehicle()) {
            const kazami::rt::VehiclePosition &v = e.vehicle();
            VehicleReport r;
            r.entity = text(e.id());
            r.tripId = text(v.trip().trip_id());
            r.routeId = text(v.trip().route_id());
            r.startDate = text(v.trip().start_date());
            r.vehicleId = text(v.vehicle().id());
            // Copied only when present, so a sequence of 0 stays distinct from none given.
            if (v.has_current_stop_sequence()) r.stopSequence = v.current_stop_sequence();
            r.stopId = text(v.stop_id());
            // Cast by number, so StopStatus must keep the same values as the protobuf enum;
            // writeMessage casts back the same way.
            r.status = StopStatus(int(v.current_status()));
            // An out-of-range time here becomes 0, "not given", and doesn't refuse the message as
            // the header's does. The comparison is made unsigned, before the cast could turn a
            // large value negative.
            r.timestamp = v.timestamp() <= quint64(253402300799) ? qint64(v.timestamp()) : 0;
            m.vehicles.push_back(std::move(r));
        }
        if (e.has_trip_update()) {
            const kazami::rt::TripUpdate &u = e.trip_update();
            TripReport r;
            r.entity = text(e.id());
            r.tripId = text(u.trip().trip_id());
            r.routeId = text(u.trip().route_id());
            r.vehicleId = text(u.vehicle().id());
            r.timestamp = u.timestamp() <= quint64(253402300799) ? qint64(u.timestamp()) : 0;
            if (u.has_delay()) r.delay = u.delay();
            r.stops.reserve(std::size_t(u.stop_time_update_size()));
            for (const auto &s : u.stop_time_update()) {
                StopTimeReport st;
                if (s.has_stop_sequence()) st.sequence = s.stop_sequence();
                st.stopId = text(s.stop_id());
                // Only delays are taken; an arrival without one leaves arrivalDelay empty, which
                // is not the same as a delay of 0.
                if (s.has_arrival() && s.arrival().has_delay()) st.arrivalDelay = s.arrival().delay();
                if (s.has_departure() && s.departure().has_delay()) st.departureDelay = s.departure().delay();
                st.skipped = s.schedule_relationship() == kazami::rt::TripUpdate::StopTimeUpdate::SKIPPED;
                r.stops.push_back(std::move(st));
            }
            m.trips.push_back(std::move(r));
        }
    }
    *out = std::move(m);
    return true;
}

QByteArray writeMessage(const Message &message)
{
    kazami::rt::FeedMessage feed;
    feed.mutable_header()->set_gtfs_realtime_version("2.0");
    feed.mutable_header()->set_timestamp(quint64(message.timestamp));
    for (const VehicleReport &r : message.vehicles) {
        kazami::rt::FeedEntity *e = feed.add_entity();
        // An entity needs an id, so one is made when the report has none: vehicle 12 becomes
        // "v-12". Trips get "t-" so that the two kinds don't clash.
        e->set_id(bytesOf(r.entity.isEmpty() ? QStringLiteral("v-") + r.vehicleId : r.entity));
        kazami::rt::VehiclePosition *v = e->mutable_vehicle();
        // Calling mutable_trip() creates the submessage even if nothing is then set in it, hence
        // the test before each call.
        if (!r.tripId.isEmpty()) v->mutable_trip()->set_trip_id(bytesOf(r.tripId));
        if (!r.routeId.isEmpty()) v->mutable_trip()->set_route_id(bytesOf(r.routeId));
        if (!r.startDate.isEmpty()) v->mutable_trip()->set_start_date(bytesOf(r.startDate));
        if (!r.vehicleId.isEmpty()) v->mutable_vehicle()->set_id(bytesOf(r.vehicleId));
        if (r.stopSequence) v->set_current_stop_sequence(*r.stopSequence);
        if (!r.stopId.isEmpty()) v->set_stop_id(bytesOf(r.stopId));
        v->set_current_status(kazami::rt::VehiclePosition::VehicleStopStatus(int(r.status)));
        if (r.timestamp) v->set_timestamp(quint64(r.timestamp));
    }
    for (const TripReport &r : message.trips) {
        kazami::rt::FeedEntity *e = feed.add_entity();
        e->set_id(bytesOf(r.entity.isEmpty() ? QStringLiteral("t-") + r.tripId : r.entity));
        kazami::rt::TripUpdate *u = e->mutable_trip_update();
        // Written even when empty, because the format requires a trip in every trip update.
        u->mutable_trip()->set_trip_id(bytesOf(r.tripId));
        if (!r.routeId.isEmpty()) u->mutable_trip()->set_route_id(bytesOf(r.routeId));
        if (!r.vehicleId.isEmpty()) u->mutable_vehicle()->set_id(bytesOf(r.vehicleId));
        if (r.timestamp) u->set_timestamp(quint64(r.timestamp));
        // Tests whether a delay is present, not its value, so an on-time delay of 0 is still
        // written.
        if (r.delay) u->set_delay(*r.delay);
        for (const StopTimeReport &s : r.stops) {
            auto *st = u->add_stop_time_update();
            if (s.sequence) st->set_stop_sequence(*s.sequence);
            if (!s.stopId.isEmpty()) st->set_stop_id(bytesOf(s.stopId));
            if (s.arrivalDelay) st->mutable_arrival()->set_delay(*s.arrivalDelay);
            if (s.departureDelay) st->mutable_departure()->set_delay(*s.departureDelay);
            if (s.skipped) st->set_schedule_relationship(kazami::rt::TripUpdate::StopTimeUpdate::SKIPPED);
        }
    }
    std::string bytes;
    feed.SerializeToString(&bytes);
    // Built with an explicit length because serialized bytes can contain zeros.
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

} // namespace kz::realtime
