// The LED board's zoom as the boards offer it: the right-click menu's 「拡大」, kept in the boards'
// file and read back at the next start; the full screen from the menu and the boards.
#include "tst_ledzoom.h"

#include "fakeports.h"

#include "app/boards.h"
#include "app/ledzoom.h"
#include "panel/form1.h"
#include "settings/optionvalues.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace kz;

namespace {

// Both boards with the zoom attached, on a screen whose size the test chooses. The members are
// built in the order written, so panel and options must stay above boards.
struct Rig {
    kztest::PanelPorts ports;
    Form1 panel{ports.boxes, ports.dialogs, ports.desktop, ports.clock};
    OptionValues options;
    Boards boards{panel, options, ports.clock, ports.boxes};
    // A screen of 2560 x 1440 unless the test says otherwise: every zoom fits.
    explicit Rig(const QString &settings, QSize screen = QSize(2560, 1440))
    {
        // The settings file is named before the zoom is attached. Once both are done the panel
        // already has the saved zoom, which the tests read straight after construction.
        boards.setSettingsFile(settings);
        // The size is captured by value, since the parameter is gone when the constructor returns
        // and the callback may be asked later.
        attachLedZoom(boards, panel, [screen] { return screen; });
    }
};

// Searches depth first, because the zooms sit in a submenu of the board's menu. The text must
// match in full; null when no entry has it.
QAction *find(const QMenu &menu, const QString &text)
{
    for (QAction *a : menu.actions()) {
        if (a->text() == text) return a;
        if (a->menu())
            if (QAction *inner = find(*a->menu(), text)) return inner;
    }
    return nullptr;
}

} // namespace

void TestLedZoom::menuZoomIsKeptInTheBoardsFile()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("kazami.in4"));
    {
        Rig rig(settings);
        QCOMPARE(rig.panel.zoom(), 1);
        std::unique_ptr<QMenu> menu = rig.boards.makeMenu(Boards::Style::Led);
        QVERIFY(find(*menu, QStringLiteral("×1（635 × 236）"))->isChecked());
        // The entry's text carries the resulting size: 3 x 635 = 1905 and 3 x 236 = 708.
        find(*menu, QStringLiteral("×3（1905 × 708）"))->trigger();
        QCOMPARE(rig.panel.zoom(), 3);
        QCOMPARE(rig.panel.size(), QSize(1905, 708));
        QVERIFY(!find(*rig.boards.makeMenu(Boards::Style::Lcd), QStringLiteral("×3（1905 × 708）"))); // the LED's only
        rig.boards.save();
    }
    QFile f(dir.filePath(QStringLiteral("kazami.board.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll().contains("[led]\nzoom=3\n"), "the zoom in the boards' file");
    // The first Rig has gone out of scope, so the zoom can come from the file alone.
    Rig again(settings);
    QCOMPARE(again.panel.zoom(), 3);
    // The temporary menu lives to the end of the full expression, long enough to ask its action.
    QVERIFY(find(*again.boards.makeMenu(Boards::Style::Led), QStringLiteral("×3（1905 × 708）"))->isChecked());
}

void TestLedZoom::onlyTheZoomsThatFitAreOffered_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QStringList>("offered");
    // Twice the board is 1270 x 472 and fits; three times needs a width of 1905, more than 1366.
    QTest::newRow("1366 x 768") << QSize(1366, 768) << QStringList{"×1（635 × 236）", "×2（1270 × 472）"};
    QTest::newRow("1920 x 1050") << QSize(1920, 1050) << QStringList{"×1（635 × 236）", "×2（1270 × 472）", "×3（1905 × 708）"};
    QTest::newRow("800 x 600") << QSize(800, 600) << QStringList{"×1（635 × 236）"};
    // Five times, 3175 x 1180, would fit here too, so this row also fixes 4 as the largest zoom
    // offered.
    QTest::newRow("4K") << QSize(3840, 2100)
                        << QStringList{"×1（635 × 236）", "×2（1270 × 472）", "×3（1905 × 708）", "×4（2540 × 944）"};
}

void TestLedZoom::onlyTheZoomsThatFitAreOffered()
{
    QFETCH(QSize, screen);
    QFETCH(QStringList, offered);
    QTemporaryDir dir;
    Rig rig(dir.filePath(QStringLiteral("kazami.in4")), screen);
    std::unique_ptr<QMenu> menu = rig.boards.makeMenu(Boards::Style::Led);
    QMenu *zoom = nullptr;
    for (QAction *a : menu->actions())
        if (a->menu() && a->text() == QStringLiteral("拡大")) zoom = a->menu();
    QVERIFY(zoom);
    QStringList texts;
    for (QAction *a : zoom->actions()) texts << a->text();
    // Comparing the whole list checks the order and that nothing more is offered.
    QCOMPARE(texts, offered);
}

void TestLedZoom::aSavedZoomShowsWhatFits()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("kazami.in4"));
    {
        // The block closes the file, so its bytes are written out before the Rig below reads it.
        QFile f(dir.filePath(QStringLiteral("kazami.board.ini")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[led]\nzoom=4\n");
    }
    Rig small(settings, QSize(1366, 768));
    // Zoom 4 needs 2540 and zoom 3 needs 1905 pixels across; 2 is the largest that fits in 1366.
    QCOMPARE(small.panel.zoom(), 2);
    QCOMPARE(small.panel.size(), QSize(1270, 472));
    // The file keeps the choice made on a larger screen.
    QCOMPARE(small.boards.value(QStringLiteral("led"), QStringLiteral("zoom")).toInt(), 4);
    QCOMPARE(zoomThatFits(4, QSize(3840, 2100)), 4);
    // Not even the plain size fits in 100 x 100, and the answer still does not go below 1.
    QCOMPARE(zoomThatFits(4, QSize(100, 100)), 1);
    // Four times would fit this screen exactly, yet the zoom asked for is not raised.
    QCOMPARE(zoomThatFits(3, QSize(2540, 944)), 3);
    // One pixel short of 4 x 635 = 2540 brings it down to 3.
    QCOMPARE(zoomThatFits(4, QSize(2539, 944)), 3);
}

void TestLedZoom::menuAndBoardsTakeTheLedFullScreen()
{
    QTemporaryDir dir;
    Rig rig(dir.filePath(QStringLiteral("kazami.in4")));
    rig.boards.showChosen();
    rig.boards.setFullScreen(0); // --fullscreen=0 at the start comes this way
    QVERIFY(rig.panel.isFullScreen());
    std::unique_ptr<QMenu> menu = rig.boards.makeMenu(Boards::Style::Led);
    QAction *full = find(*menu, QStringLiteral("全画面表示 (F11)"));
    QVERIFY(full && full->isChecked());
    // The entry is checked, so triggering it switches the full screen off.
    full->trigger();
    QVERIFY(!rig.panel.isFullScreen());
    // Out of full screen, the panel is back at its size for zoom 1.
    QCOMPARE(rig.panel.size(), QSize(635, 236));
}
