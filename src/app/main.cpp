#include "app/program.h"
#include "console/frmctl.h"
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

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kazami"));
    QApplication::setQuitOnLastWindowClosed(false); // only the console's close request ends the program
    kz::installFontSubstitutions();

    kz::Program program;
    kz::installTerminationSignals(program);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&program](QSessionManager &manager) {
        kz::frmCtl &console = program.console();
        if (console.ending()) return;
        if (manager.allowsInteraction()) {
            const bool yes = kz::messageBox(QStringLiteral("カザミを終了しますか？"), QStringLiteral("カザミの終了確認"),
                                            kz::MbIcon::Question, kz::MbButtons::YesNo, &console) == kz::MbResult::Yes;
            manager.release();
            if (!yes) {
                manager.cancel();
                return;
            }
        }
        program.endWithoutAsking();
    });
    program.start();
    return app.exec();
}
