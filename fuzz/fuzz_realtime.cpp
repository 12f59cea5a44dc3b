// Fuzzes the GTFS-Realtime reader: any bytes are read or refused with a message, within the
// bounds, and what is read is written again and reads back the same.
#include "realtime/realtime.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    kz::realtime::Limits limits;
    limits.entities = 200;
    limits.stopTimes = 2000;
    kz::realtime::Message m;
    QString error;
    if (!kz::realtime::readMessage(bytes, &m, &error, limits)) {
        if (error.isEmpty()) std::abort(); // a refusal always says why
        return 0;
    }
    if (m.timestamp <= 0 || m.vehicles.size() + m.trips.size() > 2 * std::size_t(limits.entities)) std::abort();
    std::size_t stopTimes = 0;
    for (const auto &t : m.trips) stopTimes += t.stops.size();
    if (stopTimes > std::size_t(limits.stopTimes)) std::abort();
    kz::realtime::Message again;
    kz::realtime::Limits loose; // an entity with both a vehicle and an update is written as two
    loose.entities = 2 * limits.entities;
    if (!kz::realtime::readMessage(kz::realtime::writeMessage(m), &again, &error, loose)) std::abort();
    if (again.timestamp != m.timestamp || again.vehicles.size() != m.vehicles.size() || again.trips.size() != m.trips.size())
        std::abort();
    for (std::size_t i = 0; i < m.vehicles.size(); ++i)
        if (again.vehicles[i].stopSequence != m.vehicles[i].stopSequence || again.vehicles[i].status != m.vehicles[i].status)
            std::abort();
    return 0;
}
