// The baseline of the start figures: a Qt widgets window with one label, reporting as kazami
// does (--exit-when-shown) once it has been painted.
#include "app/shownprobe.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    auto *label = new QLabel(QStringLiteral("カザミ"), &w);
    label->move(10, 10);
    w.resize(635, 236);
    kz::ShownProbe probe({&w});
    w.show();
    return app.exec();
}
