// The service wired to the real console and fare operation (on the off-screen panel), driven by
// kazami-ctl from another thread over a private bus: what the console's buttons do, and what they
// refuse while disabled or while the lamp test holds the console.
#include "fakeports.h"
#include "fakes.h"
#include "hy3.h"
#include "privatebus.h"
#include "testmain.h"

#include "app/boardremote.h"
#include "app/orderlyend.h"
#include "dbus/boardbus.h"
#include "dbus/boardservice.h"
#include "boardclient.h"
#include "console/backlight.h"
#include "console/fareoperation.h"
#include "console/frmctl.h"
#include "ctltool.h"
#include "drive.h"
#include "interrupt.h"
#include "panel/form1.h"
#include "settings/optionvalues.h"
#include "settings/settingsfile.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

using namespace kztest;

namespace {

// The console with its operation, as app/ wires them, with recording edges.
struct Console {
    // One object plays both roles and goes to OrderlyEnd twice, at construction and in attach().
    // Both overrides do nothing, so neither an exit nor a save through it has an effect on the
    // test process.
    struct Exit : kz::ProgramExit, kz::SettingsStore {
        void exit() override {}
        void SaveIni() override {}
    };
    // Declaration order matters: members are built from top to bottom and the later ones take
    // references to the earlier ones, such as remote to op, window and panel. Destruction runs the
    // other way, so the users go before what they use.
    QTemporaryDir dir;
    EventLog log;
    RecordingBoxes shownBoxes;
    // op, backlight, window and remote share this wrapper, not shownBoxes itself. Tests read
    // shownBoxes to see what reached the operator.
    kz::ReportingBoxes boxes{shownBoxes};
    FakeDialogs dialogs;
    RecordingDesktop desktop;
    InstantWaits instant;
    // op and remote share this wrapper, while the tests set their hooks (onWait, onRepaint) on the
    // inner instant object.
    kz::WatchedWaits waits{instant};
    SetClock clock;
    RecordingTickets tickets;
    kz::FareData fares;
    kz::OptionValues options;
    kz::Form1 panel{boxes, dialogs, desktop, clock};
    RecordingSound sound{log};
    RecordingTape tape{log};
    kz::FareOperation op{fares, options, panel, sound, tape, boxes, waits, clock, tickets};
    Exit exit;
    kz::OrderlyEnd end{panel, sound, tape, exit};
    kz::Backlight backlight{options, panel, boxes};
    kz::frmCtl window{op, backlight, panel, tape, boxes, dialogs, end, clock, nullptr};
    kz::BoardRemote remote{op, window, panel, backlight, waits, boxes};
    // Runs inside the lamp test's wait, where the bus is still answered, as in the real wait.
    std::function<void()> duringLampTest;

    Console()
    {
        // window takes end in its constructor and end needs window in turn, so the second half of
        // the link can be made only once both exist.
        end.attach(window, exit);
        options.setText2(0, dir.path());
        options.setText2(1, dir.path());
        panel.ResetFareCells();
        // duringLampTest is looked up at each wait, not copied, so a test can set it after
        // construction and reset it to nullptr later. The check is needed because calling an empty
        // std::function throws.
        instant.onWait = [this](int) {
            if (duringLampTest) duringLampTest();
        };
        // Route 1: three stops, fares from ticket 1 of 170 and 210, the rest 0.
        writeFile(dir.filePath(QStringLiteral("1.hy3")),
                  hy3({{QStringLiteral("駅前"), 1, [](int k) { return k == 1 ? 170 : 0; }},
                       {QStringLiteral("本町2丁目"), 2, [](int k) { return k == 1 ? 210 : k == 2 ? 170 : 0; }},
                       {QStringLiteral("市役所"), 3, [](int k) { return k <= 2 ? 250 : 0; }}}));
    }
};

// status stays -1 until kazami-ctl has returned, so a run that never got that far cannot pass for
// a 0 or a 1.
struct CtlRun {
    int status = -1;
    QString out;
    QString err;
};

// kazami-ctl in a thread of its own, on a connection of its own, while the console's thread runs.
class CtlThread : public QThread {
public:
    explicit CtlThread(QStringList args) : m_args(std::move(args)) {}
    // Written in the thread and read by the tests only after wait(), so it needs no lock.
    CtlRun result;

protected:
    void run() override
    {
        // Runs can overlap, as when the lamp test's hook calls ctl() inside another ctl().
        // connectToBus() hands back the existing connection for a name already in use, so each run
        // takes a new one: ctl-1, ctl-2 and so on. The counter is atomic because several threads
        // may raise it.
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("ctl-%1").arg(++serial);
        {
            // The inner block destroys board, with its hold on the connection, before
            // disconnectFromBus() below; Qt keeps a connection open while objects still refer to
            // it. interrupt comes first because time and board refer to it.
            kz::ctl::Interrupt interrupt;
            kz::ctl::SystemDriveTime time(interrupt);
            kz::ctl::BusBoard board(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name), interrupt);
            QBuffer out, err;
            out.open(QIODevice::WriteOnly);
            err.open(QIODevice::WriteOnly);
            const kz::ctl::Ports ports{[&]() -> kz::ctl::Board & { return board; }, time, interrupt};
            result.status = kz::ctl::run(m_args, ports, out, err);
            result.out = QString::fromUtf8(out.data());
            result.err = QString::fromUtf8(err.data());
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    QStringList m_args;
};

// Runs kazami-ctl to its end, the console's event loop turning meanwhile.
CtlRun ctl(const QStringList &args)
{
    CtlThread t(args);
    t.start();
    // The service answers in the calling thread, so its event loop has to turn while the client
    // waits for replies; a bare wait() would stop the console from answering. The loop may be
    // nested: a hook that runs inside one ctl() can call ctl() again.
    QTest::qWaitFor([&] { return t.isFinished(); }, 20000);
    t.wait();
    return t.result;
}

// Output that is not JSON gives an empty object, whose values read as 0, false or an empty string.
QJsonObject status()
{
    return QJsonDocument::fromJson(ctl({QStringLiteral("status")}).out.toUtf8()).object();
}

} // namespace

// The properties as PropertiesChanged told them, on a connection of its own.
class Listener : public QObject {
    Q_OBJECT
public:
    QVariantMap now; // each property's last told value
    QStringList told; // "Stop=2", in order
    explicit Listener() : m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("listener")))
    {
        // The subscription is to the standard Properties interface, not to the board's own. The
        // string-based SLOT() is looked up at run time and its argument types must match the
        // signal's: the interface name, the changed values and the invalidated names.
        m_connection.connect(kz::bus::kService, kz::bus::kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), this, SLOT(onChanged(QString, QVariantMap, QStringList)));
    }
    // Gives up the fixed connection name, so that the next test's Listener opens a new connection
    // under it.
    ~Listener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }
public slots:
    void onChanged(const QString &, const QVariantMap &changed, const QStringList &)
    {
        // One signal can carry several properties. QVariantMap walks its keys in sorted order, so
        // told keeps the order between signals, but within one signal the order is alphabetical.
        for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
            now.insert(it.key(), it.value());
            // Fares is a list and does not fit the "name=value" form; tests read it from now.
            if (it.key() != QLatin1String("Fares")) told << QStringLiteral("%1=%2").arg(it.key(), it.value().toString());
        }
    }

private:
    QDBusConnection m_connection;
};

// Each test builds its own Console, offers it on the bus and then acts mainly through ctl(). The
// service name has one owner at a time, so an offer() succeeds only if the Console of the test
// before has given the name up.
class RemoteTest : public QObject {
    Q_OBJECT
private slots:
    void theConsolesButtonsFromOutside()
    {
        Console c;
        QVERIFY(c.remote.offer());
        CtlRun r = ctl({QStringLiteral("route"), QStringLiteral("1"), QStringLiteral("1")});
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QCOMPARE(ctl({QStringLiteral("wait-stop"), QStringLiteral("1")}).status, 0);
        QJsonObject s = status();
        QCOMPARE(s.value("StopName").toString(), QStringLiteral("駅前"));
        QCOMPARE(s.value("Fares").toArray().at(0).toString(), QStringLiteral("170"));
        QCOMPARE(s.value("Fares").toArray().at(1).toString(), QString()); // 0 is blank by the cells' rule
        QCOMPARE(s.value("StopCount").toInt(), 3);
        // The route was typed on the keypad, its key sounds and the route-set sound included.
        QCOMPARE(c.op.routeDisplay(), QStringLiteral("1"));
        QVERIFY(c.log.entries.contains(QStringLiteral("tapeload %1/|1").arg(c.dir.path())));

        QCOMPARE(ctl({QStringLiteral("next")}).status, 0);
        QCOMPARE(c.op.stopRecord(), 2);
        QCOMPARE(status().value("StopName").toString(), QStringLiteral("本町2丁目"));
        QCOMPARE(ctl({QStringLiteral("night"), QStringLiteral("on")}).status, 0);
        QVERIFY(c.window.Check2()->isChecked());
        // As on the console, the night fare shows from the next display on.
        QCOMPARE(status().value("Fares").toArray().at(0).toString(), QStringLiteral("210"));

        QCOMPARE(ctl({QStringLiteral("clear"), QStringLiteral("on")}).status, 0);
        QVERIFY(c.window.Check1()->isChecked());
        r = ctl({QStringLiteral("next")});
        QCOMPARE(r.status, 1);
        // The whole of standard error is compared, prefix and line end included, so a second
        // message would fail here too.
        QCOMPARE(r.err, QStringLiteral("kazami-ctl: 表示消去中のため「データ送り」は押せません。\n"));
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("1")}).status, 1);
        QCOMPARE(ctl({QStringLiteral("night"), QStringLiteral("off")}).status, 1);
        QCOMPARE(c.op.stopRecord(), 2);
        QCOMPARE(status().value("Fares").toArray().at(0).toString(), QString());
        QCOMPARE(ctl({QStringLiteral("clear"), QStringLiteral("off")}).status, 0);
        // Night is still on, because switching it off was refused while the display was cleared.
        // Ticket 1 at stop 2 therefore comes back doubled: 210 x 2 = 420.
        QCOMPARE(status().value("Fares").toArray().at(0).toString(), QStringLiteral("420"));

        QCOMPARE(ctl({QStringLiteral("backlight"), QStringLiteral("on1")}).status, 0);
        // The one call is checked at three levels: the console's radio button, the backlight's
        // state and the property told on the bus.
        QVERIFY(c.window.Option4(1)->isChecked());
        QCOMPARE(c.backlight.backlightState(), 1);
        QCOMPARE(status().value("BacklightState").toInt(), 1);
    }

    void buttonsBeforeARouteAndWithoutAnnouncementsAreRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("says");
        QTest::newRow("next") << QStringList{"next"} << "系統を設定する前は「データ送り」は押せません。";
        QTest::newRow("clear") << QStringList{"clear", "on"} << "系統を設定する前は「表示消去」は押せません。";
        // No route is set here either, yet the reason given is the announcements, so that check
        // decides before the one for a route.
        QTest::newRow("tape") << QStringList{"tape", "next"} << "放送が使えないため「送り」は押せません";
    }
    void buttonsBeforeARouteAndWithoutAnnouncementsAreRefused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, says);
        Console c;
        QVERIFY(c.remote.offer());
        const CtlRun r = ctl(args);
        QCOMPARE(r.status, 1);
        // contains() and not equality, because the program puts its own prefix before the message.
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        // The refusal must come before any effect: nothing went to the tape and no fare records
        // were loaded.
        QVERIFY(!c.log.entries.contains(QStringLiteral("tapenext")));
        QCOMPARE(c.op.recordsHeld(), 0);
    }

    void theLampTestHoldsEveryButtonAndShowsBusy()
    {
        Console c;
        QVERIFY(c.remote.offer());
        CtlRun during;
        QJsonObject busy;
        c.duringLampTest = [&] {
            // This runs while the outer route call is still unanswered. Both ctl() calls turn the
            // console thread's event loop from inside the wait, and that is how the service can
            // reply to them.
            during = ctl({QStringLiteral("backlight"), QStringLiteral("on2")});
            busy = status();
        };
        const CtlRun route = ctl({QStringLiteral("route"), QStringLiteral("1")});
        QCOMPARE(route.status, 0);
        // Inside the lamp test's wait the bus was answered and the button refused.
        QCOMPARE(during.status, 1);
        QVERIFY2(during.err.contains(QStringLiteral("ランプテスト中")), qPrintable(during.err));
        QCOMPARE(busy.value("Busy").toBool(), true);
        // Ticket 6 costs 0 at each stop of route 1 and would be blank, so 8888 in the sixth cell
        // can only come from the lamp test.
        QCOMPARE(busy.value("Fares").toArray().at(5).toString(), QStringLiteral("8888"));
        QCOMPARE(c.backlight.backlightState(), 0);
        // Once the route call has returned the hold is gone and the route stands at its first
        // stop, undisturbed by the two calls made in the middle.
        QCOMPARE(status().value("Busy").toBool(), false);
        QCOMPARE(status().value("Stop").toInt(), 1);
    }

    void propertiesSayWhatTheBoardShows()
    {
        Console c;
        QVERIFY(c.remote.offer());
        QJsonObject during;
        c.duringLampTest = [&] { during = status(); };
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("1")}).status, 0);
        // The lamp test shows no stop: its name line reads 系統選別中.
        QCOMPARE(during.value("Stop").toInt(), 0);
        QCOMPARE(during.value("StopName").toString(), QStringLiteral("系統選別中"));
        // Route already names the new route while Stop is still 0, so Route alone does not tell a
        // reader that a stop is on display.
        QCOMPARE(during.value("Route").toString(), QStringLiteral("1"));
        // Without this a later wait would start another status run.
        c.duringLampTest = nullptr;
        QCOMPARE(ctl({QStringLiteral("next")}).status, 0);
        // A route without data leaves the board on its route and stop.
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("99999"), QStringLiteral("3")}).status, 1);
        QJsonObject s = status();
        QCOMPARE(s.value("Route").toString(), QStringLiteral("1"));
        // Section 1 belongs to the first route command, which named no section. The 3 of the
        // refused command must not show up here.
        QCOMPARE(s.value("Section").toInt(), 1);
        QCOMPARE(s.value("Stop").toInt(), 2);
        QCOMPARE(s.value("StopName").toString(), QStringLiteral("本町2丁目"));
        // Display clear hides the name as it hides the fares.
        QCOMPARE(ctl({QStringLiteral("clear"), QStringLiteral("on")}).status, 0);
        s = status();
        QCOMPARE(s.value("StopName").toString(), QString());
        QCOMPARE(s.value("Fares").toArray().at(0).toString(), QString());
        QCOMPARE(ctl({QStringLiteral("clear"), QStringLiteral("off")}).status, 0);
        QCOMPARE(status().value("StopName").toString(), QStringLiteral("本町2丁目"));
    }

    // The delay set over the bus reaches the boards that show it, and is read back in status.
    void aDelaySetFromOutsideReachesTheBoards()
    {
        Console c;
        QList<int> shown;
        // Set before offer(), so that no call can arrive while the callback is missing.
        c.remote.setDelayShown([&](int seconds) { shown << seconds; });
        QVERIFY(c.remote.offer());
        Listener listener;
        QDBusMessage m = QDBusMessage::createMethodCall(kz::bus::kService, kz::bus::kPath, kz::bus::kInterface, QStringLiteral("SetDelay"));
        m.setArguments({185});
        // The call is sent from the thread that has to answer it. It must be asynchronous, with
        // qWaitFor() turning the loop, since a blocking call would keep the service from running
        // until it timed out.
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(m, 10000);
        QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, 10000));
        QVERIFY(!pending.isError());
        QCOMPARE(shown, QList<int>{185});
        QCOMPARE(status().value("Delay").toInt(), 185);
        // The signal reaches the listener through the event loop, on another connection, so it may
        // come later than the reply and needs a wait of its own.
        QVERIFY(QTest::qWaitFor([&] { return listener.now.value(QStringLiteral("Delay")).toInt() == 185; }, 10000));
    }

    void aStepRefusedForAnOverflowLeavesTheStop()
    {
        Console c;
        // Route 2: the second stop's fare doubles past what a cell holds.
        writeFile(c.dir.filePath(QStringLiteral("2.hy3")),
                  hy3({{QStringLiteral("駅前"), 1, [](int k) { return k == 1 ? 170 : 0; }},
                       {QStringLiteral("本町2丁目"), 2, [](int k) { return k == 1 ? 20000 : 0; }}}));
        QVERIFY(c.remote.offer());
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("2")}).status, 0);
        // Night goes on after stop 1 is shown, so the first doubling happens on the next step:
        // 20000 x 2 = 40000, past the 32767 a 16-bit fare can hold.
        QCOMPARE(ctl({QStringLiteral("night"), QStringLiteral("on")}).status, 0);
        const CtlRun r = ctl({QStringLiteral("next")});
        QCOMPARE(r.status, 1);
        QVERIFY(!c.shownBoxes.shown.isEmpty());
        const QJsonObject s = status();
        // Number and name are both checked, so that a step given up halfway cannot leave one at
        // stop 2 and the other at stop 1.
        QCOMPARE(s.value("Stop").toInt(), 1);
        QCOMPARE(s.value("StopName").toString(), QStringLiteral("駅前"));
    }

    void everyChangeIsToldFromTheBusAndFromTheConsole()
    {
        Console c;
        QVERIFY(c.remote.offer());
        // Made before the route is set, because the name and the busy state of the lamp test are
        // passing values that a later listener would miss.
        Listener listener;
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("1")}).status, 0);
        QVERIFY(QTest::qWaitFor([&] { return listener.now.value("Stop").toInt() == 1; }, 10000));
        QVERIFY2(listener.told.contains(QStringLiteral("StopName=系統選別中")), qPrintable(listener.told.join(' ')));
        QCOMPARE(listener.told.count(QStringLiteral("Busy=true")), 1);
        QCOMPARE(listener.now.value("Busy").toBool(), false);
        QCOMPARE(listener.now.value("Fares").toStringList().value(0), QStringLiteral("170"));
        // The operator's own button.
        listener.told.clear();
        c.window.Command2(1)->click();
        QVERIFY(QTest::qWaitFor([&] { return listener.now.value("Stop").toInt() == 2; }, 10000));
        QCOMPARE(listener.now.value("StopName").toString(), QStringLiteral("本町2丁目"));
        c.window.Option4(2)->click();
        QVERIFY(QTest::qWaitFor([&] { return listener.now.value("BacklightState").toInt() == 2; }, 10000));
        // Once each.
        QCOMPARE(listener.told.count(QStringLiteral("Stop=2")), 1);
        QCOMPARE(listener.told.count(QStringLiteral("StopName=本町2丁目")), 1);
        c.window.Check1()->click();
        QVERIFY(QTest::qWaitFor([&] { return listener.now.value("DisplayClear").toBool(); }, 10000));
        // Read without a wait of its own, so the empty name has to arrive no later than
        // DisplayClear.
        QCOMPARE(listener.now.value("StopName").toString(), QString());
    }

    void aCallDuringADisplayWaitsForItsEnd()
    {
        Console c;
        QVERIFY(c.remote.offer());
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("1")}).status, 0);
        // The display's repaint lets a call in, as the real repaint pass does.
        std::unique_ptr<CtlThread> second;
        c.instant.onRepaint = [&] {
            // The hook can run at several repaints, also from within its own wait below, but only
            // one second call is wanted.
            if (second) return;
            second = std::make_unique<CtlThread>(QStringList{QStringLiteral("backlight"), QStringLiteral("on1")});
            second->start();
            // Holding the repaint until the call is queued proves that it arrived during the
            // display. A failing QVERIFY here leaves only the lambda, so the test goes on after
            // it.
            QVERIFY(QTest::qWaitFor([&] { return c.remote.service()->queuedCalls() > 0; }, 10000));
        };
        QCOMPARE(ctl({QStringLiteral("next")}).status, 0);
        QVERIFY(second);
        QVERIFY(QTest::qWaitFor([&] { return second->isFinished(); }, 20000));
        second->wait();
        QVERIFY2(second->result.status == 0, qPrintable(second->result.err));
        // Both calls took effect: the queued one was carried out after the display, and the step
        // it had interrupted still ended at stop 2.
        QCOMPARE(c.backlight.backlightState(), 1);
        QCOMPARE(c.op.stopRecord(), 2);
    }

    void theEndsOfTheRouteAreSaid()
    {
        Console c;
        QVERIFY(c.remote.offer());
        QCOMPARE(ctl({QStringLiteral("route"), QStringLiteral("1")}).status, 0);
        CtlRun r = ctl({QStringLiteral("back")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("最初の停留所")), qPrintable(r.err));
        // Two steps lead from stop 1 to stop 3, the last of the route, so the third is the one
        // refused.
        QCOMPARE(ctl({QStringLiteral("next")}).status, 0);
        QCOMPARE(ctl({QStringLiteral("next")}).status, 0);
        r = ctl({QStringLiteral("next")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("最後の停留所")), qPrintable(r.err));
        QCOMPARE(c.op.stopRecord(), 3);
    }

    void aRouteThatFailsTellsTheCallerAndTheOperator()
    {
        Console c;
        QVERIFY(c.remote.offer());
        const CtlRun r = ctl({QStringLiteral("route"), QStringLiteral("42")});
        QCOMPARE(r.status, 1);
        // No 42.hy3 was written to the folder. The one message has to reach both sides: the caller
        // on standard error and the operator in a box.
        QCOMPARE(r.err, QStringLiteral("kazami-ctl: 指定した系統のデータがありません...\n"));
        QCOMPARE(c.shownBoxes.shown.size(), 1); // the console's box still shows
        QCOMPARE(c.shownBoxes.lastText(), QStringLiteral("指定した系統のデータがありません..."));
    }

    void aSecondBoardStartsWithoutTheService()
    {
        Console first;
        QVERIFY(first.remote.offer());
        Console second;
        QVERIFY(!second.remote.offer());
        QVERIFY(!second.remote.offered());
        // The program says so on standard error and runs on.
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        // With this variable gone and HOME moved, the program's configuration falls inside the
        // temporary folder and not in the user's own.
        env.remove(QStringLiteral("XDG_CONFIG_HOME"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(QStringLiteral(KZ_EXE), {QStringLiteral("--settings"), home.filePath(QStringLiteral("k.in4"))});
        QVERIFY(p.waitForStarted(5000));
        QByteArray err;
        QTest::qWaitFor([&] {
            // Each read empties the pipe and the message may come in pieces, so the text is
            // gathered across calls.
            err += p.readAllStandardError();
            return err.contains("D-Bus");
        }, 15000);
        // Taken before kill(), since it has to show that the program ran on after its message. It
        // is checked only afterwards, so that a failure leaves no process behind.
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished(5000);
        QVERIFY(running);
        QVERIFY2(QString::fromUtf8(err).contains(
                     QStringLiteral("kazami: jp.kazami.Board1 は別のカザミが使っています。D-Bus からの操作はできません。")),
                 err.constData());
        // The first board still owns the service and answers after both attempts to take the name.
        QCOMPARE(ctl({QStringLiteral("backlight"), QStringLiteral("on1")}).status, 0);
        QCOMPARE(first.backlight.backlightState(), 1);
    }
};

int main(int argc, char **argv)
{
    // Has to come before the tests, so that their session bus connections reach the private bus
    // and not the user's.
    kztest::ensurePrivateBus(argc, argv);
    return kztest::runAll<RemoteTest>(argc, argv);
}

#include "tst_remote.moc"
