#pragma once
// The LCD board's reading of stops its names file gives no reading of: the speech reader's, as the
// words are spelled (ほんまちにちょうめ, not ちょーめ), following how the route's other names read
// 町, 東, 原 and 新田 (learnt from the names file's readings). The reader is opened when first asked.
#include "lcd/lcdboard.h"

namespace kz {

lcd::LcdBoard::ReadingSource spelledReadingSource(const lcd::LcdBoard &board);

} // namespace kz
