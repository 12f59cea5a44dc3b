#include "app/application.h"
#include "app/ledzoom.h"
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

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <optional>
#include <cstdlib>
#include <system_error>
#include <thread>


namespace {

// The command line: --settings FILE, --demo, --help, --version. Parsed once without windows, so
// that --help and --version answer on a machine without a display, and bad options are told there.
// Ends the program on a refusal (status 1).
struct Arguments {
    QString settingsFile; // empty for the usual one
    bool exitWhenShown = false;
    std::optional<kz::BoardSettings::Style> board; // the saved one when not given
    std::optional<int> fullScreen;                 // -1: the board's own screen
    std::optional<int> zoom;                       // the LED board's, the saved one when not given
};

const char *const kHelp =
    "使い方: kazami [--demo] [--settings ファイル] [--board led|lcd] [--zoom N] [--fullscreen[=N]]\n"
    "        kazami --help | --version\n"
    "\n"
    "カザミ: 路線バスの運賃表示器とその集中操作盤のシミュレーターです。\n"
    "\n"
    "オプション:\n"
    "  --demo               デモで始めます。デモのフォルダー（プログラムの隣の demo/、またはインストール先の\n"
    "                       share/kazami/demo/）を運賃データと放送用データのフォルダーとし、設定はデモ専用の\n"
    "                       demo.in4（初めて使うときに ~/.config/kazami/ か、ビルドのデモのフォルダーに\n"
    "                       作ります。--settings で別のファイルを指定できます）を使います。\n"
    "  --settings ファイル  起動時にこのファイルから設定を読み、終了時にここへ書きます（kazami.in4 と同じ\n"
    "                       形式）。いつもの設定ファイルの代わりです。\n"
    "  --board led|lcd      表示器を選びます。led はいつもの LED の表示器、lcd は液晶運賃表示器です（指定が\n"
    "                       なければ前回の表示器、初めては led）。右クリックのメニューでも切り替えられます。\n"
    "  --zoom N             LED の表示器を N 倍（1〜4、ドットはぼかさずそのまま）で表示します（指定がなければ\n"
    "                       前回の倍率、初めては 1）。画面に収まらない倍率は収まる倍率になります。右クリックの\n"
    "                       メニューの「拡大」でも変えられます（画面に収まる倍率だけが出ます）。\n"
    "  --fullscreen[=N]     表示器を N 番目（0 から）の画面の全画面で表示します。N がなければ表示器のある画面\n"
    "                       です。F11 で全画面と切り替え、Esc で戻ります。\n"
    "  -h, --help           この説明を表示して終わります。\n"
    "  -v, --version        バージョンを表示して終わります。\n";

// Being noreturn, it lets callers go on without a return or an else: the code after a refusal may
// rely on the tested condition.
[[noreturn]] void refuse(const QString &message)
{
    std::fprintf(stderr, "kazami: %s\n使い方は「kazami --help」で確かめてください。\n", qPrintable(message));
    std::exit(1);
}

Arguments parseArguments(int argc, char **argv)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kazami"));
    QCoreApplication::setApplicationVersion(kz::appinfo::versionText());
    // The parser reads the arguments; help, version and refusals are told here, in Japanese.
    QCommandLineParser args;
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("?")});
    const QCommandLineOption versionOption(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption settingsOption(QStringLiteral("settings"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption demoOption(QStringLiteral("demo"));
    const QCommandLineOption boardOption(QStringLiteral("board"), QString(), QStringLiteral("STYLE"));
    const QCommandLineOption fullScreenOption(QStringLiteral("fullscreen"), QString(), QStringLiteral("N"));
    const QCommandLineOption zoomOption(QStringLiteral("zoom"), QString(), QStringLiteral("N"));
    // For the bench: the start measured up to both windows painted.
    const QCommandLineOption exitWhenShown(QStringLiteral("exit-when-shown"));
    args.addOptions({helpOption, versionOption, settingsOption, demoOption, boardOption, fullScreenOption, zoomOption, exitWhenShown});
    // --fullscreen may come without its screen number: read as an empty one.
    QStringList given = QCoreApplication::arguments();
    for (QString &a : given)
        if (a == QLatin1String("--fullscreen")) a = QStringLiteral("--fullscreen=");
    // A switch given a value ("--help=1"): the parser's complaint would not name it.
    for (qsizetype i = 1; i < given.size(); ++i) {
        const QString &a = given.at(i);
        if (a == QLatin1String("--")) break;
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        if (!a.startsWith(QLatin1Char('-')) || equals < 0) continue;
        const QString name = a.left(equals);
        static const QStringList switches{"--help", "-h", "-?", "--version", "-v", "--demo", "--exit-when-shown"};
        if (switches.contains(name)) refuse(QStringLiteral("%1 には値を付けません（「%2」）。").arg(name, a));
    }
    if (!args.parse(given)) {
        const QStringList unknown = args.unknownOptionNames();
        if (!unknown.isEmpty())
            refuse(QStringLiteral("不明なオプション「%1%2」です。")
                       .arg(unknown.first().size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), unknown.first()));
        // What is left is an option without its value; the parser names it between quotes.
        const QString error = args.errorText();
        const qsizetype from = error.indexOf(QLatin1Char('\''));
        const QString option = from < 0 ? QString() : error.mid(from + 1, error.indexOf(QLatin1Char('\''), from + 1) - from - 1);
        if (option == QLatin1String("--zoom")) refuse(QStringLiteral("--zoom には 1 から 4 の倍率を続けてください。"));
        if (option == QLatin1String("--board")) refuse(QStringLiteral("--board には led か lcd を続けてください。"));
        if (option == QLatin1String("--settings")) refuse(QStringLiteral("--settings には設定ファイルを続けてください。"));
        refuse(QStringLiteral("オプションの指定が正しくありません（%1）。").arg(option.isEmpty() ? given.join(QLatin1Char(' ')) : option));
    }
    if (args.isSet(helpOption)) {
        std::fputs(kHelp, stdout);
        std::exit(0);
    }
    if (args.isSet(versionOption)) {
        std::printf("kazami %s\n", qPrintable(kz::appinfo::versionText()));
        std::exit(0);
    }
    if (!args.positionalArguments().isEmpty())
        refuse(QStringLiteral("引数「%1」は使えません（設定ファイルは --settings で指定します）。")
                   .arg(args.positionalArguments().first()));
    if (args.values(settingsOption).size() > 1) refuse(QStringLiteral("--settings は1回だけ指定してください。"));
    if (args.isSet(settingsOption) && args.value(settingsOption).isEmpty())
        refuse(QStringLiteral("--settings には設定ファイルを続けてください（名前が空です）。"));
    QString file = args.value(settingsOption);
    if (!file.isEmpty()) file = QFileInfo(file).absoluteFilePath();
    if (args.isSet(demoOption)) {
        const QString demo = kz::appinfo::demoFolder();
        if (demo.isEmpty()) {
            std::fprintf(stderr, "kazami: デモのフォルダー（1.hy3 のあるもの）が見つかりません。探した場所: %s\n",
                         qPrintable(kz::appinfo::demoFolderCandidates().join(QStringLiteral("、"))));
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
    Arguments result{file, args.isSet(exitWhenShown), std::nullopt, std::nullopt, std::nullopt};
    if (args.isSet(boardOption)) {
        const QString b = args.values(boardOption).last();
        if (b == QLatin1String("led")) result.board = kz::BoardSettings::Style::Led;
        else if (b == QLatin1String("lcd")) result.board = kz::BoardSettings::Style::Lcd;
        else refuse(QStringLiteral("--board「%1」は使えません。led か lcd を指定してください。").arg(b));
    }
    if (args.isSet(fullScreenOption)) {
        const QString n = args.values(fullScreenOption).last();
        bool ok = true;
        const int screen = n.isEmpty() ? -1 : n.toInt(&ok);
        if (!ok || (screen < 0 && !n.isEmpty()) || screen > 63)
            refuse(QStringLiteral("--fullscreen「%1」は使えません。画面の番号（0 から）を指定してください。").arg(n));
        result.fullScreen = screen;
    }
    if (args.isSet(zoomOption)) {
        const QString z = args.values(zoomOption).last();
        bool ok = false;
        const int zoom = z.toInt(&ok);
        if (!ok || zoom < 1 || zoom > 4) refuse(QStringLiteral("--zoom「%1」は使えません。1 から 4 の整数を指定してください。").arg(z));
        result.zoom = zoom;
    }
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    kz::appinfo::quietQtNotes();
    const Arguments arguments = parseArguments(argc, argv);

    // fontconfig's configuration and font caches are a quarter of the start's instructions, and
    // Qt reads them only once the application is made and the first font is asked for: read on a
    // second processor meanwhile (fontconfig makes its configuration once, whichever thread asks).
    // Without a thread to spare (a limit on processes or address space) Qt reads it itself.
    std::thread fontconfig;
    try {
        fontconfig = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
    }

    kz::prepareEnvironment();

    kz::KazamiApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kazami"));
    QApplication::setApplicationVersion(kz::appinfo::versionText());
    QApplication::setQuitOnLastWindowClosed(false); // only the console's close request ends the program
    if (fontconfig.joinable()) fontconfig.join();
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
    program.chooseBoard(arguments.board, arguments.fullScreen);
    if (arguments.zoom) {
        const QSize area = kz::panelScreenArea(program.panel());
        const int zoom = kz::zoomThatFits(*arguments.zoom, area);
        if (zoom != *arguments.zoom)
            std::fprintf(stderr, "kazami: ×%d の表示器（%d × %d）は画面（%d × %d）に収まらないため、×%d で表示します。\n",
                         *arguments.zoom, 635 * *arguments.zoom, 236 * *arguments.zoom, area.width(), area.height(), zoom);
        program.panel().setZoom(zoom);
    }
    std::unique_ptr<kz::ShownProbe> probe;
    if (arguments.exitWhenShown) probe = std::make_unique<kz::ShownProbe>(std::initializer_list<QWidget *>{
        &program.boardWindow(), static_cast<QWidget *>(&program.console())});
    program.start();
    // Signals end the program in order only once it has started: an end in the middle of the
    // start would save settings not yet read back, and would come before the loop it quits.
    // Until then a signal ends the program the default way, with the settings file untouched.
    kz::installTerminationSignals(program);
    return app.exec();
}
