#pragma once
// The board's own settings, beside the settings file as <name>.board.ini, so that the settings
// file keeps its layout: which board shows the route (the LED panel or the LCD), the LCD's theme,
// languages and window, and what the boards add later. Keys this program does not know are kept
// with their values, in their order, when the file is written again (comments are not).
#include "platform/safefile.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kz {

class BoardSettings {
public:
    enum class Style { Led, Lcd };
    enum class Theme { White, Black };
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    // <folder>/<base name>.board.ini beside the settings file.
    static QString fileFor(const QString &settingsFile);

    // A missing file leaves the defaults and is no error; a file that cannot be read (too big, not
    // text, unreadable) too, with *error saying why.
    bool load(const QString &path, QString *error = nullptr);
    bool parse(const QByteArray &bytes);
    QByteArray toIni() const;
    WriteResult save(const QString &path) const;

    // Any key; values are single-line texts.
    QString value(const QString &section, const QString &key, const QString &fallback = QString()) const;
    void setValue(const QString &section, const QString &key, const QString &value);
    int intValue(const QString &section, const QString &key, int fallback) const;

    Style style() const;
    void setStyle(Style s);
    Theme theme() const;
    void setTheme(Theme t);
    // The LCD's languages in their order; Japanese is always first.
    QStringList languages() const;
    void setLanguages(const QStringList &languages);
    // The LCD window's place and size (normal, not full screen); null when never saved.
    QRect lcdGeometry() const;
    void setLcdGeometry(const QRect &r);
    // A saved place held within the screens (their available areas): on the screen it overlaps
    // most, no larger than that screen and moved wholly onto it; null when it meets none.
    static QRect heldWithin(const QRect &saved, const QList<QRect> &screens);
    // Full screen on screen N (0 the first), -1 for a window.
    int lcdFullScreen() const;
    void setLcdFullScreen(int screen);

    static QString styleName(Style s);
    static QString themeName(Theme t);

private:
    struct Entry {
        QString section;
        QString key;
        QString value;
    };
    QList<Entry> m_entries;
};

} // namespace kz
