// Shows the panel with some fares and a stop name, for looking at it on screen.
//   kz_paneldemo [NAME [SPEED [PAUSE_MS]]]
#include "fakeports.h"
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QLabel>

// Opens one panel on fake ports, fills it with sample data and runs until the application quits.
// Font substitutions are installed before the panel is built, and the fares go to cells 1 to 14,
// with -1 in cell 15. Speed and pause are set before SetChimei, so the name starts with them; an
// argument that is no number counts as 0.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kz::installFontSubstitutions();
    kztest::PanelPorts ports;
    kz::Form1 panel(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    panel.ResetFareCells();
    panel.setPicture(panel.imgRes(0));
    panel.SeirikenNumSet(0, 0);
    const int fares[] = {160, 160, 180, 200, 220, 240, 260, 280, 300, 320, 340, 360, 380, 400};
    for (int i = 1; i <= 14; ++i) panel.Degit(i)->setValue(fares[i - 1]);
    panel.Degit(15)->setValue(-1);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("高砂5丁目");
    if (argc > 2) panel.ChimeiCtl()->setSpeed(static_cast<qint16>(QString::fromLocal8Bit(argv[2]).toInt()));
    if (argc > 3) panel.ChimeiCtl()->setScrollStartWait(QString::fromLocal8Bit(argv[3]).toInt());
    panel.ChimeiCtl()->SetChimei(name);
    panel.applyRoundedShape();
    panel.move(0, 0);
    panel.show();
    return app.exec();
}
