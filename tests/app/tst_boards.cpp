// The two board styles fed by the same route: what each shows, the switch from the right-click
// menu, the boards' settings file, the backlight on the LCD.
#include "tst_boards.h"

#include "fakeports.h"

#include "app/boards.h"
#include "app/readingsource.h"
#include "console/backlight.h"
#include "fare/faretable.h"
#include "lcd/lcdwindow.h"
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/cp932.h"
#include "settings/optionvalues.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace kz;

namespace {

// The order of the members matters: the panel is built on the ports, and the boards on the panel,
// the options and the ports, so each must exist before the next and outlive it.
struct Rig {
    kztest::PanelPorts ports;
    Form1 panel{ports.boxes, ports.dialogs, ports.desktop, ports.clock};
    OptionValues options;
    Boards boards{panel, options, ports.clock, ports.boxes};
    QTemporaryDir dir;
    FareData data;

    Rig()
    {
        data.state.RouteText = QStringLiteral("7");
        data.state.RecordCount = 3;
        const QStringList names{QStringLiteral("東町"), QStringLiteral("県立総合病院前バスターミナル"), QStringLiteral("西町")};
        // Record n has a fare of 200 in its first n cells and 0 in the rest, so record 2 reads
        // 200, 200, 0, 0 and so on. Field 1 is the stop's name and the fares start at field 3,
        // hence k + 2. The second name is long on purpose of the scrolling checks: it does not fit
        // the LED panel's name field.
        for (int n = 1; n <= 3; ++n) {
            data.table.SetFareData(n, 1, names[n - 1]);
            for (int k = 1; k <= 40; ++k) data.table.SetFareData(n, k + 2, k <= n ? 200 : 0);
        }
        // The folder in which "7names.csv" is looked for, the 7 being the route text set above.
        options.setText2(0, dir.path());
    }
    QString settings() const { return dir.filePath(QStringLiteral("kazami.in4")); }
    QString boardFile() const { return dir.filePath(QStringLiteral("kazami.board.ini")); }
    QByteArray boardBytes() const
    {
        QFile f(boardFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What the fare operation sends for record n.
    void show(int n)
    {
        BoardDisplay &d = boards.display();
        // Cells count from 1 but Column from 0, so cell 1 takes Column[0], which was written as
        // field 3. Fares and name go in before stopShown, which announces the finished stop.
        for (int k = 1; k <= 40; ++k) d.setFare(k, data.table.record(n).Column[std::size_t(k - 1)]);
        d.setStopName(data.table.record(n).StopName);
        d.stopShown(n, data, false);
    }
    QAction *action(QMenu &menu, const QString &text)
    {
        // Looks at the top level of the menu for exactly this text; null tells that the entry is
        // not offered, which one test relies on.
        for (QAction *a : menu.actions())
            if (a->text() == text) return a;
        return nullptr;
    }
};

} // namespace

void TestBoards::bothBoardsShowTheSameStopByTheCellsRules()
{
    Rig rig;
    rig.panel.Degit(2)->setZeroMode(2); // -1 shows as 0
    rig.show(2);
    // Comes after show(), which had put 200 in cell 2. The view is taken after it, so it has to
    // reflect a single changed cell without another stopShown.
    rig.boards.display().setFare(2, -1);
    const lcd::View v = rig.boards.lcdBoard().view(QSizeF(1280, 360));
    QCOMPARE(rig.panel.Degit(1)->litText().trimmed(), QStringLiteral("200"));
    QCOMPARE(rig.panel.Degit(2)->litText().trimmed(), QStringLiteral("0"));
    QCOMPARE(v.nextStop, rig.data.table.record(2).StopName);
    // Frames as the LED cells show them: 200, then the -1 shown as 0; the 0 fares left out.
    QCOMPARE(int(v.frames.size()), 2);
    QCOMPARE(v.frames[0].fare, QStringLiteral("200"));
    QCOMPARE(v.frames[1].fare, QStringLiteral("0"));
    // A names file beside the fare data gives the other languages.
    QFile names(rig.dir.filePath(QStringLiteral("7names.csv")));
    // The file is written only now, after the first stop was shown without it, and closed before
    // the lamp test so that its bytes are on disk when it is read.
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write("name,reading,en\n西町,にしまち,West Town\n");
    names.close();
    rig.boards.display().lampTest(true, rig.data); // a route set again reads it
    rig.boards.display().lampTest(false, rig.data);
    rig.show(2);
    QCOMPARE(rig.boards.lcdBoard().nameIn(QStringLiteral("西町"), QStringLiteral("en")), QStringLiteral("West Town"));
}

void TestBoards::kanaAsSpelled()
{
    // A stop the names file has no reading of: the board's kana as the words are spelled, never
    // MeCab's ー; the route's other readings teach how its names read 町.
    Rig rig;
    rig.boards.setReadingSource(spelledReadingSource(rig.boards.lcdBoard()));
    rig.data.table.SetFareData(2, 1, QStringLiteral("本町2丁目"));
    rig.data.table.SetFareData(3, 1, QStringLiteral("旭町"));
    rig.show(2);
    QCOMPARE(rig.boards.lcdBoard().view(QSizeF(1280, 360)).nextReading, QStringLiteral("ほんまちにちょうめ"));
    rig.show(3);
    QCOMPARE(rig.boards.lcdBoard().view(QSizeF(1280, 360)).nextReading, QStringLiteral("あさひまち"));
    QFile names(rig.dir.filePath(QStringLiteral("7names.csv")));
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write("name,reading\n栄町,さかえちょう\n錦町,にしきちょう\n");
    names.close();
    rig.boards.display().lampTest(true, rig.data); // a route set again reads it
    rig.boards.display().lampTest(false, rig.data);
    rig.show(3);
    QCOMPARE(rig.boards.lcdBoard().view(QSizeF(1280, 360)).nextReading, QStringLiteral("あさひちょう"));
}

void TestBoards::ticketsPastFortyFromTheWholeTable()
{
    // A pattern of 63 stops, the fare table beside its fare data: at its last stop the LCD shows
    // tickets 1 to 62, paged, the LED its forty cells.
    Rig rig;
    const int stops = 63;
    rig.data.state.RecordCount = qint16(stops);
    fare::FullFareTable whole(stops - 1, stops);
    for (int n = 1; n <= stops; ++n) {
        rig.data.table.SetFareData(n, 1, QStringLiteral("停留所%1").arg(n));
        for (int k = 1; k <= 40; ++k) rig.data.table.SetFareData(n, k + 2, k < n ? 150 + 10 * (n - k) : 0);
        for (int k = 1; k < n; ++k) whole.setFare(k, n, qint16(150 + 10 * (n - k)));
    }
    const auto writeTable = [&](const QByteArray &bytes) {
        QFile f(rig.dir.filePath(fare::FullFareTable::fileName(QStringLiteral("7"))));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    writeTable(whole.toCsv());
    // The tickets of every page, turned on the clock.
    const auto ticketsShown = [&] {
        QList<int> tickets;
        const int pages = rig.boards.lcdBoard().view(QSizeF(1280, 360)).grid.pages;
        for (int page = 0; page < pages; ++page) {
            for (const lcd::FareFrame &f : rig.boards.lcdBoard().view(QSizeF(1280, 360)).frames) tickets << f.ticket;
            rig.ports.clock.time = rig.ports.clock.time.addMSecs(lcd::Cycle::kTurnMs);
        }
        return QPair<QList<int>, int>(tickets, pages);
    };
    rig.show(stops);
    const auto [tickets, pages] = ticketsShown();
    QCOMPARE(pages, 3);
    QCOMPARE(tickets.size(), 62);
    QCOMPARE(tickets.first(), 1);
    QCOMPARE(tickets.last(), 62);
    QCOMPARE(rig.panel.Degit(40)->litText().trimmed(), QStringLiteral("380")); // the LED unchanged
    // A table that cannot be read: the cells alone.
    writeTable("not a fare table\n");
    rig.show(stops - 1);
    QCOMPARE(rig.boards.lcdBoard().view(QSizeF(1280, 360)).grid.pages, 2);
}

void TestBoards::menuSwitchesTheBoardShown()
{
    Rig rig;
    rig.boards.setSettingsFile(rig.settings());
    rig.boards.showChosen();
    QVERIFY(rig.panel.isVisible());
    QVERIFY(!rig.boards.lcdWindow()); // not made for a user of the LED board
    std::unique_ptr<QMenu> menu = rig.boards.makeMenu(Boards::Style::Led);
    QVERIFY(rig.action(*menu, QStringLiteral("表示器: LED"))->isChecked());
    QVERIFY(!rig.action(*menu, QStringLiteral("テーマ: 黒"))); // the themes are the LCD's
    rig.action(*menu, QStringLiteral("表示器: 液晶"))->trigger();
    QVERIFY(!rig.panel.isVisible());
    QVERIFY(rig.boards.lcdWindow() && rig.boards.lcdWindow()->isVisible());
    QCOMPARE(rig.boards.lcdWindow()->windowTitle(), QStringLiteral("液晶運賃表示器"));

    // A long name waits for the hidden panel instead of scrolling out of sight.
    rig.show(2);
    // Record 2 has the long name, which would scroll if the panel were visible. The last check of
    // this test shows the same name starting to scroll once the panel is back.
    QVERIFY(!rig.panel.ChimeiCtl()->isScrolling());
    QVERIFY(rig.boards.lcdBoard().active());

    // A menu is made for one style, with its own entries and check marks, so it is built anew
    // after each switch.
    menu = rig.boards.makeMenu(Boards::Style::Lcd);
    QVERIFY(rig.action(*menu, QStringLiteral("表示器: 液晶"))->isChecked());
    QVERIFY(rig.action(*menu, QStringLiteral("テーマ: 白"))->isChecked());
    const QImage white = rig.boards.lcdWindow()->grabPicture();
    rig.action(*menu, QStringLiteral("テーマ: 黒"))->trigger();
    const QImage black = rig.boards.lcdWindow()->grabPicture();
    // A spot a quarter of the way across and 20 pixels above the lower edge. Grey runs from 0 to
    // 255, and the gap between the limits 60 and 150 leaves room for shades while still telling
    // the themes apart.
    const QPoint inside(rig.boards.lcdWindow()->width() / 4, rig.boards.lcdWindow()->height() - 20);
    QVERIFY(qGray(black.pixel(inside)) < 60);
    QVERIFY(qGray(white.pixel(inside)) > 150);

    menu = rig.boards.makeMenu(Boards::Style::Lcd);
    rig.action(*menu, QStringLiteral("表示器: LED"))->trigger();
    QVERIFY(rig.panel.isVisible());
    QVERIFY(!rig.boards.lcdWindow()->isVisible());
    QVERIFY(!rig.boards.lcdBoard().active()); // the hidden LCD wakes for nothing
    QVERIFY(rig.panel.ChimeiCtl()->isScrolling());
}

void TestBoards::choiceThemeAndPlaceAreKept()
{
    QTemporaryDir keep;
    const QString settings = keep.filePath(QStringLiteral("kazami.in4"));
    const QString file = keep.filePath(QStringLiteral("kazami.board.ini"));
    {
        Rig rig;
        rig.boards.setSettingsFile(settings);
        rig.boards.showChosen();
        rig.boards.save();
        QVERIFY(!QFile::exists(file)); // nothing chosen, no file
        rig.boards.setStyle(Boards::Style::Lcd);
        rig.boards.setTheme(BoardSettings::Theme::Black);
        rig.boards.lcdWindow()->setGeometry(40, 50, 720, 270); // within the test screen's 800 x 600
        rig.boards.save();
        QVERIFY(QFile::exists(file));
    }
    {
        Rig rig;
        rig.boards.setSettingsFile(settings);
        QCOMPARE(rig.boards.style(), Boards::Style::Lcd);
        QCOMPARE(rig.boards.theme(), BoardSettings::Theme::Black);
        QWidget *chosen = &rig.boards.chosenWindow();
        QCOMPARE(chosen, static_cast<QWidget *>(rig.boards.lcdWindow()));
        QCOMPARE(rig.boards.lcdWindow()->geometry().size(), QSize(720, 270));
        // The command line's choice holds for the run; the file keeps the menu's.
        rig.boards.chooseAtStart(Boards::Style::Led, std::nullopt);
        rig.boards.showChosen();
        QVERIFY(rig.panel.isVisible());
        rig.boards.save();
    }
    BoardSettings back;
    QVERIFY(back.load(file));
    QCOMPARE(back.style(), BoardSettings::Style::Lcd);
}

void TestBoards::savedPlaceHeldWithinTheScreen()
{
    // A place larger than any screen (a file made by hand, or by another machine) opens within it.
    Rig rig;
    {
        QFile f(BoardSettings::fileFor(rig.settings()));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[board]\nstyle=lcd\n[lcd]\ngeometry=100,100,16000,16000\n");
    }
    rig.boards.setSettingsFile(rig.settings());
    rig.boards.showChosen();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The window's own area no larger than the screen and on it (its frame, which the window
    // system adds, may reach a little past).
    const QRect g = rig.boards.lcdWindow()->geometry();
    QVERIFY2(g.width() <= screen.width() && g.height() <= screen.height() && screen.intersects(g),
             qPrintable(QStringLiteral("%1,%2 %3 x %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
}

void TestBoards::fullDiskIsToldAndTheOldFileStays()
{
    Rig rig;
    rig.boards.setSettingsFile(rig.settings());
    rig.boards.setStyle(Boards::Style::Lcd);
    rig.boards.save();
    const QByteArray old = rig.boardBytes();
    QVERIFY(!old.isEmpty());
    rig.boards.setTheme(BoardSettings::Theme::Black);
    // Larger numbers make the new text longer than the old: 40,50,960,270 has ten digits,
    // 1000,1000,1920,540 has fifteen. Text no longer than the limit set below would be written
    // without an error.
    rig.boards.lcdWindow()->setGeometry(1000, 1000, 1920, 540);
    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit goes down, so the process may raise it again afterwards. A file may now
    // grow to the old file's size and no further.
    small.rlim_cur = std::size_t(old.size());
    // A write past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that save() can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    rig.boards.save();
    // Put back before the checks, because a failing QCOMPARE returns at once and would leave the
    // limit on for the tests that follow. The limit goes first, while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    QCOMPARE(rig.ports.boxes.shown.size(), 1);
    QVERIFY2(rig.ports.boxes.lastText().contains(QStringLiteral("ディスクがいっぱい")), qPrintable(rig.ports.boxes.lastText()));
    QCOMPARE(rig.boardBytes(), old);
}

void TestBoards::backlightSetsTheBrightness()
{
    Rig rig;
    Backlight backlight(rig.options, rig.panel, rig.ports.boxes);
    QObject::connect(&backlight, &Backlight::stateChanged, &rig.boards.lcdBoard(), &lcd::LcdBoard::setBacklight);
    rig.show(1);
    QList<int> levels;
    for (int state : {2, 1, 0}) {
        backlight.ApplyBacklight(state);
        levels << rig.boards.lcdBoard().view(QSizeF(1280, 360)).brightness;
    }
    QVERIFY(levels[0] > levels[1] && levels[1] > levels[2]);
    QCOMPARE(levels[2], 100); // OFF: the theme's own colours
}

// A names file saved in code page 932 with a bad row: the rest is used, the user is told once, in a
// box that waits for no one (the route goes on being set), and the LCD's menu keeps it.
void TestBoards::namesFileFaultsAreToldOnce()
{
    Rig rig;
    const QString path = rig.dir.filePath(QStringLiteral("7names.csv"));
    QFile names(path);
    QVERIFY(names.open(QIODevice::WriteOnly));
    names.write(cp932::encode(QStringLiteral("name,reading,EN\r\n東町,ひがしまち,East Town,\"x\"y\r\n西町,にしまち,West Town\r\n")));
    names.close();
    const auto notices = [] {
        QList<QMessageBox *> boxes;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<QMessageBox *>(w); b && b->objectName() == QLatin1String("namesFault") && b->isVisible())
                boxes << b;
        return boxes;
    };
    rig.show(1);
    QCOMPARE(rig.boards.lcdBoard().nameIn(QStringLiteral("西町"), QStringLiteral("en")), QStringLiteral("West Town"));
    // the bad row is not used (no reader here to make English of the name)
    QCOMPARE(rig.boards.lcdBoard().nameIn(QStringLiteral("東町"), QStringLiteral("en")), QStringLiteral("東町"));
    QTRY_COMPARE_WITH_TIMEOUT(notices().size(), 1, 10000);
    const QString text = notices().first()->text();
    QVERIFY2(text.contains(path) && text.contains(QStringLiteral("2 行目")), qPrintable(text));
    QVERIFY(!notices().first()->isModal());
    QVERIFY(rig.ports.boxes.shown.isEmpty()); // no modal box, no failure told to a caller on the bus
    // The route set again reads the file again, and says nothing more of the same faults.
    rig.boards.display().lampTest(true, rig.data);
    rig.boards.display().lampTest(false, rig.data);
    rig.show(2);
    QCOMPARE(rig.boards.lcdBoard().nameIn(QStringLiteral("西町"), QStringLiteral("en")), QStringLiteral("West Town"));
    QCoreApplication::processEvents();
    QCOMPARE(notices().size(), 1);
    // The LCD's menu has it for the route, and tells it again when asked.
    std::unique_ptr<QMenu> menu = rig.boards.makeMenu(Boards::Style::Lcd);
    QAction *fault = rig.action(*menu, QStringLiteral("名前ファイルの誤り..."));
    QVERIFY(fault);
    fault->trigger();
    QCOMPARE(rig.ports.boxes.shown.size(), 1);
    QCOMPARE(rig.ports.boxes.lastText(), text);
    delete notices().first();
}
