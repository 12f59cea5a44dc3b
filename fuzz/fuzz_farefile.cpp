// Fuzzes the .hy3 reader: the bytes go into a file (the reader reads only files) and are opened and
// loaded as route setting does. Every refusal must be a KzError; anything else is a finding.
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "platform/kzerror.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("1.hy3"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        if (f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)) std::abort();
    }
    kz::FareTable table;
    kz::RouteState state;
    kz::FareFileReader reader(table, state);
    try {
        reader.open(path);
        reader.load();
        // A load that succeeded stored every record it announced.
        const int expected = state.RecordCount > 0 ? state.RecordCount : 0;
        if (reader.recordsStored() != expected) std::abort();
        for (int e = 1; e <= expected; ++e) (void)table.record(e).StopName.size();
    } catch (const kz::KzError &) {
    }
    if (reader.isOpen()) std::abort(); // every way out closes the file
    return 0;
}
