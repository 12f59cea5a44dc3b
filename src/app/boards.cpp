/*
 * Keeps the LED panel and the LCD board on the same fares and stops, and lets the user choose
 * which one is seen, with its theme, languages and full screen. Both hands each display call to
 * the two boards, so the hidden one is up to date when it is shown. The LCD window is made by
 * window() when first needed, and code that must not create it tests m_window instead. At the
 * start setSettingsFile() loads the choices, chooseAtStart() lays the command line's over them and
 * showChosen() acts on the result, in that order. save() writes the file only when there is
 * something to keep.
 */
#include "app/boards.h"

#include "fare/farefile.h"
#include "lcd/lcdwindow.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/appinfo.h"
#include "platform/msgbox.h"
#include "settings/optionvalues.h"

#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace kz {

// Every call to both boards. The LED panel's name waits while the panel is hidden, so that a long
// name does not scroll out of sight; it is sent when the panel is shown again.
class Boards::Both final : public BoardDisplay {
public:
    Both(Form1 &led, lcd::LcdBoard &lcd) : m_led(led), m_lcd(lcd) {}

    void setLedShown(bool shown)
    {
        m_ledShown = shown;
        // Only the last name is kept: three stops passed while hidden give one call here. If no
        // name came in the meantime, the panel is left as it was.
        if (shown && m_pending) {
            m_pending = false;
            m_led.setStopName(m_name);
        }
    }

    void setFare(int cell, qint16 value) override
    {
        m_led.setFare(cell, value);
        m_lcd.setFare(cell, value);
    }
    void setCellText(int cell, const QString &text) override
    {
        m_led.setCellText(cell, text);
        m_lcd.setCellText(cell, text);
    }
    void resetCells(bool lit) override
    {
        m_led.resetCells(lit);
        m_lcd.resetCells(lit);
    }
    // The name is the only call held back from a hidden panel; the LCD board gets it at once
    // either way.
    void setStopName(const QString &name) override
    {
        if (m_ledShown) {
            m_led.setStopName(name);
        } else {
            m_name = name;
            m_pending = true;
        }
        m_lcd.setStopName(name);
    }
    void setClockRunning(bool on) override
    {
        m_led.setClockRunning(on);
        m_lcd.setClockRunning(on);
    }
    void lampTest(bool on, const FareData &data) override
    {
        m_led.lampTest(on, data);
        m_lcd.lampTest(on, data);
    }
    void stopShown(int record, const FareData &data, bool nightFare) override
    {
        m_led.stopShown(record, data, nightFare);
        m_lcd.stopShown(record, data, nightFare);
    }
    void displayCleared(bool on) override
    {
        m_led.displayCleared(on);
        m_lcd.displayCleared(on);
    }

private:
    Form1 &m_led;
    lcd::LcdBoard &m_lcd;
    bool m_ledShown = true;
    // A flag of its own, because an empty name set while the panel is hidden must still be sent.
    bool m_pending = false;
    QString m_name;
};

namespace {

// The themes are built once and live until the program ends, so the reference may be kept.
// Whatever is not Black gives white.
const lcd::Theme &themeOf(BoardSettings::Theme t)
{
    static const lcd::Theme white = lcd::Theme::white();
    static const lcd::Theme black = lcd::Theme::black();
    return t == BoardSettings::Theme::Black ? black : white;
}

} // namespace

Boards::Boards(Form1 &panel, const OptionValues &options, const Clock &clock, MessageBoxes &boxes)
    : m_panel(panel), m_options(options), m_boxes(boxes), m_lcd(clock),
      m_both(std::make_unique<Both>(panel, m_lcd))
{
    // The sources set here capture this and ask for the fare folder at each call instead of
    // keeping the one from construction.
    m_lcd.setNamesSource([this](const QString &route) {
        const QString file = appinfo::withTrailingSlash(m_options.fareFolder()) +
                             lcd::StopNames::fileName(QString::number(routeNumber(route)));
        lcd::StopNames names;
        QString error;
        if (!names.load(file, &error))
            std::fprintf(stderr, "kazami: %s 他の言語の名前なしで表示します。\n", qPrintable(error));
        // A file with faulty rows is used without them. The user hears of it once, in a box that
        // waits for no one: it comes while a route is being set (perhaps from the bus, whose call
        // is no failure of it), and the board goes on. The LCD's menu keeps it for the route.
        m_namesFault = names.faultMessage(file);
        // The fault is replaced for each route, so a route without one loses its menu entry, while
        // m_namesTold keeps every message. A fault met, left and met again is printed twice but
        // shown in a box once.
        if (!m_namesFault.isEmpty()) {
            std::fprintf(stderr, "kazami: %s\n", qPrintable(m_namesFault));
            if (!m_namesTold.contains(m_namesFault)) {
                m_namesTold.insert(m_namesFault);
                // The message is copied because another route may replace m_namesFault before the
                // timer fires.
                QTimer::singleShot(0, this, [this, fault = m_namesFault] { notice(fault); });
            }
        }
        return names;
    });
    // Tickets past the forty cells from <n>fares.csv beside <n>.hy3, where the route has one;
    // read again only when the file has changed.
    m_lcd.setMoreFaresSource([this](const QString &route, int record) {
        const QString path = appinfo::withTrailingSlash(m_options.fareFolder()) +
                             fare::FullFareTable::fileName(QString::number(routeNumber(route)));
        const QFileInfo info(path);
        // A missing file has size -1, so its appearing or vanishing counts as a change like any
        // other.
        const qint64 size = info.exists() ? info.size() : -1;
        const qint64 modified = info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0;
        MoreFares &m = m_moreFares;
        // A failed load is remembered too: the same faulty file is neither read nor reported again
        // until its path, size or time changes.
        if (m.path != path || m.size != size || m.modified != modified) {
            QString error;
            m.table = size < 0 ? fare::FullFareTable() : fare::FullFareTable::load(path, &error);
            if (!error.isEmpty())
                std::fprintf(stderr, "kazami: %s 41 番からの整理券なしで表示します。\n", qPrintable(error));
            m.path = path;
            m.size = size;
            m.modified = modified;
        }
        QList<int> fares;
        // A table of 43 tickets gives three fares, for 41, 42 and 43; one of 40 or fewer gives an
        // empty list.
        for (int ticket = 41; ticket <= m.table.ticketCount(); ++ticket) fares.append(m.table.fare(ticket, record));
        return fares;
    });
    // The LED cells' rules for 0 and -1 decide what a frame shows, cell by cell.
    m_lcd.setCellRule([this](int cell, const QVariant &value) {
        // The modes come from the LED panel's own cell, also while the panel is hidden, so they
        // are set in one place for both boards.
        const M_Degit *d = m_panel.Degit(cell);
        return degit::cellText(value, d->ZeroMode(), d->FillZero(), d->Shift());
    });
    m_panel.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_panel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { popup(Style::Led, m_panel.mapToGlobal(pos)); });
}

// Defined here because destroying m_both needs the complete type Both, which only this file has.
Boards::~Boards() = default;

BoardDisplay &Boards::display() { return *m_both; }

void Boards::setSettingsFile(const QString &settingsFile)
{
    m_file = BoardSettings::fileFor(settingsFile);
    // Remembered for save(), which treats a file that was there differently from one it would have
    // to create.
    m_fileExisted = QFileInfo::exists(m_file);
    QString error;
    if (!m_settings.load(m_file, &error)) std::fprintf(stderr, "kazami: %s\n", qPrintable(error));
    m_style = m_settings.style();
    // m_style is what is shown now and m_savedStyle what the file will get; they part when the
    // command line chooses.
    m_savedStyle = m_style;
    m_lcd.setLanguages(m_settings.languages());
    if (m_window) m_window->setTheme(themeOf(m_settings.theme()));
    // Taken from toIni() and not from the file's bytes, so that save() compares two texts made the
    // same way.
    m_loaded = m_settings.toIni();
}

// Must follow setSettingsFile(), which would overwrite the style chosen here.
void Boards::chooseAtStart(std::optional<Style> style, std::optional<int> fullScreen)
{
    // The command line's choice holds for this run; the file keeps what the menu chose.
    if (style) m_style = *style;
    m_startFullScreen = fullScreen;
    // While this is set, save() leaves the stored full screen choice alone.
    m_fullScreenAsked = fullScreen.has_value();
    // The stored choice counts only for the LCD, and a negative one means no full screen.
    if (!fullScreen && m_style == Style::Lcd && m_settings.lcdFullScreen() >= 0)
        m_startFullScreen = m_settings.lcdFullScreen();
}

void Boards::setCloseFilter(QObject *filter)
{
    // Kept because the window may not exist yet; window() installs the filter when it makes one.
    m_closeFilter = filter;
    if (m_window && filter) m_window->installEventFilter(filter);
}

// Creating the window has a lasting effect: from then on save() stores its place.
lcd::LcdWindow &Boards::window()
{
    if (!m_window) {
        m_window = std::make_unique<lcd::LcdWindow>(m_lcd);
        m_window->setTheme(themeOf(m_settings.theme()));
        // The saved place, held within the screens there are now (a window larger than its
        // screen, as a hand-made or old file may say, would cost its size in memory).
        QList<QRect> screens;
        for (const QScreen *s : QGuiApplication::screens()) screens.append(s->availableGeometry());
        const QRect saved = BoardSettings::heldWithin(m_settings.lcdGeometry(), screens);
        // Without a usable saved place the window goes to the top left of the primary screen.
        if (saved.isValid()) {
            m_window->setGeometry(saved);
        } else {
            const QScreen *s = QGuiApplication::primaryScreen();
            if (s) m_window->move(s->availableGeometry().topLeft());
        }
        if (m_closeFilter) m_window->installEventFilter(m_closeFilter);
        connect(m_window.get(), &lcd::LcdWindow::menuRequested, this,
                [this](const QPoint &pos) { popup(Style::Lcd, pos); });
        connect(m_window.get(), &lcd::LcdWindow::fullScreenChanged, this, [this] {
            // A change made while showChosen() applies the start's choice does not count as the
            // user's. Any later one does, and save() then stores the full screen state again.
            if (!m_startingFullScreen) m_fullScreenAsked = false;
        });
    }
    return *m_window;
}

QWidget &Boards::chosenWindow()
{
    if (m_style == Style::Lcd) return window();
    return m_panel;
}

// Changes what is shown but not m_savedStyle, so a style from the command line does not reach the
// file.
void Boards::showStyle(Style s)
{
    m_style = s;
    if (s == Style::Lcd) {
        m_panel.hide();
        m_both->setLedShown(false);
        lcd::LcdWindow &w = window();
        w.show();
        w.raise();
    } else {
        if (m_window) m_window->hide();
        // The held name is set before the panel appears, so that it does not come up with the old
        // one.
        m_both->setLedShown(true);
        m_panel.show();
        m_panel.raise();
    }
}

void Boards::showChosen()
{
    showStyle(m_style);
    // A negative number here means the screen the window is on. indexOf() gives -1 for a screen
    // not in the list, which qMax turns into screen 0.
    if (m_startFullScreen) {
        m_startingFullScreen = true;
        setFullScreen(*m_startFullScreen < 0 ? qMax(0, int(QGuiApplication::screens().indexOf(chosenWindow().screen())))
                                             : *m_startFullScreen);
        m_startingFullScreen = false;
    }
}

void Boards::setStyle(Style s)
{
    // Stored before the early return: if the file says LED and the command line chose the LCD,
    // picking the LCD in the menu changes nothing on screen but is still saved.
    m_savedStyle = s;
    if (s == m_style && chosenWindow().isVisible()) return;
    showStyle(s);
}

void Boards::setTheme(BoardSettings::Theme t)
{
    m_changed = true;
    m_settings.setTheme(t);
    if (m_window) m_window->setTheme(themeOf(t));
}

void Boards::setFullScreen(int n)
{
    // With two screens, 0 and 1 are valid and 2 falls back to the window's own. A negative number
    // passes unchanged, which is how the menu ends full screen.
    if (n >= QGuiApplication::screens().size()) {
        std::fprintf(stderr, "kazami: 画面 %d はありません（%lld 台）。表示器のある画面で全画面にします。\n", n,
                     static_cast<long long>(QGuiApplication::screens().size()));
        n = qMax(0, int(QGuiApplication::screens().indexOf(chosenWindow().screen())));
    }
    if (m_style == Style::Lcd) window().setFullScreenOn(n);
    else if (m_ledFullScreen) m_ledFullScreen(n);
}

// Built anew for each opening, so the ticks show the current state. The action groups belong to
// the menu and go with it.
std::unique_ptr<QMenu> Boards::makeMenu(Style s)
{
    auto menu = std::make_unique<QMenu>();
    auto *styles = new QActionGroup(menu.get());
    const auto addStyle = [&](const QString &text, Style style) {
        QAction *a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(m_style == style);
        styles->addAction(a);
        connect(a, &QAction::triggered, this, [this, style] { setStyle(style); });
    };
    addStyle(QStringLiteral("表示器: LED"), Style::Led);
    addStyle(QStringLiteral("表示器: 液晶"), Style::Lcd);
    if (s == Style::Lcd) {
        menu->addSeparator();
        auto *themes = new QActionGroup(menu.get());
        const auto addTheme = [&](const QString &text, BoardSettings::Theme theme) {
            QAction *a = menu->addAction(text);
            a->setCheckable(true);
            a->setChecked(m_settings.theme() == theme);
            themes->addAction(a);
            connect(a, &QAction::triggered, this, [this, theme] { setTheme(theme); });
        };
        addTheme(QStringLiteral("テーマ: 白"), BoardSettings::Theme::White);
        addTheme(QStringLiteral("テーマ: 黒"), BoardSettings::Theme::Black);
        QMenu *languages = menu->addMenu(QStringLiteral("言語"));
        const std::pair<const char *, const char16_t *> known[] = {
            {"en", u"英語 English"}, {"zh-Hans", u"中国語（簡体字） 中文"}, {"zh-Hant", u"中国語（繁体字） 中文"},
            {"ko", u"韓国語 한국어"}};
        for (const auto &[tag, text] : known) {
            const QString t = QString::fromLatin1(tag);
            QAction *a = languages->addAction(QString::fromUtf16(text));
            a->setCheckable(true);
            a->setChecked(m_lcd.languages().contains(t, Qt::CaseInsensitive));
            // Connected after setChecked(), so the first tick does not run the handler and mark
            // the settings as changed.
            connect(a, &QAction::toggled, this, [this, t](bool on) {
                QStringList l = m_lcd.languages();
                // Tags are compared without case: a stored "EN" is not joined by "en", and
                // unticking removes either spelling. A new language goes to the end, so the list
                // keeps the order of ticking.
                if (on && !l.contains(t, Qt::CaseInsensitive)) l.append(t);
                if (!on) l.removeIf([&t](const QString &x) { return x.compare(t, Qt::CaseInsensitive) == 0; });
                m_lcd.setLanguages(l);
                m_settings.setLanguages(l);
                m_changed = true;
            });
        }
        QAction *full = menu->addAction(QStringLiteral("全画面表示 (F11)"));
        full->setCheckable(true);
        // Tests m_window, since calling window() would create one just to draw a tick.
        full->setChecked(m_window && m_window->isFullScreen());
        connect(full, &QAction::triggered, this, [this](bool on) {
            setFullScreen(on ? qMax(0, int(QGuiApplication::screens().indexOf(window().screen()))) : -1);
        });
    }
    if (s == Style::Lcd && !m_namesFault.isEmpty()) {
        menu->addSeparator();
        // The message is copied into the action, so an open menu keeps its own even if another
        // route is set meanwhile.
        connect(menu->addAction(QStringLiteral("名前ファイルの誤り...")), &QAction::triggered, this,
                [this, fault = m_namesFault] { m_boxes(fault, QString(), MbIcon::Warning); });
    }
    // The added parts come last and for both boards; they receive the style to tell which menu it
    // is.
    for (const auto &part : m_menuParts) part(*menu, s);
    return menu;
}

void Boards::notice(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, appinfo::kTitle, text, QMessageBox::Ok,
                                m_window ? static_cast<QWidget *>(m_window.get()) : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("namesFault"));
    box->setFont(QApplication::font()); // not the board's
    // Not being modal, the box is not found by ConsoleBoardControl as the active modal widget, so
    // commands from the bus are not refused as busy because of it.
    box->setModal(false);
    box->show();
}

void Boards::popup(Style s, const QPoint &globalPos)
{
    // popup() returns at once, so the menu is released from its unique_ptr, which would destroy it
    // on return, and deletes itself when closed.
    QMenu *menu = makeMenu(s).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void Boards::setValue(const QString &section, const QString &key, const QString &value)
{
    // Setting the value already held is no change; otherwise it would make save() create a file
    // for nothing.
    if (m_settings.value(section, key) == value) return;
    m_settings.setValue(section, key, value);
    m_valuesChanged = true;
}

void Boards::save()
{
    if (m_file.isEmpty()) return;
    // The style is written when it differs or when the file already names one, so a default that
    // nobody chose adds no entry.
    if (m_savedStyle != m_settings.style() || !m_settings.value(QStringLiteral("board"), QStringLiteral("style")).isEmpty())
        m_settings.setStyle(m_savedStyle);
    // The flag stands for theme and languages alike, so a change of theme also stores the
    // languages in force.
    if (m_changed) m_settings.setLanguages(m_lcd.languages());
    if (m_window) {
        m_settings.setLcdGeometry(m_window->normalPlace());
        if (!m_fullScreenAsked) m_settings.setLcdFullScreen(m_window->fullScreenIndex());
    }
    // A user who never chose anything of the boards gets no file; an unchanged file is not written.
    const QByteArray ini = m_settings.toIni();
    // An existing file is rewritten only if its text would differ. A new one needs a reason: an
    // LCD window made in this run, a saved style other than LED, or a changed setting. A first run
    // on the LED panel with nothing chosen leaves none.
    if (m_fileExisted ? ini == m_loaded : !m_window && m_savedStyle == Style::Led && !m_changed && !m_valuesChanged) return;
    const WriteResult r = m_settings.save(m_file);
    if (!r) m_boxes(r.message, QString(), MbIcon::Warning);
}

} // namespace kz
