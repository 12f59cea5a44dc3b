#include "platform/fonts.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication a(argc, argv);
    kz::installFontSubstitutions();
    QWidget w;
    w.setWindowTitle(QStringLiteral("集中操作盤"));
    w.show();
    return a.exec();
}
