/*
 * Breaks message text into lines by measuring it in the box font, so the returned string already
 * has its line feeds. wrapForBox lays out each paragraph through linesAt and judges the last line
 * with shownCharacters. The font given to boxLineWidth must also go to wrapForBox, or the measured
 * width would not match the text.
 */
#include "platform/boxtext.h"

#include "platform/fonts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace kz {
namespace {

// The paragraph's lines when laid out width pixels wide.
QStringList linesAt(const QString &paragraph, const QFont &font, int width)
{
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// Characters a line shows, blanks not counted.
int shownCharacters(const QString &line)
{
    int n = 0;
    for (int i = 0; i < line.size(); ++i) {
        // A surrogate pair is two QChars, so skipping the low half counts 𠮷 once.
        if (line.at(i).isLowSurrogate()) continue;
        if (!line.at(i).isSpace()) ++n;
    }
    return n;
}

} // namespace

QFont boxFont()
{
    QFont f = installedFont(kFontPGothic);
    const QFont app = QApplication::font();
    // A font set in pixels reports a point size of -1; its pixel size is copied instead.
    if (app.pointSizeF() > 0) f.setPointSizeF(app.pointSizeF());
    else f.setPixelSize(app.pixelSize());
    return f;
}

int boxLineWidth(const QFont &font)
{
    return QFontMetrics(font).horizontalAdvance(QChar(0x56FD)) * 26;
}

QString wrapForBox(const QString &text, const QFont &font, int maxWidth)
{
    const QStringList paragraphs = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(QLatin1Char('\n'));
    // At least 1, or the narrowing loop would never end.
    const int step = qMax(1, QFontMetrics(font).horizontalAdvance(QChar(0x56FD)) / 2);
    QStringList out;
    for (const QString &paragraph : paragraphs) {
        QStringList lines = linesAt(paragraph, font, maxWidth);
        if (lines.size() > 1 && shownCharacters(lines.last()) < 3) {
            // Narrower until the last line holds three characters; the widest such break wins.
            for (int w = maxWidth - step; w >= maxWidth / 2; w -= step) {
                const QStringList tried = linesAt(paragraph, font, w);
                // A width that adds a line is refused. With 27 characters of 12 pixels and
                // maxWidth 312, 306 and 300 give 25+2, then 294 gives 24+3. If no width passes,
                // the first layout stays.
                if (tried.size() == lines.size() && shownCharacters(tried.last()) >= 3) {
                    lines = tried;
                    break;
                }
            }
        }
        for (QString &l : lines) {
            while (l.endsWith(QLatin1Char(' '))) l.chop(1);
        }
        out << lines.join(QLatin1Char('\n'));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace kz
