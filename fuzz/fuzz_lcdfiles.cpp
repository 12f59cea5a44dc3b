// Fuzzes the LCD board's files: the bytes as a route's names file (UTF-8 or code page 932, faulty
// rows skipped; read, written back and read again, every name romanised from its reading) and as the boards' settings file.
#include "board/boardsettings.h"
#include "lcd/romaji.h"
#include "lcd/stopnames.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    kz::lcd::StopNames names;
    if (names.parse(bytes)) {
        // No more rows than lines, and what is written reads back as the same file.
        const std::size_t lines = std::size_t(bytes.count('\n') + bytes.count('\r') + 1);
        if (names.rows().size() > lines) std::abort();
        // Faulty rows are counted, each at a line of the file, and told of.
        if (std::size_t(names.faults().rows) > lines) std::abort();
        if (names.faults().rows > 0 && (names.faults().firstLine < 1 || std::size_t(names.faults().firstLine) > lines))
            std::abort();
        if (names.faultMessage(QStringLiteral("f")).isEmpty() != (names.faults().rows == 0)) std::abort();
        const QByteArray once = names.toCsv();
        kz::lcd::StopNames back;
        if (!back.parse(once) || back.toCsv() != once || back.rows().size() != names.rows().size()) std::abort();
        for (const kz::lcd::StopNameRow &row : names.rows()) {
            const QString english = kz::lcd::romanisedName(row.name, row.reading);
            // Romanisation writes at most a few letters a kana, and nothing without a reading.
            if (english.size() > 8 * row.reading.size() + 64) std::abort();
            if (row.reading.trimmed().isEmpty() && !english.isEmpty()) std::abort();
        }
    } else if (!names.isEmpty()) {
        std::abort(); // a refused file leaves no rows
    }

    kz::BoardSettings settings;
    if (settings.parse(bytes)) {
        const QByteArray ini = settings.toIni();
        kz::BoardSettings again;
        if (!again.parse(ini) || again.toIni() != ini) std::abort();
    }
    // Whatever the file held, the values are the board's own.
    const QRect g = settings.lcdGeometry();
    if (!g.isNull() && (g.width() < 64 || g.height() < 36 || g.width() > 16384 || g.height() > 16384)) std::abort();
    if (settings.lcdFullScreen() < -1 || settings.lcdFullScreen() > 63) std::abort();
    if (settings.languages().value(0) != QLatin1String("ja")) std::abort();
    return 0;
}
