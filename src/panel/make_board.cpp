// Paints the built-in board picture once, at build time, into a PNG the program carries as a
// resource (its lettering is the costliest part of the start).
#include "panel/form1.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kazami-make-board OUT.png\n");
        return 2;
    }
    return kz::Form1::paintBuiltInPicture().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
