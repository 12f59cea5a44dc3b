#pragma once
// The fare data tool: makes .hy3 fare data files from CSV, writes them back as CSV and checks them
// the way the program reads them. Everything here is usable without a window or an application object.
#include "fare/faretable.h"

#include <QByteArray>
#include <QDate>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace kz::gtfs {
struct Pattern;
struct StopTranslations;
class FareFinder;
} // namespace kz::gtfs
namespace kz::fare {
class FullFareTable;
} // namespace kz::fare

namespace kz::faretool {

constexpr int kMaxStops = FareTable::kSize;       // the board's table holds 301 stops
constexpr int kMaxFields = FareTable::kLastField; // name, ticket number, columns 1..150
constexpr int kMaxNameBytes = 0xFFFF;             // the name length is an unsigned 16-bit count

// Exit statuses of the command line.
enum ExitStatus { ExitOk = 0, ExitBadData = 1, ExitUsage = 2 };

// A problem in a CSV input and where it is. line 0 means the input as a whole, field 0 the row as a
// whole; fields count from 1 (1 stop name, 2 ticket number, f >= 3 column f - 2).
struct Issue {
    int line = 0;
    int field = 0;
    QString message;

    QString toString() const; // "3行目 4番目の項目（列2）: ..."
};

// The label of a CSV field: "停留所名", "整理券番号", "列k".
QString fieldLabel(int field);

// One stop, ready to be written: the name already in code page 932.
struct Stop {
    QByteArray name;
    qint16 ticketNo = 0;
    std::array<qint16, FareRecord::kColumns> columns{};
};

// The .hy3 bytes of the stops: Int16 count, then per stop UInt16 L, L name bytes, Int16 ticket
// number, 150 x Int16 columns; little-endian, no padding. Empty, with the reason in *error, for what
// the board's reader would misread: more stops than its table holds, a name longer than its
// length field counts.
QByteArray encodeHy3(const QList<Stop> &stops, QString *error = nullptr);

// The result of reading a fare CSV. stops is meaningful only when errors is empty.
struct CsvImport {
    QList<Stop> stops;
    QList<Issue> errors;
    QString encoding;          // how the input was decoded, for messages
    bool headerSkipped = false;
    bool ok() const { return errors.isEmpty(); }
};

// Reads a fare CSV (UTF-8 with or without BOM, or code page 932), collecting every error. The input is
// read in blocks and only up to the row of the first stop too many, where the import is refused.
CsvImport readFareCsv(QIODevice &in);
CsvImport parseFareCsv(const QByteArray &bytes);

// The CSV text (UTF-8, header row, LF line ends) of the given records.
QByteArray fareCsv(const std::vector<FareRecord> &records);

// What checking a .hy3 file finds.
struct Finding {
    enum Severity { Error, Warning };
    Severity severity = Error;
    // True when the records were all read, so that export-csv --force can still write them out.
    bool recordsRead = false;
    QString message;
};

struct Hy3Report {
    bool opened = false;        // the reader opened the file and read its count
    qint16 count = 0;           // the count as the reader stored it in RecordCount
    std::vector<FareRecord> records; // the stops the program holds after loading (at most 301)
    QList<Finding> findings;

    bool clean() const { return opened && findings.isEmpty(); }
    // The program would refuse the route, or the records could not all be read.
    bool hasErrors() const;
    // Every record is there to be written out (export-csv --force).
    bool recordsComplete() const;
};

// A name as it can be shown on one terminal line: control characters become their visible pictures.
QString visible(const QString &name);

// Reads the file exactly as the program does (FareFileReader into a FareTable and RouteState) and
// adds what a byte-level look finds: trailing bytes, names that do not decode or would not come back
// the same from a CSV.
Hy3Report inspectHy3(const QString &path);

// The lines of an announcement file: code page 932, CR LF, each line "text,1,0" (data flag 1: the
// line also steps the board), the text quoted when it holds a comma; a double quote in it becomes ”.
QByteArray tapeCsv(const QStringList &lines);

// A pattern's names file (<n>names.csv, UTF-8): each stop's board name, its reading, and its name in
// every language of the feed's translations (blank where the feed has none).
QByteArray namesCsv(const gtfs::Pattern &p, const gtfs::StopTranslations &translations);

// A pattern's whole fare table (<n>fares.csv): ticket j is issued at stop j; the fare from ticket k
// at stop n > k is the .hy3's column k for k <= 40, else the feed's rule, 0 where none applies.
fare::FullFareTable fullFareTable(const gtfs::Pattern &p, const gtfs::FareFinder &fares);

// The reading dictionary: "word,reading" lines in UTF-8, LF.
QByteArray readingsCsv(const QList<std::pair<QString, QString>> &readings);

// import-gtfs once its arguments are checked: reads the feed (folder or zip), writes N.hy3, Ntp.csv,
// Nnames.csv, Nfares.csv (patterns of more than 40 stops), readings.csv and routes.csv into outDir, all or nothing: they are made in a fresh folder beside
// outDir and moved into place when all are complete. Nothing is written when the feed has an error,
// when an output exists already and force is off, or when any write fails. charts: also each
// pattern's fare chart, Nchart.pdf (needs a QGuiApplication).
int importGtfs(const QString &feed, const QString &outDir, const std::optional<QDate> &date, bool force,
               QIODevice &out, QIODevice &err, bool charts = false);

// The command line: args without the program name. Text goes to out and err as UTF-8.
int run(const QStringList &args, QIODevice &out, QIODevice &err);

} // namespace kz::faretool
