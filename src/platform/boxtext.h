#pragma once
// The text of the message boxes and the version box: one Japanese face for every character (the
// desktop's Latin face with a fallback mixes two), and lines broken so that a paragraph's last
// line never holds only one or two characters.
#include <QFont>
#include <QString>

namespace kz {

// The boxes' face: the Japanese proportional gothic at the application's size.
QFont boxFont();

// text with its paragraphs (split at line ends, CR LF or LF) broken into lines of at most
// maxWidth pixels in font, joined by LF. A paragraph that needs several lines is broken at a
// narrower width when that leaves its last line with three characters or more.
QString wrapForBox(const QString &text, const QFont &font, int maxWidth);

// The width the boxes break their lines at: about 26 full-width characters of the font.
int boxLineWidth(const QFont &font);

} // namespace kz
