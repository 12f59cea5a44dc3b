// Shows the panel with some fares and a stop name, for looking at it on screen.
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kz::installFontSubstitutions();
    kz::Form1 panel;
    panel.ResetFareCells();
    panel.setPicture(panel.imgRes(0));
    panel.SeirikenNumSet(0, 0);
    const int fares[] = {160, 160, 180, 200, 220, 240, 260, 280, 300, 320, 340, 360, 380, 400};
    for (int i = 1; i <= 14; ++i) panel.Degit(i)->setValue(fares[i - 1]);
    panel.Degit(15)->setValue(-1);
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("高砂5丁目");
    panel.ChimeiCtl()->SetChimei(name);
    panel.applyRoundedShape();
    panel.move(0, 0);
    panel.show();
    return app.exec();
}
