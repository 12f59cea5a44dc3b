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

struct Rig {
    kztest::PanelPorts ports;
    Form1 panel{ports.boxes, ports.dialogs, ports.desktop, ports.clock};
    OptionValues options;
    Boards boards{panel, options, ports.clock, ports.boxes};
    explicit Rig(const QString &settings)
    {
        // The file is named before the zoom is attached, and a rig has its kept zoom as soon as it
        // is built: the second one in the first test starts at 3.
        boards.setSettingsFile(settings);
        attachLedZoom(boards, panel);
    }
};

// Searches depth first, going into a submenu right after comparing its own title. Null means that
// the text is nowhere in the tree.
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
        // The label carries the resulting size, 635 * 3 = 1905 by 236 * 3 = 708, so it changes
        // with the panel's base size.
        find(*menu, QStringLiteral("×3（1905 × 708）"))->trigger();
        QCOMPARE(rig.panel.zoom(), 3);
        QCOMPARE(rig.panel.size(), QSize(1905, 708));
        // The temporary menu lives to the end of the statement, long enough for the pointer found
        // in it to be tested.
        QVERIFY(!find(*rig.boards.makeMenu(Boards::Style::Lcd), QStringLiteral("×3（1905 × 708）"))); // the LED's only
        rig.boards.save();
    }
    QFile f(dir.filePath(QStringLiteral("kazami.board.ini")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY2(f.readAll().contains("[led]\nzoom=3\n"), "the zoom in the boards' file");
    // A new panel and new boards, so the zoom can come only from the file.
    Rig again(settings);
    QCOMPARE(again.panel.zoom(), 3);
    QVERIFY(find(*again.boards.makeMenu(Boards::Style::Led), QStringLiteral("×3（1905 × 708）"))->isChecked());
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
    // The entry is checked, so triggering it switches full screen off, and the panel must return
    // to its size at zoom 1.
    full->trigger();
    QVERIFY(!rig.panel.isFullScreen());
    QCOMPARE(rig.panel.size(), QSize(635, 236));
}
