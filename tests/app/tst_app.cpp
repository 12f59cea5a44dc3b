// The program as a whole: started for real, ended by the sigs a desktop or a service manager
// sends, with its settings file beside it.
#include "fakeports.h"
#include "tst_boards.h"
#include "tst_boardsound.h"
#include "tst_chartmenu.h"
#include "tst_ledzoom.h"
#include "testmain.h"

#include "app/application.h"
#include "panel/form1.h"
#include "platform/kzerror.h"
#include "platform/msgbox.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>
#include <QProcess>
#include <QResource>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

namespace {

// One private copy of the program in a temporary folder, with the settings file it writes beside
// it. Each test makes its own Run, so no test sees the settings of another, and the folder goes
// with the Run. The tests either call startAndSignal() for a whole run from start to exit, or
// start() when they choose the moment of the signal themselves.
struct Run {
    QTemporaryDir dir;
    QString exe;
    Run()
    {
        exe = dir.filePath(QStringLiteral("kazami"));
        QFile::copy(QStringLiteral(KZ_EXE), exe);
        // The copy carries the permissions of the built program, the right to execute among them,
        // since start() runs the copy and not KZ_EXE.
        QFile::setPermissions(exe, QFile::permissions(QStringLiteral(KZ_EXE)));
    }
    QString settings() const { return dir.filePath(QStringLiteral("kazami.in4")); }
    // Empty when the file is missing or cannot be opened, so a comparison of the size with 488
    // also fails when nothing was written.
    QByteArray settingsBytes() const
    {
        QFile f(settings());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeSettings(const QByteArray &bytes) const
    {
        QFile f(settings());
        if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    }
    // True means only that the process exists, not that its event loop runs or its windows are up;
    // signalDuringStartLosesNothing() counts on this early return.
    bool start(QProcess &p, const QStringList &args = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), dir.path()); // keep the user's configuration folder out of it
        // XDG_CONFIG_HOME would win over HOME when the configuration folder is looked up, so
        // changing HOME is not enough.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(exe, args);
        return p.waitForStarted(5000);
    }
    // Starts the program, waits until it is up, sends the sigs and waits for the end.
    bool startAndSignal(QList<int> sigs, int *exitCode, const QStringList &args = {}, QByteArray *err = nullptr)
    {
        QProcess p;
        // False here leaves *exitCode untouched, as do the other failures below; callers begin
        // with -2, which is neither the 0 they expect nor the -1 given for a crash.
        if (!start(p, args)) return false;
        // Up once the event loop runs: give it time to build its windows.
        p.waitForFinished(1500);
        // The wait above is meant to run out: a program still running after 1.5 seconds is the
        // good case, and one that ended by itself fails here before any signal is sent.
        if (p.state() != QProcess::Running) return false;
        // The signals go out back to back with no wait between them, so the later ones can arrive
        // while the first is still being handled. Equal signals that are pending together may
        // merge into one.
        for (int s : sigs) ::kill(static_cast<pid_t>(p.processId()), s);
        if (!p.waitForFinished(5000)) {
            // A program that ignores the signals is killed and waited for, so that it does not
            // outlive the test or write into a folder being removed.
            p.kill();
            p.waitForFinished();
            return false;
        }
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        if (err) *err = p.readAllStandardError();
        return true;
    }
};

} // namespace

// Tests of the program from outside. Apart from the picture test, each starts the copied
// executable as a process of its own and judges it by its exit code, its output and the files it
// leaves.
class TestProgram : public QObject {
    Q_OBJECT
private slots:
    void builtInBoardIsThePaintedOne()
    {
        // The program carries the board as raw pixels painted by the build: they must be the
        // picture the panel paints, row for row.
        QVERIFY(QResource(QStringLiteral(":/panel/board.rgb32")).isValid());
        // Both pictures are brought to RGB32 before comparing, so a different storage format alone
        // does not fail the test.
        const QImage carried = kz::Form1::builtInPicture().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(carried, kz::Form1::paintBuiltInPicture().convertToFormat(QImage::Format_RGB32));
    }
    void signalEndsInOrder_data()
    {
        QTest::addColumn<QList<int>>("sigs");
        QTest::newRow("SIGTERM") << QList<int>{SIGTERM};
        QTest::newRow("SIGINT") << QList<int>{SIGINT};
        QTest::newRow("SIGHUP") << QList<int>{SIGHUP};
        // The end must hold up when more signals arrive during it: still exit code 0 and one
        // complete settings file.
        QTest::newRow("a second signal during the end") << QList<int>{SIGTERM, SIGTERM, SIGINT};
    }
    void signalEndsInOrder()
    {
        QFETCH(QList<int>, sigs);
        Run run;
        int code = -2;
        QVERIFY(run.startAndSignal(sigs, &code));
        QCOMPARE(code, 0);
        // Defaults: every text empty but the fixed date (ten bytes), so 478 + 10 bytes.
        QCOMPARE(run.settingsBytes().size(), 488);
    }
    void startsAtTheCorners()
    {
        Run run;
        int code = -2;
        QVERIFY(run.startAndSignal({SIGTERM}, &code));
        const QByteArray b = run.settingsBytes();
        QCOMPARE(b.size(), 488);
        // The console state and the panel position lie at fixed places from the end of the file.
        auto i32 = [&](qsizetype at) { return qFromLittleEndian<qint32>(b.constData() + b.size() + at); };
        // This is the screen of the test process, so the comparison holds only while the program
        // sees a screen of the same size.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // Console left and top in twips: its 353 x 173 client plus the window frame ends at the
        // screen's bottom-right corner (the off-screen platform draws a thin frame).
        const int right = i32(-340 + 14) / 15 + 353, bottom = i32(-340 + 18) / 15 + 173;
        // QRect::right() is the last pixel inside, hence the + 1. On a screen 800 wide the edge
        // may lie from 790 to 800; the slack is for the frame, and the bottom gets 40 pixels
        // instead of 10.
        QVERIFY2(right <= area.right() + 1 && right >= area.right() + 1 - 10, qPrintable(QString::number(right)));
        QVERIFY2(bottom <= area.bottom() + 1 && bottom >= area.bottom() + 1 - 40, qPrintable(QString::number(bottom)));
        QCOMPARE(i32(-318), 0);                                   // panel left
        QCOMPARE(i32(-314), 0);                                   // panel top
    }
    void signalDuringStartLosesNothing()
    {
        Run run;
        int code = -2;
        // A first undisturbed run supplies a genuine file to start from.
        QVERIFY(run.startAndSignal({SIGTERM}, &code));
        QByteArray saved = run.settingsBytes();
        QCOMPARE(saved.size(), 488);
        // Bytes 150 to 153 of the 488. A value set by hand tells a kept file from one written anew
        // with defaults, as long as the default is not 250 too.
        qToLittleEndian<qint32>(250, saved.data() + saved.size() - 338); // the scroll speed bar
        run.writeSettings(saved);
        // Whenever the signal comes while the program starts, it ends, and the settings file
        // holds what the program was started with.
        for (int ms = 0; ms <= 200; ms += 5) {
            QProcess p;
            QVERIFY(run.start(p));
            QThread::msleep(static_cast<unsigned long>(ms));
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
            // Only the end itself is asked for, not the exit code: a signal that comes before the
            // program has a handler ends it by the system's default action, and that is accepted.
            // The result is kept and checked after the kill, because a failing QVERIFY2 leaves the
            // function at once.
            const bool ended = p.waitForFinished(5000);
            if (!ended) {
                p.kill();
                p.waitForFinished();
            }
            QVERIFY2(ended, qPrintable(QStringLiteral("still running after a signal at %1 ms").arg(ms)));
            QVERIFY2(run.settingsBytes() == saved, qPrintable(QStringLiteral("settings changed by a signal at %1 ms").arg(ms)));
        }
    }
    void commandLineIsJapanese_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // A part of the output, not the whole of it; this is why two rows can ask the same option
        // for different phrases.
        QTest::addColumn<QString>("said");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("使い方: kazami [--demo]");
        QTest::newRow("help tells the boards") << QStringList{QStringLiteral("--help")} << 0
                                               << QStringLiteral("--fullscreen[=N]");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("バージョンを表示して終わります");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("kazami 4.0.0");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 1
                                        << QStringLiteral("kazami: 不明なオプション「--bogus」です。");
        QTest::newRow("unknown short option") << QStringList{QStringLiteral("-x")} << 1
                                              << QStringLiteral("不明なオプション「-x」");
        QTest::newRow("settings without a file") << QStringList{QStringLiteral("--settings")} << 1
                                                 << QStringLiteral("--settings には設定ファイルを続けてください。");
        QTest::newRow("a file without --settings") << QStringList{QStringLiteral("my.in4")} << 1
                                                   << QStringLiteral("引数「my.in4」は使えません");
        QTest::newRow("a board that is none") << QStringList{QStringLiteral("--board=oled")} << 1
                                              << QStringLiteral("--board「oled」は使えません。led か lcd");
        QTest::newRow("board without a style") << QStringList{QStringLiteral("--board")} << 1
                                               << QStringLiteral("--board には led か lcd を続けてください。");
        QTest::newRow("full screen on no number") << QStringList{QStringLiteral("--fullscreen=left")} << 1
                                                  << QStringLiteral("--fullscreen「left」は使えません");
        QTest::newRow("two settings files") << QStringList{QStringLiteral("--settings=a"), QStringLiteral("--settings=b")}
                                            << 1 << QStringLiteral("--settings は1回だけ");
        // An empty name after "=" gets the same sentence as a missing one, with a remark added, so
        // the row looks for the remark as well.
        QTest::newRow("settings with an empty name") << QStringList{QStringLiteral("--settings=")} << 1
                                                     << QStringLiteral("--settings には設定ファイルを続けてください（名前が空です）。");
        QTest::newRow("help given a value") << QStringList{QStringLiteral("--help=1")} << 1
                                            << QStringLiteral("--help には値を付けません（「--help=1」）。");
        QTest::newRow("demo given a value") << QStringList{QStringLiteral("--demo=1")} << 1
                                            << QStringLiteral("--demo には値を付けません");
        QTest::newRow("version given a value") << QStringList{QStringLiteral("--version=2")} << 1
                                               << QStringLiteral("--version には値を付けません");
        QTest::newRow("zoom without a value") << QStringList{QStringLiteral("--zoom")} << 1
                                              << QStringLiteral("--zoom には 1 から 4 の倍率を続けてください。");
    }
    void qtsRuntimeFolderNoteStaysOffTheTerminal()
    {
        Run run;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), run.dir.path());
        // Qt prints a note on standard error when this variable is unset, so removing it provokes
        // the very message the test must not find. start() would leave the variable as it is,
        // hence the environment built here.
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        // The program ends by itself once shown, so no signal is needed.
        p.start(run.exe, {QStringLiteral("--settings"), run.settings(), QStringLiteral("--exit-when-shown")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(!err.contains(QLatin1String("XDG_RUNTIME_DIR")), qPrintable(err));
    }
    void commandLineIsJapanese()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, said);
        Run run;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LANG"), QStringLiteral("C")); // Japanese whatever the locale
        env.insert(QStringLiteral("HOME"), run.dir.path());
        p.setProcessEnvironment(env);
        p.start(run.exe, args);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        // Both streams are joined, so the test does not care which of them a message went to.
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(out.contains(said), qPrintable(out));
        // Each refusal must also point the user to the help.
        if (code != 0) QVERIFY2(out.contains(QStringLiteral("「kazami --help」")), qPrintable(out));
        // Nothing of Qt's own English wording is left.
        for (const char *english : {"Usage", "Unknown option", "Missing value", "Displays"})
            QVERIFY2(!out.contains(QLatin1String(english)), qPrintable(out));
        QVERIFY(!QFileInfo::exists(run.settings())); // no window was made, nothing written
    }
    void lcdBoardForOneRun()
    {
        Run run;
        int code = -2;
        QByteArray err;
        // The LCD on a screen that is not there: told, and full screen on the board's own.
        QVERIFY(run.startAndSignal({SIGTERM}, &code, {QStringLiteral("--board"), QStringLiteral("lcd"),
                                                      QStringLiteral("--fullscreen=7")}, &err));
        // A screen number that does not exist is only remarked on and the run goes on, unlike
        // "--fullscreen=left", which ends with code 1.
        QCOMPARE(code, 0);
        QVERIFY2(QString::fromUtf8(err).contains(QStringLiteral("画面 7 はありません")), err.constData());
        QCOMPARE(run.settingsBytes().size(), 488);
        // The command line's choice is not kept: the file keeps only the LCD window's place.
        QFile board(run.dir.filePath(QStringLiteral("kazami.board.ini")));
        QVERIFY(board.open(QIODevice::ReadOnly));
        const QByteArray ini = board.readAll();
        QVERIFY2(ini.contains("geometry=") && !ini.contains("style=") && !ini.contains("fullscreen=0"), ini.constData());
    }
    void settingsComeBackUnchanged()
    {
        Run run;
        int code = -2;
        QVERIFY(run.startAndSignal({SIGTERM}, &code));
        const QByteArray first = run.settingsBytes();
        // Without this, two runs that wrote nothing would compare as equal.
        QVERIFY(!first.isEmpty());
        // The second run reads what the first wrote and must write the same bytes, window places
        // included; a window that shifted by its frame at each start would show here.
        QVERIFY(run.startAndSignal({SIGTERM}, &code));
        QCOMPARE(code, 0);
        QCOMPARE(run.settingsBytes(), first);
    }
};

// Runs inside the test process, against the application object that main() sets up, not against a
// copy of the program.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void errorLeavingAHandlerIsToldAndTheProgramGoesOn()
    {
        struct Thrower : QObject {
            bool event(QEvent *) override { throw kz::KzError(kz::err::IndexOutOfRange); }
        } thrower;
        kztest::RecordingBoxes boxes;
        // The cast relies on main() naming kz::KazamiApplication as the application type.
        auto *app = static_cast<kz::KazamiApplication *>(QCoreApplication::instance());
        app->setMessageBoxes(&boxes);
        QEvent ev(QEvent::User);
        // sendEvent() delivers through the application's notify(), so the exception must be
        // stopped there; reaching the check at all shows that it did not escape, and true that the
        // event counts as handled.
        QVERIFY(QCoreApplication::sendEvent(&thrower, &ev));
        // Taken back before the checks: a failing QCOMPARE returns at once and would leave the
        // application pointing at a local object that is gone.
        app->setMessageBoxes(nullptr);
        const QList<kz::MessageBoxRequest> &shown = boxes.shown;
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QStringLiteral("エラー Code:9\r\n内容:") + kz::KzError::standardDescription(9));
        QCOMPARE(shown[0].icon, kz::MbIcon::Critical);
    }
};

int main(int argc, char **argv)
{
    // The first type is the application, the others are the test classes.
    return kztest::runAllIn<kz::KazamiApplication, TestApplication, TestProgram, TestBoardSound, TestBoards, TestLedZoom, TestChartMenu>(argc, argv);
}

#include "tst_app.moc"
