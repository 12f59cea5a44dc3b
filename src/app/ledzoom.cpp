/*
 * Fits the LED board's zoom to the screen and connects it to the boards' settings and menu. The
 * saved zoom is applied once, on attaching; after that the menu part asks for the screen area
 * whenever it runs, so the choices follow the panel to another screen.
 */
#include "app/ledzoom.h"

#include "app/boards.h"
#include "panel/form1.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QWidget>

namespace kz {

// Steps down from the bounded wish until both sides fit. With 3 wanted on 1366 × 768, 1905 is too
// wide, while 1270 × 472 fits, so the result is 2. At 1 the loop stops even if the board is larger
// than the area.
int zoomThatFits(int wanted, const QSize &area)
{
    const QSize board(635, 236);
    int z = qBound(1, wanted, Form1::kMaxZoom);
    while (z > 1 && (board.width() * z > area.width() || board.height() * z > area.height())) --z;
    return z;
}

QSize panelScreenArea(const Form1 &panel)
{
    // With no screen at all the area is Qt's largest widget size, so it does not limit the zoom.
    const QScreen *screen = panel.screen() ? panel.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void attachLedZoom(Boards &boards, Form1 &panel, ScreenArea area)
{
    if (!area) area = [&panel] { return panelScreenArea(panel); };
    // A zoom saved on a larger screen stays in the file; this screen shows what fits of it.
    const int saved = boards.value(QStringLiteral("led"), QStringLiteral("zoom")).toInt();
    // A missing or non-numeric value reads as 0 and fails this range check, leaving the panel's
    // zoom as it is.
    if (saved >= 1 && saved <= Form1::kMaxZoom) panel.setZoom(zoomThatFits(saved, area()));
    boards.setLedFullScreen([&panel](int n) { panel.setFullScreenOn(n); });
    boards.addMenuPart([&panel, &boards, area](QMenu &menu, Boards::Style s) {
        if (s != Boards::Style::Led) return;
        menu.addSeparator();
        QMenu *zoom = menu.addMenu(QStringLiteral("拡大"));
        auto *group = new QActionGroup(zoom);
        // Only the zooms whose board fits on the screen (and the one shown, should it not).
        const int fits = zoomThatFits(Form1::kMaxZoom, area());
        for (int z = 1; z <= Form1::kMaxZoom; ++z) {
            if (z > fits && z != panel.zoom()) continue;
            QAction *a = zoom->addAction(QStringLiteral("×%1（%2 × %3）").arg(z).arg(635 * z).arg(236 * z));
            a->setCheckable(true);
            a->setChecked(panel.zoom() == z);
            group->addAction(a);
            QObject::connect(a, &QAction::triggered, &panel, [&panel, &boards, z] {
                panel.setZoom(z);
                boards.setValue(QStringLiteral("led"), QStringLiteral("zoom"), QString::number(z));
            });
        }
        QAction *full = menu.addAction(QStringLiteral("全画面表示 (F11)"));
        full->setCheckable(true);
        full->setChecked(panel.fullScreenIndex() >= 0);
        QObject::connect(full, &QAction::triggered, &panel, [&panel](bool on) {
            // indexOf gives -1 for a screen not in the list, which would mean back to a window;
            // qMax turns it into screen 0.
            panel.setFullScreenOn(on ? qMax(0, int(QGuiApplication::screens().indexOf(panel.screen()))) : -1);
        });
    });
}

} // namespace kz
