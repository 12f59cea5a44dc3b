#pragma once
// The whole fare table of a route: the fare from every ticket number at every stop, beyond the 40
// columns a .hy3 holds. <route>fares.csv beside <route>.hy3, UTF-8 CSV; the layout is in
// docs/formats.md.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace kz::fare {

class FullFareTable {
public:
    static constexpr int kMaxStops = 301;   // as the board's table
    static constexpr int kMaxTickets = 301; // one new ticket number a stop at most
    static constexpr qint64 kMaxFileBytes = 2 << 20;
    // Names are for people reading the file (the board takes its names from the .hy3); written cut
    // to this many characters, so that a table at its caps stays far below kMaxFileBytes.
    static constexpr int kMaxWrittenNameChars = 200;

    FullFareTable() = default;
    // A table of blank fares (0) and empty names.
    FullFareTable(int tickets, int stops);

    int ticketCount() const { return m_tickets; }
    int stopCount() const { return m_stops; }
    bool isEmpty() const { return m_stops == 0; }

    // The fare from ticket (1..ticketCount) at stop (1..stopCount), as a .hy3 column holds it: 0 a
    // cell without a fare, -1 shown as the cell's rule says. 0 outside the table.
    qint16 fare(int ticket, int stop) const;
    void setFare(int ticket, int stop, qint16 fare); // ignored outside the table
    QString stopName(int stop) const;
    void setStopName(int stop, const QString &name);

    // The file's bytes: the header, then one line a stop.
    QByteArray toCsv() const;
    // Reads the bytes of such a file. An empty table and *error (Japanese, with the line and field)
    // for anything else: not UTF-8, a field that is no number or out of range, stops out of order,
    // over the caps.
    static FullFareTable fromCsv(const QByteArray &bytes, QString *error = nullptr);
    // Reads a file (a regular file of at most kMaxFileBytes, opened without blocking). A missing
    // file is an empty table with *exists false and no error.
    static FullFareTable load(const QString &path, QString *error = nullptr, bool *exists = nullptr);

    // The file's name for a route ("12fares.csv").
    static QString fileName(const QString &route);
    // <dir>/<n>fares.csv for <dir>/<n>.hy3.
    static QString pathBeside(const QString &hy3Path);

    bool operator==(const FullFareTable &o) const
    {
        return m_tickets == o.m_tickets && m_stops == o.m_stops && m_fares == o.m_fares && m_names == o.m_names;
    }

private:
    int m_tickets = 0;
    int m_stops = 0;
    std::vector<qint16> m_fares; // stop-major: (stop - 1) * tickets + ticket - 1
    QStringList m_names;
};

} // namespace kz::fare
