// Writes the demo's settings file build/demo/demo.in4 (see settings/demosettings.h); a file that is
// already there keeps the user's changes to the demo.
#include "settings/demosettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: make_demo_settings DEMO_FOLDER OUT.in4\n");
        return 2;
    }
    if (QFile::exists(args[2])) return 0;
    QString error;
    if (!kz::demo::prepare(QDir(args[1]).absolutePath(), args[2], &error)) {
        std::fprintf(stderr, "make_demo_settings: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
