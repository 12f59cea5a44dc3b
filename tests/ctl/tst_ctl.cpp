// kazami-ctl: each command against the board's service on a private bus (a stand-in console behind
// it), its exit statuses and messages, and the drive of a GTFS trip on a set clock.
#include "boardfixture.h"
#include "ctlfixture.h"
#include "gtfsfixture.h"
#include "privatebus.h"
#include "testrun.h"

#include "boardclient.h"
#include "ctltool.h"
#include "drive.h"
#include "interrupt.h"
#include "memoryladder.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using kztest::BoardThread;
using kztest::FakeControl;
using namespace kz::ctl;
using kztest::FakeBoard;
using kztest::SetTime;

namespace {

// What one run leaves behind. The status starts at -1, so a run that never set it matches neither
// 0, 1 nor 2, the exit statuses the tests expect.
struct CtlRun {
    int status = -1;
    QString out;
    QString err;
};

// The tool run inside the test's process: real calls over the session bus, but a set clock, so a
// drive's waits cost no time. The interrupt has to stand before the board, since members are built
// in order of declaration and the board is given the interrupt.
struct Tool {
    Interrupt interrupt;
    SetTime time;
    BusBoard board{QDBusConnection::sessionBus(), interrupt};
    CtlRun run(const QStringList &args)
    {
        // New buffers for each run, so a test that runs the tool twice compares only the second
        // run's own text. The interrupt and the board connection carry over from one run to the
        // next.
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        time.interrupt = &interrupt;
        // The board is handed over as a function that returns it, the clock and the interrupt
        // directly. All of them refer to members of this struct, which therefore has to outlive
        // the run.
        const Ports ports{[this]() -> Board & { return board; }, time, interrupt};
        CtlRun r;
        r.status = kz::ctl::run(args, ports, out, err);
        r.out = QString::fromUtf8(out.data());
        r.err = QString::fromUtf8(err.data());
        return r;
    }
};

void routed(FakeControl &c)
{
    c.shown.route = QStringLiteral("1");
    c.shown.section = 1;
    c.shown.stop = 1;
    c.shown.stops = 4;
    c.shown.announcements = true;
    // Forty empty fares first, so that index 1 exists when the next line fills it. The status test
    // expects all forty entries, the empty ones included.
    c.shown.fares = QStringList(40, QString());
    c.shown.fares[1] = QStringLiteral("150");
    c.names = {QStringLiteral("東町"), QStringLiteral("中央,駅前"), QStringLiteral("西町"), QStringLiteral("吉野")};
}

} // namespace

// The commands other than a full drive. Most tests start a board on its own thread and run the
// tool in-process through Tool; a few start the built program instead, where the process itself is
// what is tested.
class CtlCommandTest : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a command line with the one press it must cause, written as the method and
    // its arguments. On and off become 1 and 0, and the backlight's on2 becomes 2.
    void commandsPressTheirButtons_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("pressed");
        // The route number travels as text: 00012 must arrive with its zeros, which a conversion
        // to a number would drop. The next row shows that a section left out counts as 1.
        QTest::newRow("route with zeros") << QStringList{"route", "00012", "3"} << "SetRoute 00012 3";
        QTest::newRow("route, section left out") << QStringList{"route", "12"} << "SetRoute 12 1";
        QTest::newRow("next") << QStringList{"next"} << "Forward";
        QTest::newRow("back") << QStringList{"back"} << "Back";
        QTest::newRow("clear on") << QStringList{"clear", "on"} << "Clear 1";
        QTest::newRow("clear off") << QStringList{"clear", "off"} << "Clear 0";
        QTest::newRow("night on") << QStringList{"night", "on"} << "NightFare 1";
        QTest::newRow("backlight on2") << QStringList{"backlight", "on2"} << "Backlight 2";
        // Upper case is accepted for the value and gives the same 0 as off would.
        QTest::newRow("backlight OFF") << QStringList{"backlight", "OFF"} << "Backlight 0";
        QTest::newRow("tape next") << QStringList{"tape", "next"} << "TapeNext";
        QTest::newRow("tape back") << QStringList{"tape", "back"} << "TapeBack";
        QTest::newRow("tape stop") << QStringList{"tape", "stop"} << "TapeStop";
    }
    void commandsPressTheirButtons()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, pressed);
        // Between the route's ends, where both steps move.
        BoardThread board([](FakeControl &c) {
            routed(c);
            c.shown.stop = 2;
        });
        QVERIFY(board.begin());
        Tool tool;
        const CtlRun r = tool.run(args);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        // The whole list is compared, so a second press or a stray extra call fails the test as
        // surely as a missing one.
        QCOMPARE(board.control.presses(), QStringList{pressed});
    }

    // Out of memory, the bus's thread could not start and was waited on for ever; now every run
    // ends, with the memory message or the board's absence, from the least that starts the tool up.
    void runningOutOfMemoryIsAMessage()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than the limit leaves");
#endif
        const QString tool = QStringLiteral(KZ_CTL_TOOL);
        // Help needs no board, so the limit found with it is the point from which the program can
        // start at all. The status runs below begin there and need more, since they also go to the
        // bus.
        const qint64 least = kztest::leastWorkingLimit(tool, {QStringLiteral("--help")});
        QVERIFY(least > 0);
        int memory = 0;
        int absent = 0;
        // Raises the limit by 1 MiB a run, from the least up to 39 MiB above it, so at most 40
        // runs. It stops early once three runs have got as far as finding no board, because more
        // memory would only repeat that result.
        for (qint64 limit = least; limit < least + (qint64(40) << 20) && absent < 3; limit += qint64(1) << 20) {
            const kztest::LimitedRun r = kztest::runUnderAddressLimit(tool, {QStringLiteral("status")}, limit);
            const QString at = QStringLiteral("%1 MiB: %2").arg(limit >> 20).arg(r.err);
            // A run that hangs shows up as not finished, and one killed by a failed allocation as
            // crashed. Either fails at once, with the limit and the error text in the message.
            QVERIFY2(r.finished && !r.crashed, qPrintable(at));
            QVERIFY2(r.status == 1, qPrintable(at));
            // Three endings are accepted: out of memory, no board running, or no connection to the
            // session bus. The last is counted nowhere, as it may appear between the other two.
            if (r.err.contains(QStringLiteral("メモリが足りません"))) ++memory;
            else if (r.err.contains(QStringLiteral("起動していません"))) ++absent;
            else QVERIFY2(r.err.contains(QStringLiteral("セッションバスに接続できません")), qPrintable(at));
        }
        // Both counters must have moved, or the range missed the boundary: without a memory
        // message the limits began too high, and without an absent board they ended too low.
        QVERIFY(memory > 0);
        QVERIFY(absent > 0);
    }

    void fullStandardOutputIsAnError()
    {
        // The usage goes to standard output: a full disk there is told, status 1.
        QProcess p;
        // On Linux each write to /dev/full fails with "no space left", which gives a full disk
        // without filling one. Standard error is still piped, so the message can be read below.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(KZ_CTL_TOOL), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("kazami-ctl: 標準出力に書き込めません（ディスクがいっぱいです）。")), qPrintable(err));
    }

    // Several rows stand just outside a limit: six digits where five are allowed, section 1000
    // after 999, and wait-stop 0 and 302 on either side of 1 to 301. The drive rows expect the
    // option to be named, so options are checked before the feed is read.
    void badArgumentsExit2AndPressNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("no command") << QStringList{} << "コマンドを指定";
        QTest::newRow("unknown command") << QStringList{"jump"} << "「jump」というコマンドはありません";
        QTest::newRow("route without a number") << QStringList{"route"} << "系統と区間";
        QTest::newRow("route with a letter") << QStringList{"route", "1a"} << "1〜5桁";
        QTest::newRow("route of six digits") << QStringList{"route", "123456"} << "1〜5桁";
        QTest::newRow("section of four digits") << QStringList{"route", "1", "1000"} << "0〜999";
        QTest::newRow("route with an unknown option") << QStringList{"route", "1", "1", "--bogus"}
                                                      << "route に「--bogus」というオプションはありません。";
        QTest::newRow("route with a third argument") << QStringList{"route", "1", "1", "2"} << "余分な「2」";
        QTest::newRow("next with an option") << QStringList{"next", "--now"} << "next に「--now」というオプションはありません。";
        QTest::newRow("next with an argument") << QStringList{"next", "2"} << "引数はいりません";
        QTest::newRow("clear maybe") << QStringList{"clear", "maybe"} << "on でも off でもありません";
        QTest::newRow("night without a value") << QStringList{"night"} << "on か off";
        QTest::newRow("backlight on3") << QStringList{"backlight", "on3"} << "off、on1、on2";
        QTest::newRow("tape play") << QStringList{"tape", "play"} << "next、back、stop";
        QTest::newRow("wait-stop 0") << QStringList{"wait-stop", "0"} << "1〜301";
        QTest::newRow("wait-stop 302") << QStringList{"wait-stop", "302"} << "1〜301";
        QTest::newRow("wait-stop bad timeout") << QStringList{"wait-stop", "2", "--timeout", "soon"} << "秒数";
        QTest::newRow("drive with one argument") << QStringList{"drive", "feed"} << "フィードと便ID";
        QTest::newRow("drive speed 0") << QStringList{"drive", "feed", "T1", "--speed", "0"} << "--speed の「0」";
        QTest::newRow("drive speed nan") << QStringList{"drive", "feed", "T1", "--speed=nan"} << "--speed の「nan」";
        // Eight digits, as a date should have, but month 13 and day 40: the length alone does not
        // make it a date.
        QTest::newRow("drive bad date") << QStringList{"drive", "feed", "T1", "--date", "20251340"} << "--date の「20251340」";
        QTest::newRow("drive unknown option") << QStringList{"drive", "feed", "T1", "--fast"} << "「--fast」";
    }
    void badArgumentsExit2AndPressNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        // A working board is started although nothing should reach it. Without one, an empty list
        // of presses would prove nothing.
        BoardThread board(routed);
        QVERIFY(board.begin());
        Tool tool;
        const CtlRun r = tool.run(args);
        QCOMPARE(r.status, 2);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // Whatever the mistake, the message must also point to the help.
        QVERIFY(r.err.contains(QStringLiteral("--help")));
        QVERIFY(board.control.presses().isEmpty());
    }

    // Two failures that come from the board and not from the arguments, hence status 1 and not 2.
    // The board's own sentence is compared whole, with the program's name before it and a line
    // break after.
    void refusedAndFailedExit1WithTheBoardsMessage()
    {
        BoardThread board([](FakeControl &c) {
            routed(c);
            c.disabled = true;
        });
        QVERIFY(board.begin());
        Tool tool;
        CtlRun r = tool.run({QStringLiteral("next")});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("kazami-ctl: いまは押せません。\n"));
        // Changed between the two runs, while no call from the tool is under way. The second run
        // then gets past the disabled buttons and fails for its route number instead.
        board.control.disabled = false;
        r = tool.run({QStringLiteral("route"), QStringLiteral("404")});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("kazami-ctl: 指定した系統のデータがありません...\n"));
    }

    // No BoardThread is made here, so nobody offers the service. One command that presses, one
    // that reads and one that waits must all end with the same message, and standard output must
    // stay empty so that a script never takes part of a status for a whole one.
    void noBoardExits1()
    {
        Tool tool;
        for (const QStringList &args : {QStringList{"next"}, QStringList{"status"}, QStringList{"wait-stop", "1"}}) {
            const CtlRun r = tool.run(args);
            QCOMPARE(r.status, 1);
            QVERIFY2(r.err.contains(QStringLiteral("カザミが起動していません")), qPrintable(r.err));
            QCOMPARE(r.out, QString());
        }
    }

    void statusIsJsonOfTheProperties()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        Tool tool;
        const CtlRun r = tool.run({QStringLiteral("status")});
        QCOMPARE(r.status, 0);
        QJsonParseError error;
        // On a parse error fromJson gives a null document, whose object is empty. The error is
        // therefore compared first, so that bad JSON is reported as such and not as a missing
        // route.
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(o.value("Route").toString(), QStringLiteral("1"));
        QCOMPARE(o.value("Stop").toInt(), 1);
        QCOMPARE(o.value("StopName").toString(), QStringLiteral("東町"));
        QCOMPARE(o.value("Fares").toArray().size(), 40);
        QCOMPARE(o.value("Fares").toArray().at(1).toString(), QStringLiteral("150"));
        // The default is true, the opposite of what is expected, so a missing or non-boolean Busy
        // fails here. With the usual default of false, its absence would pass unnoticed.
        QCOMPARE(o.value("Busy").toBool(true), false);
        QCOMPARE(o.value("StopCount").toInt(), 4);
        QCOMPARE(o.value("Announcements").toBool(), true);
    }

    void waitStopReturnsWhenTheBoardGetsThere()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        Tool tool;
        // The stop is already reached, so no change will come to wake the command: it has to look
        // at the current state as well as wait for news.
        QCOMPARE(tool.run({QStringLiteral("wait-stop"), QStringLiteral("1")}).status, 0); // already there
        // Someone else steps the board twice while it waits.
        QTimer::singleShot(20, [] {
            for (int i = 0; i < 2; ++i)
                QDBusConnection::sessionBus().asyncCall(
                    QDBusMessage::createMethodCall(kz::bus::kService, kz::bus::kPath, kz::bus::kInterface, QStringLiteral("Forward")));
        });
        // The timer above fires on this same thread, so the wait has to keep handling events for
        // the two steps to be sent at all. They take the board from stop 1 over 2 to 3, and the
        // wait must not end at 2.
        const CtlRun r = tool.run({QStringLiteral("wait-stop"), QStringLiteral("3")});
        QCOMPARE(r.status, 0);
        QCOMPARE(board.control.state().stop, 3);
    }

    // The timeout row expects 0.05 in the message, so a fraction of a second is both accepted and
    // shown as it was given.
    void waitStopEndsOnTimeoutInterruptAndExit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        QTest::newRow("timeout") << "timeout" << "0.05秒待ちましたが、停留所 3 になりませんでした";
        QTest::newRow("Ctrl-C") << "interrupt" << "中断しました";
        QTest::newRow("the board ends") << "exit" << "カザミが終了しました";
    }
    // Nobody steps the board here, so stop 3 is never reached and only the named cause can end the
    // wait. Ctrl-C and the board's end come from timers 20 ms later, once the command is waiting.
    void waitStopEndsOnTimeoutInterruptAndExit()
    {
        QFETCH(QString, how);
        QFETCH(QString, says);
        BoardThread board(routed);
        QVERIFY(board.begin());
        Tool tool;
        QStringList args{QStringLiteral("wait-stop"), QStringLiteral("3")};
        if (how == QLatin1String("timeout")) args << QStringLiteral("--timeout=0.05");
        if (how == QLatin1String("interrupt")) QTimer::singleShot(20, &tool.interrupt, &Interrupt::raise);
        if (how == QLatin1String("exit")) QTimer::singleShot(20, [&] { board.stop(); });
        const CtlRun r = tool.run(args);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }

    // Rows for the program as built, with no board running. The two route rows differ only in the
    // bad option: with it the status is 2, so the arguments are judged before the board is looked
    // for.
    void theBuiltToolAnswersOnItsOwn_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "使い方: kazami-ctl <コマンド>";
        QTest::newRow("drive help") << QStringList{"drive", "--help"} << 0 << "--speed N";
        QTest::newRow("follow help") << QStringList{"follow", "--help"} << 0 << "--vehicle 車両ID";
        QTest::newRow("record help") << QStringList{"record", "--help"} << 0 << "--for 時間";
        QTest::newRow("route on no board") << QStringList{"route", "1", "1"} << 1 << "カザミが起動していません";
        QTest::newRow("an option with no board") << QStringList{"route", "1", "1", "--bogus"} << 2 << "「--bogus」というオプションはありません";
        QTest::newRow("bad command") << QStringList{"forward"} << 2 << "「forward」というコマンドはありません";
    }
    void noSessionBusIsToldInJapanese()
    {
        QProcess p;
        // The child would otherwise inherit the address of the test's bus. libdbus falls back to
        // the runtime directory and then to an autolaunch that needs DISPLAY, so all three
        // variables have to go before no bus can be found.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.remove(QStringLiteral("DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KZ_CTL_TOOL), {QStringLiteral("status")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("セッションバスに接続できません（DBUS_SESSION_BUS_ADDRESS も XDG_RUNTIME_DIR もありません）")),
                 qPrintable(err));
        // Nothing of libdbus's English.
        for (const char *english : {"Unable", "autolaunch", "dbus-daemon", "DISPLAY"})
            QVERIFY2(!err.contains(QLatin1String(english)), qPrintable(err));
    }
    void theBuiltToolAnswersOnItsOwn()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        QProcess p;
        p.start(QStringLiteral(KZ_CTL_TOOL), args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), status);
        // Help goes to standard output and errors to standard error. Both are joined, so one check
        // serves all rows.
        const QString text = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(text.contains(says), qPrintable(text));
    }
};

class DriveTest : public QObject {
    Q_OBJECT
private slots:
    // Times are seconds from the start of the service day, and -1 stands for text that is no time.
    // Hours may pass 24, as GTFS allows for trips after midnight: 25:10:00 is 90000 + 600 = 90600.
    // One digit is accepted for the hour but not for the minutes.
    void gtfsTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("two-digit hours") << "08:05:00" << 8 * 3600 + 300;
        QTest::newRow("one-digit hours") << "8:05:09" << 8 * 3600 + 309;
        QTest::newRow("past midnight") << "25:10:00" << 25 * 3600 + 600;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("one-digit minutes") << "8:5:00" << -1;
        QTest::newRow("minute 60") << "08:60:00" << -1;
        QTest::newRow("no seconds") << "08:05" << -1;
        QTest::newRow("three-digit hours") << "100:00:00" << -1;
        QTest::newRow("letters") << "ab:cd:ef" << -1;
    }
    void gtfsTimes()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        const QByteArray b = text.toUtf8();
        // The view only points into the byte array, which is why that is kept in a variable of its
        // own and not made inside the call.
        QCOMPARE(gtfsSeconds(std::string_view(b.constData(), std::size_t(b.size()))), seconds);
    }

    // The number that import-gtfs gives a trip's pattern, read from its routes.csv.
    static int importedNumber(const QString &feed, const QString &trip, const QStringList &extra)
    {
        // Runs the real importer into a temporary directory. Returns -1 when the import fails and
        // 0 when no line holds the trip; the caller asks for more than 0, so both fail there.
        QTemporaryDir out;
        const auto run = kztest::runFareTool(QStringList{QStringLiteral("import-gtfs"), feed, out.path()} + extra);
        if (run.status != 0) return -1;
        const QStringList lines = QString::fromUtf8(kztest::fileBytes(out.filePath(QStringLiteral("routes.csv")))).split('\n');
        for (const QString &l : lines) {
            // The trip has to begin just after a comma or semicolon, as the T1 in ",T1" or ";T1"
            // does, so an ID that merely ends in the same letters is passed over. The line's first
            // column is then the route number.
            const int at = l.indexOf(trip);
            if (at > 0 && (l.at(at - 1) == QLatin1Char(',') || l.at(at - 1) == QLatin1Char(';'))) return l.section(',', 0, 0).toInt();
        }
        return 0;
    }

    // The expected numbers are not written down but taken from the importer, with and without a
    // date. The board holds imported data, so a drive that counted differently would set another
    // route.
    void routeNumbersAreTheImports_data()
    {
        QTest::addColumn<QString>("trip");
        QTest::addColumn<QString>("date");
        QTest::newRow("T1, every trip") << "T1" << "";
        QTest::newRow("T3, every trip") << "T3" << "";
        QTest::newRow("T4, every trip") << "T4" << "";
        QTest::newRow("T1 on a Monday") << "T1" << "20250407";
        QTest::newRow("T4 on a Monday") << "T4" << "20250407";
        QTest::newRow("T3 on a Saturday") << "T3" << "20250405";
    }
    void routeNumbersAreTheImports()
    {
        QFETCH(QString, trip);
        QFETCH(QString, date);
        const QString feed = QStringLiteral(KZ_GTFS_FEEDS "/basic");
        const QStringList extra = date.isEmpty() ? QStringList{} : QStringList{QStringLiteral("--date"), date};
        const int expected = importedNumber(feed, trip, extra);
        QVERIFY(expected > 0);
        Trip t;
        QString error;
        // Left empty, it stands for every trip, just as the importer does without its date option.
        std::optional<QDate> d;
        if (!date.isEmpty()) d = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
        QVERIFY2(readTrip(feed, trip, d, &t, &error), qPrintable(error));
        QCOMPARE(t.route, expected);
    }

    void theTripsStopsAndTimes()
    {
        Trip t;
        QString error;
        // T2's stop_sequence runs 10..40 and its rows are out of order.
        QVERIFY2(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T2"), std::nullopt, &t, &error), qPrintable(error));
        // A wrong count ends the test here, before the indexing below could run past the end.
        QCOMPARE(t.stops.size(), std::size_t(4));
        QCOMPARE(t.stops[1].name, QStringLiteral("中央,駅前"));
        QCOMPARE(t.stops[3].name, QStringLiteral("吉野")); // as the board holds it (𠮷 is not in code page 932)
        QCOMPARE(timeText(t.stops[0].time), QStringLiteral("09:00:00"));
        QCOMPARE(timeText(t.stops[3].time), QStringLiteral("09:15:00"));
        QCOMPARE(t.headsign, QStringLiteral("吉野行"));
    }

    // T1 is left with times only at its ends, 08:00:00 and 08:16:00. The 960 seconds are split
    // evenly over three legs of 320, which gives 08:05:20 and 08:10:40.
    void untimedStopsArePlacedBetween()
    {
        QTemporaryDir dir;
        // The edits go into a copy, since the other tests read the same feed.
        const QString feed = kztest::copyFeed(dir.path());
        QByteArray times = kztest::fileBytes(feed + QStringLiteral("/stop_times.txt"));
        times.replace("T1,08:05:00,08:05:00,S2,2", "T1,,,S2,2");
        times.replace("T1,08:10:00,08:10:00,S3,3", "T1,,,S3,3");
        // Only the arrival is kept at the last stop. That is enough: the stop takes 08:16:00 from
        // it and counts as timed, unlike the two placed between.
        times.replace("T1,08:15:00,08:15:00", "T1,08:16:00,");
        QVERIFY(kztest::putFile(feed + QStringLiteral("/stop_times.txt"), times));
        Trip t;
        QString error;
        QVERIFY2(readTrip(feed, QStringLiteral("T1"), std::nullopt, &t, &error), qPrintable(error));
        QCOMPARE(timeText(t.stops[1].time), QStringLiteral("08:05:20"));
        QCOMPARE(timeText(t.stops[2].time), QStringLiteral("08:10:40"));
        QCOMPARE(timeText(t.stops[3].time), QStringLiteral("08:16:00"));
        QVERIFY(!t.stops[1].timed && t.stops[3].timed);
    }

    // Each row names a trip, perhaps a date, and one replacement in stop_times.txt that spoils the
    // feed; an empty "from" leaves the feed as it is. T3 fails on 20250407 because it does not run
    // that day, though the trip exists.
    void tripsThatCannotBeDrivenAreTold_data()
    {
        QTest::addColumn<QString>("trip");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown trip") << "T9" << "" << QByteArray() << QByteArray() << "便「T9」はフィード";
        QTest::newRow("not on the date") << "T3" << "20250407" << QByteArray() << QByteArray() << "便「T3」は 20250407 に運行しません";
        QTest::newRow("no first time") << "T1" << "" << QByteArray("T1,08:00:00,08:00:00") << QByteArray("T1,,") << "始発か終着に時刻がありません";
        QTest::newRow("a time that is none") << "T1" << "" << QByteArray("T1,08:05:00") << QByteArray("T1,8.05") << "時刻「8.05」が読めません";
        QTest::newRow("a broken feed") << "T1" << "" << QByteArray("T1,08:05:00,08:05:00,S2") << QByteArray("T1,08:05:00,08:05:00,S9")
                                       << "停留所ID「S9」がありません";
    }
    void tripsThatCannotBeDrivenAreTold()
    {
        QFETCH(QString, trip);
        QFETCH(QString, date);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, says);
        QTemporaryDir dir;
        const QString feed = kztest::copyFeed(dir.path());
        if (!from.isEmpty()) {
            QByteArray times = kztest::fileBytes(feed + QStringLiteral("/stop_times.txt"));
            // A replacement that finds nothing changes nothing, so a row whose text no longer
            // matches the feed is caught here and not by a puzzling result later.
            QVERIFY(times.contains(from));
            QVERIFY(kztest::putFile(feed + QStringLiteral("/stop_times.txt"), times.replace(from, to)));
        }
        // No board is running, yet the message has to be about the trip and not about the missing
        // board: the trip is read before the board is asked for anything.
        Tool tool;
        QStringList args{QStringLiteral("drive"), feed, trip};
        if (!date.isEmpty()) args << QStringLiteral("--date") << date;
        const CtlRun r = tool.run(args);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
    }

    void theBoardFollowsTheTimetableSpedUp_data()
    {
        QTest::addColumn<bool>("announcements");
        QTest::addColumn<bool>("tapeSteps");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("by the announcements") << true << true << QStringList{"TapeNext", "TapeNext", "TapeNext"};
        QTest::newRow("without announcements") << false << true << QStringList{"Forward", "Forward", "Forward"};
        // The tape moves but the stop does not, as FakeBoard ignores TapeNext when tapeSteps is
        // false. The drive has to notice this and add a Forward, at every stop anew.
        QTest::newRow("lines that do not step") << true << false
                                                << QStringList{"TapeNext", "Forward", "TapeNext", "Forward", "TapeNext", "Forward"};
    }
    // SetTime ends each wait 7 ms late, yet the waits must come to 5000, 10000 and 15000 and not
    // 10007 for the second. Each target is thus reckoned from the start of the drive, and small
    // delays do not add up.
    void theBoardFollowsTheTimetableSpedUp()
    {
        QFETCH(bool, announcements);
        QFETCH(bool, tapeSteps);
        QFETCH(QStringList, steps);
        Trip t;
        QString error;
        QVERIFY(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"), std::nullopt, &t, &error));
        FakeBoard board;
        for (const TripStop &s : t.stops) board.names << s.name;
        board.s.announcements = announcements;
        board.tapeSteps = tapeSteps;
        Interrupt interrupt;
        SetTime time;
        time.interrupt = &interrupt;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(drive(t, 60, board, time, interrupt, out, err), 0);
        QCOMPARE(board.calls, QStringList{QStringLiteral("SetRoute %1").arg(t.route)} + steps);
        // Five minutes between the stops, sixty times faster: five seconds.
        QCOMPARE(time.waits, (QList<qint64>{5000, 10000, 15000}));
        const QStringList lines = QString::fromUtf8(out.data()).split('\n', Qt::SkipEmptyParts);
        // One heading, one line for each of the four stops, and the arrival at the end. Index 2 is
        // therefore stop 2.
        QCOMPARE(lines.size(), 6);
        QVERIFY2(lines.at(0).contains(QStringLiteral("停留所 4、60倍速")), qPrintable(lines.at(0)));
        // The 7 ms of delay count sixty times over in timetable time, 0.42 seconds, which is too
        // little to change the shown second.
        QVERIFY2(lines.at(2).startsWith(QStringLiteral("2/4  予定 08:05:00   実際 08:05:00（")), qPrintable(lines.at(2)));
        QVERIFY(lines.at(2).endsWith(QStringLiteral("中央,駅前")));
        QCOMPARE(lines.at(5), QStringLiteral("終点「吉野」に着きました。"));
        QCOMPARE(QString::fromUtf8(err.data()), QString());
    }

    void ctrlCStopsBetweenTwoStops()
    {
        Trip t;
        QString error;
        QVERIFY(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"), std::nullopt, &t, &error));
        FakeBoard board;
        for (const TripStop &s : t.stops) board.names << s.name;
        Interrupt interrupt;
        SetTime time;
        time.interrupt = &interrupt;
        // The second wait raises the interrupt and returns false. The first has ended normally by
        // then, so the board stands at stop 2 after a single step, which is what both the calls
        // and the message have to show.
        time.interruptAtWait = 2;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(drive(t, 10, board, time, interrupt, out, err), 1);
        QCOMPARE(board.calls, (QStringList{QStringLiteral("SetRoute %1").arg(t.route), QStringLiteral("Forward")}));
        QCOMPARE(QString::fromUtf8(err.data()), QStringLiteral("kazami-ctl: 中断しました（停留所 2/4 まで）。\n"));
    }

    // Seven stops against the trip's four, or the right count (-1 takes the number of names) with
    // another first stop. Either must be noticed right after the route is set.
    void aBoardWithAnotherRouteIsNotDriven_data()
    {
        QTest::addColumn<int>("holds");
        QTest::addColumn<QString>("firstName");
        QTest::newRow("other stop count") << 7 << "";
        QTest::newRow("other first stop") << -1 << "西町";
    }
    void aBoardWithAnotherRouteIsNotDriven()
    {
        QFETCH(int, holds);
        QFETCH(QString, firstName);
        Trip t;
        QString error;
        QVERIFY(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"), std::nullopt, &t, &error));
        FakeBoard board;
        for (const TripStop &s : t.stops) board.names << s.name;
        if (!firstName.isEmpty()) board.names[0] = firstName;
        board.holdsStops = holds;
        Interrupt interrupt;
        SetTime time;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(drive(t, 10, board, time, interrupt, out, err), 1);
        QCOMPARE(board.calls.size(), 1); // the route set, nothing stepped
        QVERIFY(QString::fromUtf8(err.data()).contains(QStringLiteral("この便のものではありません")));
    }

    // A board route of the trip's length and first stop whose names differ further on: the drive
    // stops at the first stop whose name is not the trip's.
    void aRouteWithOtherNamesIsStoppedAtTheFirstDifference_data()
    {
        QTest::addColumn<int>("differs");
        QTest::newRow("at stop 2") << 2;
        QTest::newRow("at stop 3") << 3;
        QTest::newRow("at the last stop") << 4;
    }
    // Setting the route shows stop 1 and each step adds one, so the calls made equal the number of
    // the stop that differs: for stop 3, SetRoute and two steps. The rows start at 2 because a
    // different first stop is covered by the test above.
    void aRouteWithOtherNamesIsStoppedAtTheFirstDifference()
    {
        QFETCH(int, differs);
        Trip t;
        QString error;
        QVERIFY(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"), std::nullopt, &t, &error));
        FakeBoard board;
        for (const TripStop &s : t.stops) board.names << s.name;
        // Stops count from 1 and the list from 0.
        board.names[differs - 1] = QStringLiteral("別の町");
        Interrupt interrupt;
        SetTime time;
        time.interrupt = &interrupt;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QCOMPARE(drive(t, 60, board, time, interrupt, out, err), 1);
        QCOMPARE(board.calls.size(), differs); // the route, then the steps up to the one that differs
        QCOMPARE(board.s.stop, differs);
        const QString said = QString::fromUtf8(err.data());
        QVERIFY2(said.contains(QStringLiteral("カザミの停留所 %1 は「別の町」で、この便の停留所 %1 は「%2」です")
                                   .arg(differs).arg(t.stops[std::size_t(differs - 1)].name)), qPrintable(said));
        // Matters most in the row for the last stop, where the board did get to the end of its
        // route but the arrival must not be announced.
        QVERIFY(!QString::fromUtf8(out.data()).contains(QStringLiteral("終点")));
    }

    // Ctrl-C while a call is waiting for the board's reply (the lamp test of the route setting),
    // and the end of カザミ while the drive waits for the next stop's time: both end it at once.
    void ctrlCDuringACallAndTheBoardsEndAreSeenAtOnce_data()
    {
        // The count in the message is of stops the drive has taken. In the lamp test the route's
        // reply has not come, so it is 0 of 4; in the wait the first stop is taken, so 1 of 4.
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("says");
        QTest::newRow("Ctrl-C in the lamp test") << "interrupt" << "kazami-ctl: 中断しました（停留所 0/4 まで）。\n";
        QTest::newRow("カザミ ends in a wait") << "exit" << "kazami-ctl: カザミが終了しました（停留所 1/4 まで）。\n";
    }
    void ctrlCDuringACallAndTheBoardsEndAreSeenAtOnce()
    {
        QFETCH(QString, how);
        QFETCH(QString, says);
        Trip t;
        QString error;
        QVERIFY(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"), std::nullopt, &t, &error));
        BoardThread board([&](FakeControl &c) {
            c.shown.stops = int(t.stops.size());
            for (const TripStop &s : t.stops) c.names << s.name;
        });
        QVERIFY(board.begin());
        Interrupt interrupt;
        BusBoard bus(QDBusConnection::sessionBus(), interrupt);
        SystemDriveTime time(interrupt); // the real clock: the next stop is five minutes away
        if (how == QLatin1String("interrupt")) board.control.release = false;
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        QTimer watch;
        // Looks every millisecond for the moment to act, in place of a fixed delay that might fall
        // too early. It runs on the drive's own thread, so it is called only while the drive
        // handles events.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (how == QLatin1String("interrupt") && board.control.inLampTest) {
                // Stopped before acting, so the interrupt is raised only once.
                watch.stop();
                interrupt.raise();
            } else if (how == QLatin1String("exit") && board.control.state().stop == 1 && !board.control.state().route.isEmpty() &&
                       out.data().contains("1/4  ")) {
                // The board shows stop 1 before its reply reaches the drive; only the drive's line
                // for stop 1 says it has taken the stop and waits for the next.
                watch.stop();
                board.stop();
            }
        });
        watch.start(1);
        QElapsedTimer took;
        took.start();
        QCOMPARE(drive(t, 1, bus, time, interrupt, out, err), 1);
        // At normal speed the next stop is 300 seconds away, so a drive that slept through the
        // event would go well past this limit.
        QVERIFY2(took.elapsed() < 60000, "the drive waited for its next stop");
        QCOMPARE(QString::fromUtf8(err.data()), says);
        if (how == QLatin1String("interrupt")) {
            QVERIFY(board.control.inLampTest); // its reply was not waited for
            board.control.release = true;
        }
    }

    // The whole path at once: arguments, feed, drive, bus and console. The clock is Tool's set
    // one, so only the calls take real time. With announcements on, each step is one TapeNext, and
    // no Forward may follow because the tape moves the stop here.
    void aTripDrivenOverTheBusReachesItsLastStop()
    {
        Trip t;
        QString error;
        QVERIFY(readTrip(QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"), std::nullopt, &t, &error));
        BoardThread board([&](FakeControl &c) {
            c.shown.stops = int(t.stops.size());
            c.shown.announcements = true;
            for (const TripStop &s : t.stops) c.names << s.name;
        });
        QVERIFY(board.begin());
        Tool tool;
        const CtlRun r = tool.run({QStringLiteral("drive"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), QStringLiteral("T1"),
                                   QStringLiteral("--speed"), QStringLiteral("1000")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(board.control.state().stop, 4);
        QCOMPARE(board.control.presses(), (QStringList{QStringLiteral("SetRoute %1 1").arg(t.route), QStringLiteral("TapeNext"),
                                                       QStringLiteral("TapeNext"), QStringLiteral("TapeNext")}));
        QVERIFY(r.out.contains(QStringLiteral("終点「吉野」に着きました。")));
    }
};

int main(int argc, char **argv)
{
    // Has to come before the application and before the first use of sessionBus(), because Qt
    // keeps the connection it opens first for the rest of the process.
    kztest::ensurePrivateBus(argc, argv);
    return kztest::runEach<QCoreApplication, CtlCommandTest, DriveTest>(argc, argv);
}

#include "tst_ctl.moc"
