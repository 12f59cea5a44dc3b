// Fuzzes the fare data tool's CSV import. An import it accepts must make a .hy3 file that the
// board's reader loads with the same stops.
#include "fare/farefile.h"
#include "platform/kzerror.h"
#include "faretool.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const kz::faretool::CsvImport csv = kz::faretool::parseFareCsv(bytes);
    if (!csv.ok()) {
        if (csv.errors.first().message.isEmpty()) std::abort(); // every refusal says why
        return 0;
    }
    if (csv.stops.size() > kz::faretool::kMaxStops) std::abort();

    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("1.hy3"));
    {
        QFile f(path);
        const QByteArray hy3 = kz::faretool::encodeHy3(csv.stops);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(hy3) != hy3.size()) std::abort();
    }
    kz::FareTable table;
    kz::RouteState state;
    kz::FareFileReader reader(table, state);
    try {
        reader.open(path);
        reader.load();
    } catch (const kz::KzError &) {
        std::abort(); // the tool wrote a file the board refuses
    }
    if (state.RecordCount != csv.stops.size()) std::abort();
    for (int e = 1; e <= csv.stops.size(); ++e) {
        const kz::faretool::Stop &s = csv.stops[e - 1];
        const kz::FareRecord &r = table.record(e);
        if (r.TicketNo != s.ticketNo || r.Column != s.columns) std::abort();
    }
    return 0;
}
