// Fuzzes the announcement file reader: the bytes as a route's "tp.csv" (tapeLines, then
// parseTapeLine on each line, as the tape loads it) and as a reading dictionary.
#include "sound/tapefile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto lines = kz::sound::tapeLines(bytes);
    // A line is at least its line break, except the last.
    if (lines.size() > size + 1) std::abort();
    qsizetype chars = 0;
    for (const auto &l : lines) {
        if (!l) continue;
        chars += l->size();
        // Decoding never makes more characters than bytes, and line breaks are split off.
        if (l->contains(QLatin1Char('\n'))) std::abort();
        const auto row = kz::sound::parseTapeLine(*l);
        if (!row) continue;
        if (row->Text.size() > l->size()) std::abort();
        // A row without quotes keeps its text as written, trimmed, up to the first comma.
        if (!l->contains(QLatin1Char('"'))) {
            const QString expected = l->section(QLatin1Char(','), 0, 0).trimmed();
            if (row->Text != expected) std::abort();
        }
        // Written back as the program's own files write a row, it reads back the same.
        QString back = row->Text;
        back.replace(QLatin1Char('"'), QLatin1String("\"\""));
        back = QLatin1Char('"') + back + QLatin1String("\",") + QString::number(row->DataFlag) + QLatin1Char(',')
             + QString::number(row->SndFlag);
        const auto again = kz::sound::parseTapeLine(back);
        if (!again || again->Text != row->Text || again->DataFlag != row->DataFlag || again->SndFlag != row->SndFlag)
            std::abort();
    }
    if (chars > qsizetype(size)) std::abort();

    const auto dictionary = kz::sound::parseReadingDictionary(bytes);
    if (dictionary.size() > qsizetype(lines.size())) std::abort();
    for (const auto &[word, reading] : dictionary) {
        if (word.isEmpty() || reading.isEmpty() || word.size() > 64 || reading.size() > 256) std::abort();
        if (word.contains(QLatin1Char(',')) || reading.contains(QLatin1Char(','))) std::abort();
        if (word != word.trimmed() || reading != reading.trimmed()) std::abort();
    }
    return 0;
}
