#pragma once
// The announcement file of a route: folder + route + "tp.csv", one row a line, three fields.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kz::sound {

struct TapeRecord {
    QString Text;
    qint16 DataFlag = 0; // 1: the step also steps the displayed stop
    qint16 SndFlag = 0;  // 1..3: sound box 4..6 before the line
};

// Larger files are refused: announcement files are a few kilobytes.
inline constexpr qint64 kTapeFileMaxBytes = 4 * 1024 * 1024;

// The file to open: folder + route + "tp.csv"; when that does not exist, a file in the folder
// whose name matches it regardless of case (the first in name order). Empty when none.
QString findTapeFile(const QString &folder, const QString &route);
// folder + name when it exists, else the first file in the folder whose name matches regardless of case.
QString findFileNoCase(const QString &folder, const QString &name);

// The file's lines (CR LF, LF or a lone CR), decoded: UTF-8 with a byte-order mark; UTF-8 without
// one when the whole file is well-formed UTF-8 and not half-width katakana of code page 932; else
// code page 932. Blank lines at the end are no rows. A line holding a byte that does not decode is
// nullopt.
std::vector<std::optional<QString>> tapeLines(const QByteArray &bytes);

// One line into a row; nullopt when it cannot be read (an unclosed quote, a flag that is not a
// 16-bit decimal number). Fewer than three fields: the missing flags are 0; more: the rest is
// ignored. An empty line is an empty row.
std::optional<TapeRecord> parseTapeLine(const QString &line);

// Splits "word,reading" lines of a reading dictionary (same encoding rule as the announcement
// file); lines that are not two non-empty fields are skipped.
QList<QPair<QString, QString>> parseReadingDictionary(const QByteArray &bytes);

// Whether the reading dictionary at `path` (a yomi.csv, a feed's readings.csv) can be read:
// empty when it can, else why not, in Japanese and naming the file (a folder, unreadable, over
// kTapeFileMaxBytes). Only looks; readReadingDictionary reads.
QString readingDictionaryProblem(const QString &path);
// The entries of the reading dictionary at `path`; none when readingDictionaryProblem says it
// cannot be read (told in *problem).
QList<QPair<QString, QString>> readReadingDictionary(const QString &path, QString *problem = nullptr);

} // namespace kz::sound
