#include "app/application.h"
#include "app/program.h"
#include "app/shownprobe.h"
#include "panel/form1.h"
#include "console/frmctl.h"
#include "platform/appearance.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"

#include "platform/appinfo.h"
#include "settings/demosettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>


namespace {

// The command line: --settings FILE, --demo, --help, --version. Parsed once without windows, so
// that --help and --version answer on a machine without a display, and bad options are told there.
// Ends the program on a refusal.
struct Arguments {
    QString settingsFile; // empty for the usual one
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
    const QCommandLineOption demoOption(
        QStringLiteral("demo"),
        QStringLiteral("Start on the demo: its folder (demo/ beside the program, or the installed "
                       "share/kazami/demo/) is the fare and announcement folder, and the settings are the "
                       "demo's own, demo.in4 (made on first use in ~/.config/kazami/, or in the build's "
                       "demo folder; --settings names another file)."));
    args.addOption(settingsOption);
    args.addOption(demoOption);
    // For the bench: the start measured up to both windows painted.
    QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"));
    exitWhenShown.setFlags(QCommandLineOption::HiddenFromHelp);
    args.addOption(exitWhenShown);
    args.process(core); // ends the program for --help, --version and unknown options
    QString file = args.value(settingsOption);
    if (!file.isEmpty()) file = QFileInfo(file).absoluteFilePath();
    if (args.isSet(demoOption)) {
        const QString demo = kz::appinfo::demoFolder();
        if (demo.isEmpty()) {
            std::fprintf(stderr, "kazami: no demo folder with 1.hy3 in %s\n",
                         qPrintable(kz::appinfo::demoFolderCandidates().join(QStringLiteral(" or "))));
            std::exit(1);
        }
        if (file.isEmpty())
            file = kz::demo::settingsPath(demo, kz::appinfo::exeFolder(), kz::appinfo::configFolder());
        QString error;
        if (!kz::demo::prepare(demo, file, &error)) {
            std::fprintf(stderr, "kazami: %s\n", qPrintable(error));
            std::exit(1);
        }
    }
    return {file, args.isSet(exitWhenShown)};
}

} // namespace

int main(int argc, char **argv)
{
    const Arguments arguments = parseArguments(argc, argv);

    kz::prepareEnvironment();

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
