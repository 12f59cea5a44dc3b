#include "app/application.h"
#include "app/program.h"
#include "console/frmctl.h"
#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"

#include <QApplication>
#include <QSessionManager>


int main(int argc, char **argv)
{
    // Window placement is part of the board's behaviour; Wayland does not let a program place its
    // windows, so prefer X11 (XWayland) unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    kz::KazamiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kazami"));
    QApplication::setQuitOnLastWindowClosed(false); // only the console's close request ends the program
    kz::installFontSubstitutions();
    kz::installReadablePalette();
    kz::installQtTranslations();

    kz::Program program;
    app.setMessageBoxes(&program.messageBoxes());
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&program](QSessionManager &manager) {
        if (program.ending()) return;
        if (manager.allowsInteraction()) {
            const bool yes = kz::askToQuit(program.messageBoxes(), &program.console());
            manager.release();
            if (!yes) {
                manager.cancel();
                return;
            }
        }
        program.endWithoutAsking();
    });
    program.start();
    // Signals end the program in order only once it has started: an end in the middle of the
    // start would save settings not yet read back, and would come before the loop it quits.
    // Until then a signal ends the program the default way, with the settings file untouched.
    kz::installTerminationSignals(program);
    return app.exec();
}
