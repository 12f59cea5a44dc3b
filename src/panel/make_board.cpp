// Paints the built-in board picture once, at build time, into the raw pixels the program carries
// as an uncompressed resource (its lettering is the costliest part of the start, and decoding a
// PNG costs as much again).
#include "panel/form1.h"

#include <QFile>
#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: kazami-make-board OUT.rgb32\n");
        return 2;
    }
    const QImage board = kz::Form1::paintBuiltInPicture().convertToFormat(QImage::Format_RGB32);
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    for (int y = 0; y < board.height(); ++y) {
        const auto row = reinterpret_cast<const char *>(board.constScanLine(y));
        if (out.write(row, qint64(board.width()) * 4) != qint64(board.width()) * 4) return 1;
    }
    return out.flush() ? 0 : 1;
}
