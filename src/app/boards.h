#pragma once
// The two board styles fed by the same route: the LED panel (`Form1`, the start-up window) and
// the LCD board, whose window is made only when it is first shown. The fare operation drives
// `display()`, which passes every call to both; the one shown is chosen by the command line, the
// boards' settings file or the right-click menu on either board, and kept in <name>.board.ini.
#include "board/boarddisplay.h"
#include "board/boardsettings.h"
#include "fare/fullfaretable.h"
#include "lcd/lcdboard.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace kz {

class Clock;
class Form1;
class MessageBoxes;
class OptionValues;
namespace lcd { class LcdWindow; }

class Boards : public QObject {
    Q_OBJECT
public:
    using Style = BoardSettings::Style;

    Boards(Form1 &panel, const OptionValues &options, const Clock &clock, MessageBoxes &boxes);
    ~Boards() override;

    // What the fare operation drives: both boards.
    BoardDisplay &display();
    lcd::LcdBoard &lcdBoard() { return m_lcd; }

    // Reads the boards' settings beside the settings file.
    void setSettingsFile(const QString &settingsFile);
    // The command line's choice, over the saved one: a style, and full screen on screen n (-1 the
    // screen the board stands on).
    void chooseAtStart(std::optional<Style> style, std::optional<int> fullScreen);
    // Closing a board's window asks the program's end, as the panel's close does.
    void setCloseFilter(QObject *filter);
    // The speech reader's reading of a name, for English where the names file has none.
    void setReadingSource(lcd::LcdBoard::ReadingSource source) { m_lcd.setReadingSource(std::move(source)); }

    Style style() const { return m_style; }
    // The window of the chosen style (the LCD's made now when it is the one).
    QWidget &chosenWindow();
    // Shows the chosen board, in place of the panel's show at the start.
    void showChosen();
    // Switches the board shown (the menu's 「表示器」).
    void setStyle(Style s);
    void setTheme(BoardSettings::Theme t);
    BoardSettings::Theme theme() const { return m_settings.theme(); }
    // F11 and --fullscreen on the board shown: screen n, -1 back to a window.
    void setFullScreen(int n);
    // The LED panel's full screen, which the panel provides when it has one.
    void setLedFullScreen(std::function<void(int)> f) { m_ledFullScreen = std::move(f); }

    // A value of another part kept in the boards' file (the LED board's zoom: section "led", key
    // "zoom"); the file is written at the end when one changed.
    QString value(const QString &section, const QString &key) const { return m_settings.value(section, key); }
    void setValue(const QString &section, const QString &key, const QString &value);

    // Further items of the right-click menu (the LED board's zoom ...), added after the board's own.
    void addMenuPart(std::function<void(QMenu &, Style)> part) { m_menuParts.push_back(std::move(part)); }
    // The menu as it pops up on the board of style s (for tests: the caller owns it).
    std::unique_ptr<QMenu> makeMenu(Style s);
    // A box that waits for no one (a names file's faults).
    void notice(const QString &text);

    // Writes <name>.board.ini; a failure is told in a box and the old file stays.
    void save();

    lcd::LcdWindow *lcdWindow() const { return m_window.get(); }
    const BoardSettings &settings() const { return m_settings; }

private:
    class Both;
    lcd::LcdWindow &window();
    void showStyle(Style s);
    void popup(Style s, const QPoint &globalPos);

    Form1 &m_panel;
    const OptionValues &m_options;
    MessageBoxes &m_boxes;
    lcd::LcdBoard m_lcd;
    std::unique_ptr<Both> m_both;
    std::unique_ptr<lcd::LcdWindow> m_window;
    BoardSettings m_settings;
    QString m_file;
    bool m_fileExisted = false;
    QByteArray m_loaded; // the file as read
    bool m_changed = false;
    bool m_valuesChanged = false; // setValue's
    Style m_style = Style::Led;      // shown
    Style m_savedStyle = Style::Led; // kept in the file: the saved one or the menu's
    bool m_fullScreenAsked = false;  // by the command line, and not changed since
    bool m_startingFullScreen = false;
    std::optional<int> m_startFullScreen;
    QPointer<QObject> m_closeFilter;
    std::function<void(int)> m_ledFullScreen;
    std::vector<std::function<void(QMenu &, Style)>> m_menuParts;
    // The route's whole fare table as last read, and the file it was read from as it stood.
    struct MoreFares {
        QString path;
        qint64 size = -1;
        qint64 modified = 0;
        fare::FullFareTable table;
    };
    MoreFares m_moreFares;
    QSet<QString> m_namesTold; // the names files' faults the user was told of
    QString m_namesFault;      // the route's names file's, for the LCD's menu
};

} // namespace kz
