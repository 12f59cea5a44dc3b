#pragma once
// The LCD board's model: a second implementation of the board port. It keeps what the fare
// operation sends (cells, stop, lamp test, clear, clock) and says, for a moment and a screen
// size, what the two screens show: a `View`, pure data that the painter draws. Page turns and the
// language cycle are counted on the Clock port from when the stop was shown, and one timer wakes
// the board only when the picture changes next, so that it costs nothing between page turns.
#include "board/boarddisplay.h"
#include "lcd/lcdlayout.h"
#include "lcd/stopnames.h"

#include <QDateTime>
#include <QObject>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace kz {
class Clock;
}

namespace kz::lcd {

enum class Mode { Idle, LampTest, Stops, Cleared };

// What the board shows of a stop, for the board and for the tools that show it beforehand: its name
// in a language (the names file's, else for English one made from the reading, asked only then,
// else the Japanese), and the kana above the Japanese name (hiragana; empty where the name is its
// own reading).
QString stopNameIn(const StopNames &names, const QString &stop, const QString &language,
                   const std::function<QString()> &reading);
QString kanaShown(const QString &stop, const QString &reading);

struct FareFrame {
    int ticket = 0;
    QString fare; // as the cell's rules show it
};

// Words of the board in a language ("次は", "Next" ...).
struct Words {
    QString next, last, destination /* "%1" the stop */, fareCaption, nightFare, thanks, route;
    QString loop;    // 「循環」: a route that ends where it began
    QString loopVia; // "%1" the stop it turns at
};
const Words &wordsFor(const QString &language);

// Language tags as users write them ("EN", "zh-hans"): compared without case.
bool isLanguage(const QString &tag, QLatin1String known);
// A known tag in its usual spelling ("zh-Hans"); any other as written.
QString canonicalLanguage(const QString &tag);

struct View {
    Mode mode = Mode::Idle;
    QString language = QStringLiteral("ja");
    // Left screen.
    QString currentStop;
    std::vector<FareFrame> frames; // of this page
    FareGrid grid;
    int page = 0;
    bool nightFare = false;
    // Right screen.
    bool atLastStop = false;
    QString nextStop;
    QString nextReading; // in kana, Japanese only
    QStringList after;   // the two stops after the next, where there are
    QString route;       // route number as shown
    QString destination; // the route's last stop
    QString loopVia;     // a loop route (its last stop its first): the stop it turns at
    QString clock;       // "HH:MM", empty while stopped
    QString delay;       // beside the clock, where the bus runs late; empty: nothing shown
    // Percent of the theme's own colours, from the backlight: 100 at OFF, more at ON1 and ON2,
    // as far as each colour can be brighter (white stays white).
    int brightness = 100;
};

// The destination as the top bar says it in a language: "%1 行", or 「循環」 for a loop.
QString destinationText(const View &v, const QString &language);

class LcdBoard : public QObject, public BoardDisplay {
    Q_OBJECT
public:
    // The names file of a route (by its route text); the reading the speech reader gives a name
    // (may be empty: the board then romanises only readings it has); a cell's text by that cell's
    // rules for 0 and -1 (empty: the frame has no fare).
    using NamesSource = std::function<StopNames(const QString &route)>;
    using ReadingSource = std::function<QString(const QString &name)>;
    using CellRule = std::function<QString(int cell, const QVariant &value)>;
    // The fares of tickets 41 and on at a record of a route (0: no fare, -1 as cell 40's rule), where the route has a
    // whole fare table beside its fare file; empty where it has none.
    using MoreFaresSource = std::function<QList<int>(const QString &route, int record)>;

    explicit LcdBoard(const Clock &clock, QObject *parent = nullptr);
    ~LcdBoard() override;

    void setNamesSource(NamesSource s) { m_namesSource = std::move(s); m_namesRoute.reset(); }
    void setReadingSource(ReadingSource s) { m_readingSource = std::move(s); }
    // The names file of the route shown (the reading source learns from its readings).
    const StopNames &routeNames() const { return names(); }
    void setMoreFaresSource(MoreFaresSource s) { m_moreFares = std::move(s); m_moreFaresAt.reset(); }
    void setCellRule(CellRule r);
    void setLanguages(const QStringList &languages); // "ja" first always
    QStringList languages() const { return m_languages; }
    // Backlight state 0 OFF, 1 ON1, 2 ON2.
    void setBacklight(int state);
    int backlight() const { return m_backlight; }
    // The record shown (0 before a route or during its lamp test).
    int record() const { return m_record; }
    // How late the bus runs, in seconds (negative: early); shown beside the clock from a minute on.
    void setDelay(int seconds);
    int delay() const { return m_delay; }

    // What the screens of a window of this size show now (by the clock).
    View view(const QSizeF &window) const;
    // What the next stop will show at its start (in Japanese): drawn ahead, between steps, so that
    // its names are ready when the step comes. Mode Idle when there is none.
    View upcomingView(const QSizeF &window) const;
    // While active (the window shown), the board wakes for the next page turn, language change or
    // minute of the clock, for a window of this size.
    void setActive(bool on, const QSizeF &window = {});
    bool active() const { return m_active; }
    // Milliseconds to the next change of the picture by time alone; -1 for none.
    qint64 msToNextChange(const QSizeF &window) const;

    // BoardDisplay. The cells and the name change the picture with the stopShown after them.
    void setFare(int cell, qint16 value) override;
    void setCellText(int cell, const QString &text) override;
    void resetCells(bool lit) override;
    void setStopName(const QString &name) override;
    void setClockRunning(bool on) override;
    void lampTest(bool on, const FareData &data) override;
    void stopShown(int record, const FareData &data, bool nightFare) override;
    void displayCleared(bool on) override;

    // The languages the guidance cycles through at the stop shown: Japanese, English, then the
    // others of the list where the names file knows the next stop in them.
    QStringList cycleLanguages() const;
    // A stop's name in a language, with its fallbacks (English: the romanised reading).
    QString nameIn(const QString &stop, const QString &language) const;

signals:
    void changed();

private:
    void touch();
    void schedule();
    const StopNames &names() const;
    QString readingOf(const QString &stop) const;
    std::vector<FareFrame> framesShown() const;
    void fillStop(View &v, int record) const;
    void fillDestination(View &v) const;
    const QList<int> &moreFares() const;

    const Clock &m_clock;
    NamesSource m_namesSource;
    ReadingSource m_readingSource;
    CellRule m_cellRule;
    QStringList m_languages;
    std::array<QVariant, 41> m_cells{}; // 1..40; invalid: blank
    QString m_stripText;
    bool m_lampTest = false;
    bool m_cleared = false;
    bool m_clockRunning = true;
    bool m_nightFare = false;
    int m_record = 0;
    int m_backlight = 0;
    int m_delay = 0;
    const FareData *m_data = nullptr;
    QDateTime m_shownAt;
    bool m_active = false;
    QSizeF m_window;
    QTimer m_timer;
    mutable std::optional<QString> m_namesRoute;
    mutable StopNames m_names;
    mutable QHash<QString, QString> m_readings; // what the reading source said, per name
    MoreFaresSource m_moreFares;
    mutable std::optional<std::pair<QString, int>> m_moreFaresAt; // the route and record asked
    mutable QList<int> m_moreFaresShown;
};

} // namespace kz::lcd
