#include "app/application.h"
#include "app/program.h"
#include "app/shownprobe.h"
#include "panel/form1.h"
#include "console/frmctl.h"
#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"

#include "platform/appinfo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSessionManager>


namespace {

// The command line: --settings FILE, --help, --version. Parsed once without windows, so that
// --help and --version answer on a machine without a display, and bad options are told there.
struct Arguments {
    QString settingsFile;
    bool exitWhenShown = false;
};

Arguments parseArguments(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kazami"));
    QCoreApplication::setApplicationVersion(kz::appinfo::versionText());
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("カザミ: the fare display board of a route bus and its console."));
    args.addHelpOption();
    args.addVersionOption();
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Read the settings from <FILE> at start and write them there at the end, in the layout "
                       "of kazami.in4, instead of the usual settings file."),
        QStringLiteral("FILE"));
    args.addOption(settingsOption);
    // For the bench: the start measured up to both windows painted.
    QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"));
    exitWhenShown.setFlags(QCommandLineOption::HiddenFromHelp);
    args.addOption(exitWhenShown);
    args.process(core); // ends the program for --help, --version and unknown options
    const QString file = args.value(settingsOption);
    return {file.isEmpty() ? file : QFileInfo(file).absoluteFilePath(), args.isSet(exitWhenShown)};
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments arguments = parseArguments(argc, argv);

    // Window placement is part of the board's behaviour; Wayland does not let a program place its
    // windows, so prefer X11 (XWayland) unless the user chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");

    kz::KazamiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kazami"));
    QApplication::setApplicationVersion(kz::appinfo::versionText());
    QApplication::setQuitOnLastWindowClosed(false); // only the console's close request ends the program
    kz::installFontSubstitutions();
    kz::installReadablePalette();
    kz::installQtTranslations();

    kz::Program program(arguments.settingsFile);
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
    std::unique_ptr<kz::ShownProbe> probe;
    if (arguments.exitWhenShown) probe = std::make_unique<kz::ShownProbe>(std::initializer_list<QWidget *>{
        static_cast<QWidget *>(&program.panel()), static_cast<QWidget *>(&program.console())});
    program.start();
    // Signals end the program in order only once it has started: an end in the middle of the
    // start would save settings not yet read back, and would come before the loop it quits.
    // Until then a signal ends the program the default way, with the settings file untouched.
    kz::installTerminationSignals(program);
    return app.exec();
}
