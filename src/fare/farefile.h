#pragma once
#include "fare/faretable.h"

#include <QFile>
#include <QString>

namespace kz {

// Reads a .hy3 fare data file into the fare table, in two stages so that route setting can test
// the record count between them:
//   open()  checks the file exists, opens it (never creating it) and stores the count in
//           RecordCount before anything tests it;
//   load()  reads every record into a scratch array, closes the file, clears the table and
//           copies the records in.
// Any error closes the file before it leaves. A file that ends before its last record is
// rejected in load() before the table is touched.
class FareFileReader {
public:
    FareFileReader(FareTable &table, RouteState &state);
    ~FareFileReader();
    FareFileReader(const FareFileReader &) = delete;
    FareFileReader &operator=(const FareFileReader &) = delete;

    void open(const QString &path); // throws KzError (53 for a missing file)
    void load();                    // throws KzError
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    // Names that did not decode cleanly (record number, 1-based) in the last load().
    const QList<int> &badNames() const { return m_badNames; }
    // Records the last load() put into the table: -1 when it failed before touching the table.
    int recordsStored() const { return m_stored; }

private:
    [[noreturn]] void fail(int number, const QString &description);

    FareTable &m_table;
    RouteState &m_state;
    QFile m_file;
    QString m_path;
    qint16 m_count = 0;
    QList<int> m_badNames;
    int m_stored = -1;
};

// The file name of a route's fare data: folder (with "/" added), the route's number without leading
// zeros, ".hy3". An empty or non-numeric route text reads as 0.
QString fareFileName(const QString &folder, const QString &routeText);

// Numeric value of a route text as the board reads it: leading digits, an empty text is 0.
qint64 routeNumber(const QString &routeText);

} // namespace kz
