/*
 * Keeps the fare table as a fixed block of records and turns the 1-based record, field and column
 * numbers of callers into 0-based positions, throwing before a bad number reaches the storage.
 */
#include "fare/faretable.h"

#include "platform/kzerror.h"

namespace kz {

qint16 FareRecord::columnAt(int k) const
{
    if (k < 1 || k > kColumns) throw KzError(err::IndexOutOfRange);
    return Column[static_cast<size_t>(k - 1)];
}

FareTable::FareTable() : m_records(kSize) {}

const FareRecord &FareTable::record(int n) const
{
    if (n < 1 || n > kSize) throw KzError(err::IndexOutOfRange);
    return m_records[static_cast<size_t>(n - 1)];
}

void FareTable::ClearFareData()
{
    for (auto &r : m_records) {
        r.StopName.clear();
        r.TicketNo = 0;
        r.Column.fill(0);
    }
}

void FareTable::SetFareData(int index, int field, const QVariant &value)
{
    if (index < 1 || index > kSize || field < 1 || field > kLastField) throw KzError(err::IndexOutOfRange);
    FareRecord &r = m_records[static_cast<size_t>(index - 1)];
    if (field == 1) {
        r.StopName = value.toString();
        return;
    }
    // The range is tested on the int, before narrowing: 32768 raises the overflow error instead of
    // wrapping to -32768, and the old value stays.
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok || v < -32768 || v > 32767) throw KzError(err::Overflow);
    if (field == 2)
        r.TicketNo = static_cast<qint16>(v);
    else
        r.Column[static_cast<size_t>(field - 3)] = static_cast<qint16>(v);
}

} // namespace kz
