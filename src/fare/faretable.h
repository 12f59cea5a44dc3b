#pragma once
#include <QString>
#include <QVariant>

#include <array>
#include <vector>

namespace kz {

// One stop of a route.
struct FareRecord {
    static constexpr int kColumns = 150;
    QString StopName;
    qint16 TicketNo = 0;
    std::array<qint16, kColumns> Column{}; // Column(k) is Column[k - 1]

    // Column(k), 1-based; throws the index error outside 1..150.
    qint16 columnAt(int k) const;
};

// The in-memory fare table: records 1 to 301, never resized.
class FareTable {
public:
    static constexpr int kSize = 301;
    static constexpr int kLastField = FareRecord::kColumns + 2; // field 152 is Column(150)

    FareTable();

    // Record n, 1-based; throws the index error outside 1..301.
    const FareRecord &record(int n) const;

    void ClearFareData();
    // Field 1 is the stop name, 2 the ticket number, f >= 3 the column f - 2. Throws the index
    // error (and stores nothing) for a record outside 1..301 or a field outside 1..152.
    void SetFareData(int index, int field, const QVariant &value);

private:
    std::vector<FareRecord> m_records; // index 0 is record 1
};

// Route state kept beside the table.
struct RouteState {
    qint16 RecordCount = 0;
    qint16 CurrentIndex = 0;
    qint16 Section = 0;
    QString RouteText;
};

// The program-wide fare data: the table and its route state.
struct FareData {
    FareTable table;
    RouteState state;
};

} // namespace kz
