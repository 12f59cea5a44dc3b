// kazami-fare: makes and checks the fare data files (.hy3) of カザミ.
#include "chartcli.h"
#include "platform/appinfo.h"
#include "faretool.h"

#include "platform/fonts.h"

#include "platform/outofmemory.h"
#include "platform/standardoutput.h"

#include <QFile>
#include <QGuiApplication>

#include <memory>

int main(int argc, char **argv)
{
    kz::appinfo::quietQtNotes();
    kz::installLastWords("kazami-fare");
    return kz::runReportingOutOfMemory("kazami-fare", [&] {
        QStringList args;
        for (int i = 1; i < argc; ++i) args.append(QFile::decodeName(argv[i]));
        // Only the commands that draw start the graphics part, off-screen when no platform is chosen.
        std::unique_ptr<QGuiApplication> gui;
        if (kz::faretool::needsGui(args)) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
            gui = std::make_unique<QGuiApplication>(argc, argv);
            kz::installFontSubstitutions();
        }
        kz::StandardOutput out;
        QFile err;
        err.open(stderr, QIODevice::WriteOnly);
        const int status = kz::finishStandardOutput("kazami-fare", out, err, kz::faretool::run(args, out, err));
        err.flush();
        return status;
    });
}
