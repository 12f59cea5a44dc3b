/*
 * Keeps an INI file as a flat list of section, key and value texts and reads typed settings out of
 * it. load() passes the file's bytes to parse(), which fills the list; toIni() groups the list by
 * section again and save() writes the result. The typed getters go through value() and fall back
 * to a default on missing or unusable text. The typed setters go through setValue(), which
 * replaces or adds one entry and leaves the others as they were.
 */
#include "board/boardsettings.h"

#include "platform/inputfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace kz {
namespace {

const QString kBoard = QStringLiteral("board");
const QString kLcd = QStringLiteral("lcd");

// A line break inside a text would start a new line in the file and be read back as another entry;
// "a\nb=c" is therefore stored as "a b=c".
QString oneLine(QString v)
{
    v.replace(QLatin1Char('\r'), QLatin1Char(' '));
    v.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return v.trimmed();
}

} // namespace

// Only the last suffix is replaced: "/x/bus.test.ini" gives "/x/bus.test.board.ini".
QString BoardSettings::fileFor(const QString &settingsFile)
{
    const QFileInfo fi(settingsFile);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".board.ini");
}

// The list is emptied before the checks, so bytes that are refused (too many, not UTF-8, or
// holding a NUL) leave no old entries behind. Lines that are neither a header nor a key with a
// value are skipped and are no error.
bool BoardSettings::parse(const QByteArray &bytes)
{
    m_entries.clear();
    if (bytes.size() > kMaxFileBytes) return false;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError() || text.contains(QChar(0))) return false;
    // A byte-order mark is no character of a key or value, wherever it stands (the decoder drops only
    // the first, so one inside would move to the start when written and be lost when read again).
    text.remove(QChar(0xFEFF));
    QString section;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            section = t.mid(1, t.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        // The first equals sign divides the line, so "a=b=c" is key "a" with value "b=c". A line
        // that starts with the sign has no key and is dropped.
        if (eq > 0 && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
            const QString key = t.left(eq).trimmed();
            const QString v = t.mid(eq + 1).trimmed();
            bool replaced = false;
            for (Entry &e : m_entries)
                if (e.section == section && e.key == key) {
                    e.value = v; // the last of a key twice wins, as QSettings reads it
                    replaced = true;
                }
            if (!replaced) m_entries.push_back({section, key, v});
        }
    }
    return true;
}

bool BoardSettings::load(const QString &path, QString *error)
{
    m_entries.clear();
    const QFileInfo info(path);
    if (!info.exists()) return true;
    // Never waited on: a pipe or a device in the file's place is refused.
    QByteArray bytes;
    bool ok = readInputFile(path, kMaxFileBytes, &bytes).ok();
    ok = ok && parse(bytes);
    if (!ok) {
        m_entries.clear();
        if (error) *error = QStringLiteral("表示器の設定「%1」を読めません。既定の設定で始めます。").arg(path);
    }
    return ok;
}

QByteArray BoardSettings::toIni() const
{
    // Sections in the order they first appear, each key under its own.
    // Keys before any section header first: they read back only there.
    QStringList sections;
    for (const Entry &e : m_entries)
        if (e.section.isEmpty() && sections.isEmpty()) sections.append(QString());
    for (const Entry &e : m_entries)
        if (!sections.contains(e.section)) sections.append(e.section);
    QString out;
    for (const QString &s : sections) {
        if (!out.isEmpty()) out += QLatin1Char('\n');
        if (!s.isEmpty()) out += QLatin1Char('[') + s + QStringLiteral("]\n");
        for (const Entry &e : m_entries)
            if (e.section == s) out += e.key + QLatin1Char('=') + e.value + QLatin1Char('\n');
    }
    return out.toUtf8();
}

WriteResult BoardSettings::save(const QString &path) const { return writeFileSafely(path, toIni()); }

QString BoardSettings::value(const QString &section, const QString &key, const QString &fallback) const
{
    for (const Entry &e : m_entries)
        if (e.section == section && e.key == key) return e.value;
    return fallback;
}

void BoardSettings::setValue(const QString &section, const QString &key, const QString &value)
{
    const QString k = oneLine(key);
    const QString v = oneLine(value);
    // Such a key could not be read back: parse() wants a character before the first equals sign
    // and ends the key there. The call then changes nothing.
    if (k.isEmpty() || k.contains(QLatin1Char('='))) return;
    for (Entry &e : m_entries)
        if (e.section == section && e.key == k) {
            e.value = v;
            return;
        }
    m_entries.push_back({oneLine(section), k, v});
}

// A missing key, a text such as "12px" and a number too large for an int all give the fallback.
int BoardSettings::intValue(const QString &section, const QString &key, int fallback) const
{
    bool ok = false;
    const int v = value(section, key).toInt(&ok);
    return ok ? v : fallback;
}

QString BoardSettings::styleName(Style s) { return s == Style::Lcd ? QStringLiteral("lcd") : QStringLiteral("led"); }
QString BoardSettings::themeName(Theme t) { return t == Theme::Black ? QStringLiteral("black") : QStringLiteral("white"); }

BoardSettings::Style BoardSettings::style() const
{
    // Whatever is not "lcd" in some letter case, a missing key included, means the LED board.
    return value(kBoard, QStringLiteral("style")).compare(QLatin1String("lcd"), Qt::CaseInsensitive) == 0 ? Style::Lcd
                                                                                                         : Style::Led;
}
void BoardSettings::setStyle(Style s) { setValue(kBoard, QStringLiteral("style"), styleName(s)); }

BoardSettings::Theme BoardSettings::theme() const
{
    return value(kLcd, QStringLiteral("theme")).compare(QLatin1String("black"), Qt::CaseInsensitive) == 0
               ? Theme::Black
               : Theme::White;
}
void BoardSettings::setTheme(Theme t) { setValue(kLcd, QStringLiteral("theme"), themeName(t)); }

QStringList BoardSettings::languages() const
{
    QStringList out{QStringLiteral("ja")};
    // The full list stands in only for a missing key; a key present with an empty value leaves
    // Japanese alone.
    const QString v = value(kLcd, QStringLiteral("languages"), QStringLiteral("ja,en,zh-Hans,zh-Hant,ko"));
    for (const QString &part : v.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString tag = part.trimmed();
        // The "ja" already in the list drops the stored one, and repeats are dropped whatever
        // their case: "en,EN,ko" gives ja, en, ko.
        if (!tag.isEmpty() && !out.contains(tag, Qt::CaseInsensitive) && tag.size() <= 35) out.append(tag);
    }
    return out;
}

void BoardSettings::setLanguages(const QStringList &languages)
{
    QStringList l{QStringLiteral("ja")};
    // A text with a comma is left out because languages() would split it into two tags.
    for (const QString &t : languages)
        if (!l.contains(t.trimmed(), Qt::CaseInsensitive) && !t.trimmed().isEmpty() && !t.contains(QLatin1Char(',')))
            l.append(t.trimmed());
    setValue(kLcd, QStringLiteral("languages"), l.join(QLatin1Char(',')));
}

QRect BoardSettings::lcdGeometry() const
{
    const QStringList p = value(kLcd, QStringLiteral("geometry")).split(QLatin1Char(','));
    // A missing key gives an empty text, which splits into one part and so ends here with a null
    // rectangle.
    if (p.size() != 4) return {};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = p[i].trimmed().toInt(&ok);
        if (!ok) return {};
    }
    // A window of no size, or of a size no screen has, is not a place to come back to.
    if (v[2] < 64 || v[3] < 36 || v[2] > 16384 || v[3] > 16384 || qAbs(v[0]) > 65536 || qAbs(v[1]) > 65536) return {};
    return QRect(v[0], v[1], v[2], v[3]);
}

// A window of 800 by 600 at (1800, 100) on a lone 1920 by 1080 screen overlaps it by 120 by 600.
// Its size fits, so only the left edge moves, to 1919 - 800 + 1 = 1120, and the top stays at 100.
QRect BoardSettings::heldWithin(const QRect &saved, const QList<QRect> &screens)
{
    if (!saved.isValid()) return {};
    const QRect *best = nullptr;
    qint64 bestArea = 0;
    for (const QRect &s : screens) {
        const QRect common = s & saved;
        const qint64 area = common.isValid() ? qint64(common.width()) * common.height() : 0;
        // Strictly greater, so of two equal overlaps the earlier screen wins, and a screen that is
        // not touched is not chosen.
        if (area > bestArea) {
            bestArea = area;
            best = &s;
        }
    }
    if (!best) return {};
    const QRect &s = *best;
    // The size is cut to the screen's first; otherwise the upper limits given to qBound() below
    // could fall under the lower ones.
    QRect r(saved.topLeft(), saved.size().boundedTo(s.size()));
    r.moveLeft(qBound(s.left(), r.left(), s.right() - r.width() + 1));
    r.moveTop(qBound(s.top(), r.top(), s.bottom() - r.height() + 1));
    return r;
}

void BoardSettings::setLcdGeometry(const QRect &r)
{
    setValue(kLcd, QStringLiteral("geometry"),
             QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

// The limits hold on reading as well as on writing, since the file may be edited by hand: 100 is
// read as 63, and a text that is no number as -1.
int BoardSettings::lcdFullScreen() const { return qBound(-1, intValue(kLcd, QStringLiteral("fullscreen"), -1), 63); }
void BoardSettings::setLcdFullScreen(int screen)
{
    setValue(kLcd, QStringLiteral("fullscreen"), QString::number(qBound(-1, screen, 63)));
}

} // namespace kz
