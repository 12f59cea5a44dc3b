// kazami-ticket: checks and draws the ticket plug-ins (*.4SP) of カザミ.
#include "tickettool.h"
#include "platform/appinfo.h"

#include "platform/fonts.h"
#include "platform/outofmemory.h"
#include "platform/standardoutput.h"

#include <QFile>
#include <QGuiApplication>

int main(int argc, char **argv)
{
    kz::appinfo::quietQtNotes();
    kz::installLastWords("kazami-ticket");
    // Drawing needs no screen: without a platform chosen, the tool works off-screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return kz::runReportingOutOfMemory("kazami-ticket", [&] {
        QGuiApplication app(argc, argv);
        kz::installFontSubstitutions();
        QStringList args = app.arguments();
        args.removeFirst();
        kz::StandardOutput out;
        QFile err;
        err.open(stderr, QIODevice::WriteOnly);
        const int status = kz::finishStandardOutput("kazami-ticket", out, err, kz::tickettool::run(args, out, err));
        err.flush();
        return status;
    });
}
