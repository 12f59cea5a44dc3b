/*
 * Puts the saved magnification on the panel once, then leaves callbacks with the boards. The menu
 * items are built afresh from the panel's state each time the callback runs. The lambdas hold
 * references, so the panel and the boards must outlive them.
 */
#include "app/ledzoom.h"

#include "app/boards.h"
#include "panel/form1.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>

namespace kz {

void attachLedZoom(Boards &boards, Form1 &panel)
{
    // Text that is empty or no number converts to 0, which the range test rejects, so the panel
    // keeps its zoom.
    const int saved = boards.value(QStringLiteral("led"), QStringLiteral("zoom")).toInt();
    if (saved >= 1 && saved <= Form1::kMaxZoom) panel.setZoom(saved);
    boards.setLedFullScreen([&panel](int n) { panel.setFullScreenOn(n); });
    boards.addMenuPart([&panel, &boards](QMenu &menu, Boards::Style s) {
        if (s != Boards::Style::Led) return;
        menu.addSeparator();
        QMenu *zoom = menu.addMenu(QStringLiteral("拡大"));
        auto *group = new QActionGroup(zoom);
        for (int z = 1; z <= Form1::kMaxZoom; ++z) {
            // For z = 2 the item reads ×2（1270 × 472）.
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
            // indexOf gives -1 for an unlisted screen, which would mean back to a window; qMax
            // makes it screen 0.
            panel.setFullScreenOn(on ? qMax(0, int(QGuiApplication::screens().indexOf(panel.screen()))) : -1);
        });
    });
}

} // namespace kz
