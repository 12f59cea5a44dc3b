// Fuzzes the whole fare table's reader (<n>fares.csv): the bytes as a file's. A refusal is an empty
// table with a message; a table read is within its caps, and written and read again it is the same
// table, its bytes the same from then on.
#include "fare/fullfaretable.h"

#include <cstdlib>

using kz::fare::FullFareTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const FullFareTable t = FullFareTable::fromCsv(bytes, &error);
    if (t.isEmpty()) {
        if (error.isEmpty() || t.ticketCount() != 0) std::abort();
        return 0;
    }
    if (!error.isEmpty()) std::abort();
    if (t.stopCount() < 2 || t.stopCount() > FullFareTable::kMaxStops || t.ticketCount() < 1 ||
        t.ticketCount() > FullFareTable::kMaxTickets)
        std::abort();
    if (t.fare(0, 1) != 0 || t.fare(1, 0) != 0 || t.fare(t.ticketCount() + 1, 1) != 0 || t.fare(1, t.stopCount() + 1) != 0) std::abort();
    const QByteArray written = t.toCsv();
    if (written.size() > FullFareTable::kMaxFileBytes) std::abort();
    QString again;
    const FullFareTable back = FullFareTable::fromCsv(written, &again);
    if (!again.isEmpty() || back.stopCount() != t.stopCount() || back.ticketCount() != t.ticketCount()) std::abort();
    for (int n = 1; n <= t.stopCount(); ++n)
        for (int k = 1; k <= t.ticketCount(); ++k)
            if (back.fare(k, n) != t.fare(k, n)) std::abort();
    if (back.toCsv() != written) std::abort();
    return 0;
}
