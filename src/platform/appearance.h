#pragma once
// The look and language every window of ours shares: a palette in which disabled text stays
// readable, and Qt's own dialogs and buttons in Japanese.
class QTranslator;

namespace kz {

// Disabled texts in a mid grey that reads on the board's grey surfaces yet looks disabled.
void installReadablePalette();
// Loads Qt's Japanese translations (qtbase_ja) into the application; false when they are missing.
bool installQtTranslations();

} // namespace kz
