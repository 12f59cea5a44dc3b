/*
 * Answers a stop's name with its spelled reading from a speech reader, first taught the habits
 * found in the route's own readings. The returned function refers to the board, which must outlive
 * it.
 */
#include "app/readingsource.h"

#include "lcd/stopnames.h"
#include "sound/mecabreader.h"

#include <memory>

namespace kz {

lcd::LcdBoard::ReadingSource spelledReadingSource(const lcd::LcdBoard &board)
{
    return [reader = std::shared_ptr<sound::MecabReader>(), tried = false, &board](const QString &name) mutable {
        if (!tried) {
            // Set before the attempt, so a failed create() is not repeated for later names.
            tried = true;
            reader = sound::MecabReader::create();
        }
        if (!reader) return QString();
        sound::ReadingDictionary known;
        for (const lcd::StopNameRow &row : board.routeNames().rows())
            if (!row.reading.isEmpty()) known.append({row.name, row.reading});
        reader->setNameHabits(sound::learnNameHabits(known));
        return reader->spelledReading(name);
    };
}

} // namespace kz
