// kazami-ctl follow and record: a recorded sequence made from the small feed of feeds/line, served by
// a server of the test's own on 127.0.0.1, a file and a recorded folder; the board over the bus or
// a stand-in; the clock set, so that intervals and back-offs take no time.
#include "boardfixture.h"
#include "ctlfixture.h"
#include "feedserver.h"
#include "privatebus.h"
#include "testrun.h"

#include "ctltool.h"
#include "follow.h"
#include "realtime/realtime.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using kztest::BoardThread;
using kztest::FakeBoard;
using kztest::FakeControl;
using kztest::FeedServer;
using kztest::HttpReply;
using kztest::SetTime;
using namespace kz::ctl;
namespace rt = kz::realtime;

namespace {

const QString kFeed = QStringLiteral(KZ_FOLLOW_FEED);
const QStringList kNames{QStringLiteral("駅前"), QStringLiteral("市役所"), QStringLiteral("川端"), QStringLiteral("橋本"),
                         QStringLiteral("中町"), QStringLiteral("高台"), QStringLiteral("車庫")};
constexpr qint64 kT0 = 1743462000; // 2025-04-01 08:00 in Tokyo: L1 leaves its first stop

// Vehicle V (on trip T) at stop_sequence seq: the stops of L1 and L2 are numbered 10, 20 .. 70.
rt::VehicleReport at(const QString &trip, quint32 seq, rt::StopStatus status, const QString &vehicle = QStringLiteral("V1"))
{
    rt::VehicleReport v;
    v.tripId = trip;
    v.vehicleId = vehicle;
    v.stopSequence = seq;
    v.status = status;
    return v;
}

QByteArray message(qint64 seconds, std::vector<rt::VehicleReport> vehicles, std::vector<rt::TripReport> trips = {})
{
    rt::Message m;
    m.timestamp = kT0 + seconds;
    for (auto &v : vehicles)
        if (!v.timestamp) v.timestamp = m.timestamp;
    m.vehicles = std::move(vehicles);
    m.trips = std::move(trips);
    return rt::writeMessage(m);
}

rt::TripReport update(const QString &trip, std::vector<rt::StopTimeReport> stops)
{
    rt::TripReport t;
    t.tripId = trip;
    t.stops = std::move(stops);
    return t;
}

rt::StopTimeReport delayAt(quint32 seq, int seconds)
{
    rt::StopTimeReport s;
    s.sequence = seq;
    s.arrivalDelay = seconds;
    return s;
}

rt::StopTimeReport skippedAt(quint32 seq)
{
    rt::StopTimeReport s;
    s.sequence = seq;
    s.skipped = true;
    return s;
}

HttpReply ok(const QByteArray &body, const QByteArray &headers = {})
{
    return {200, body, headers, false};
}

constexpr auto Stopped = rt::StopStatus::StoppedAt;
constexpr auto InTransit = rt::StopStatus::InTransitTo;
constexpr auto Incoming = rt::StopStatus::IncomingAt;

struct Run {
    int status = -1;
    QString out;
    QString err;
};

struct Ctl {
    Interrupt interrupt;
    SetTime time;
    PollTiming timing;
    Run run(Board &board, const QStringList &args)
    {
        QBuffer out, err;
        out.open(QIODevice::WriteOnly);
        err.open(QIODevice::WriteOnly);
        time.interrupt = &interrupt;
        const Ports ports{[&]() -> Board & { return board; }, time, interrupt, &timing};
        Run r;
        r.status = kz::ctl::run(args, ports, out, err);
        r.out = QString::fromUtf8(out.data());
        r.err = QString::fromUtf8(err.data());
        return r;
    }
};

FakeBoard lineBoard()
{
    FakeBoard b;
    b.names = kNames;
    return b;
}

// The gaps between the clock's waits, less the moment the set clock adds after each.
QList<qint64> gaps(const SetTime &t)
{
    QList<qint64> g;
    for (int i = 1; i < t.waits.size(); ++i) g << t.waits.at(i) - t.waits.at(i - 1) - 7;
    return g;
}

} // namespace

class FollowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("TZ", "Asia/Tokyo"); }

    // The sequence of a bus on L1 over the bus to a board: it stands at the first stop, passes one
    // stop between two messages, stands for two messages with a delay, skips a stop, reports an
    // older position and sends an older message, and reaches the last stop.
    void aRecordedSequenceOverHttpReachesTheLastStop()
    {
        BoardThread board([](FakeControl &c) {
            c.shown.stops = 7;
            c.names = kNames;
        });
        QVERIFY(board.begin());
        FeedServer server;
        server.script = {
            ok(message(0, {at("L1", 10, Stopped)})),
            ok(message(30, {at("L1", 30, InTransit)})),                                     // passes 2
            ok(message(60, {at("L1", 30, Stopped)}, {update("L1", {delayAt(30, 200)})})),   // stands
            ok(message(90, {at("L1", 30, Stopped)}, {update("L1", {delayAt(30, 200)})})),   // still
            ok(message(120, {at("L1", 50, Incoming)}, {update("L1", {delayAt(30, 200), skippedAt(40)})})), // skips 4
            ok(message(150, {at("L1", 40, InTransit)})),                                    // an older position
            ok(message(140, {at("L1", 60, InTransit)})),                                    // an older message
            ok(message(180, {at("L1", 60, Stopped)})),
            ok(message(210, {at("L1", 70, Stopped)})),
        };
        QList<int> shown; // what the board showed as each request came: after the message before
        server.onRequest = [&] { shown << board.control.state().stop; };
        QVERIFY(server.listen());
        Ctl ctl;
        BusBoard bus(QDBusConnection::sessionBus(), ctl.interrupt);
        const Run r = ctl.run(bus, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip"), QStringLiteral("L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(board.control.state().stop, 7);
        QCOMPARE(shown, (QList<int>{1, 1, 3, 3, 3, 5, 5, 5, 6}));
        // One press per stop, never a step back; the trip updates' delay given to the board.
        const QStringList presses = board.control.presses();
        QCOMPARE(presses.filter(QStringLiteral("SetDelay")).mid(0, 2), (QStringList{QStringLiteral("SetDelay 0"), QStringLiteral("SetDelay 200")}));
        QCOMPARE(QStringList(presses).filter(QRegularExpression(QStringLiteral("^(?!SetDelay)"))),
                 QStringList{QStringLiteral("SetRoute 1 1")} + QStringList(6, QStringLiteral("Forward")));
        QVERIFY2(r.out.contains(QStringLiteral("2/7  市役所  通過")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("3/7  川端  走行中")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("4/7  橋本  通過（運休）  遅れ 3分20秒")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("5/7  中町  まもなく到着  遅れ 3分20秒")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("表示は戻しません（いまは 5/7）")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("古いため使いません")), qPrintable(r.out));
        QVERIFY2(r.out.endsWith(QStringLiteral("終点「車庫」に着きました。\n")), qPrintable(r.out));
        QCOMPARE(r.err, QString());
    }

    // 500, then garbage, then a connection closed without an answer, then the feed again: each is
    // said, the board keeps its stop, the waits back off up to a minute, and the follow goes on.
    void aFailingServerIsToldAndTheFollowGoesOn()
    {
        FeedServer server;
        server.script = {
            ok(message(0, {at("L1", 20, InTransit)})),
            {500, "oops", {}, false},
            ok("this is not a protocol buffer at all \xff\xff\xff"),
            {0, {}, {}, true},
            {503, "busy", "Retry-After: 45\r\n", false},
            ok(message(150, {at("L1", 40, InTransit)})),
            ok(message(180, {at("L1", 70, Stopped)})),
        };
        FakeBoard board = lineBoard();
        QList<int> shown;
        server.onRequest = [&] { shown << board.s.stop; };
        Ctl ctl;
        server.key = [&] { return ctl.time.t.toMSecsSinceEpoch(); };
        QVERIFY(server.listen());
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip=L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(shown, (QList<int>{1, 2, 2, 2, 2, 2, 4}));
        QVERIFY2(r.out.contains(QStringLiteral("サーバーが HTTP 500")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("GTFS-Realtime のメッセージではありません")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("サーバーが何も返さずに接続を閉じました")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("サーバーが HTTP 503")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("フィードが戻りました")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("表示はそのまま")), qPrintable(r.out));
        // 15 s, then doubled from the interval at each failure, to a minute at most.
        QCOMPARE(gaps(ctl.time), (QList<qint64>{30000, 60000, 60000, 60000, 15000}));
        QCOMPARE(ctl.time.waits.first(), 15000);
        QCOMPARE(board.s.stop, 7);
    }

    // A server that takes the request and never answers: the request ends at its timeout, is said,
    // and the next one finds the feed.
    void aServerThatNeverAnswersIsToldAtItsTimeout()
    {
        FeedServer server;
        HttpReply silent;
        silent.silent = true;
        server.script = {ok(message(0, {at("L1", 20, Stopped)})), silent, ok(message(60, {at("L1", 70, Stopped)}))};
        FakeBoard board = lineBoard();
        QVERIFY(server.listen());
        Ctl ctl;
        ctl.timing.timeoutMs = 300;
        server.key = [&] { return ctl.time.t.toMSecsSinceEpoch(); };
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip"), QStringLiteral("L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("0.3 秒待っても応答がありません")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("フィードが戻りました")));
        QCOMPARE(board.s.stop, 7);
    }

    // The vehicle runs into another trip, the feed then stops changing, the vehicle goes out of the
    // feed, and comes back on its trip: each is said, and the board moves only for the trip's vehicle.
    void anotherTripAStaleFeedAndAVehicleGone()
    {
        FeedServer server;
        const QByteArray onL2 = message(60, {at("L2", 10, Stopped)});
        server.script = {
            ok(message(0, {at("L1", 20, Stopped)})),
            ok(onL2),
            ok(onL2), ok(onL2), ok(onL2),
            {304, {}, {}, false},
            ok(message(120, {at("L3", 1, Stopped, QStringLiteral("V9"))})),
            ok(message(150, {at("L1", 70, Stopped)})),
        };
        FakeBoard board = lineBoard();
        QList<int> shown;
        server.onRequest = [&] { shown << board.s.stop; };
        QVERIFY(server.listen());
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip"), QStringLiteral("L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(shown, (QList<int>{1, 2, 2, 2, 2, 2, 2, 2}));
        QVERIFY2(r.out.contains(QStringLiteral("車両「V1」は便 L2 に変わりました（この便 L1 は停留所 2/7 まで）")), qPrintable(r.out));
        QCOMPARE(r.out.count(QStringLiteral("便 L2 に変わりました")), 1);
        QVERIFY2(r.out.contains(QStringLiteral("フィードが更新されていません（3 回続けて")), qPrintable(r.out));
        QCOMPARE(r.out.count(QStringLiteral("フィードが更新されていません")), 1);
        QVERIFY2(r.out.contains(QStringLiteral("フィードがまた更新されています")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("便 L1 の車両がフィードにありません")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("便 L1 の車両がまた見えます")), qPrintable(r.out));
        QCOMPARE(board.s.stop, 7);
        QCOMPARE(board.calls.count(QStringLiteral("Forward")), 6);
    }

    // ETag, Last-Modified and Cache-Control max-age: the next request asks only for a change, and
    // no sooner than the server allows.
    void theServersCachingHeadersAreHonoured()
    {
        FeedServer server;
        server.script = {
            ok(message(0, {at("L1", 20, Stopped)}), "ETag: \"m1\"\r\nLast-Modified: Tue, 01 Apr 2025 00:00:00 GMT\r\nCache-Control: max-age=40\r\n"),
            {304, {}, {}, false},
            ok(message(60, {at("L1", 70, Stopped)})),
        };
        FakeBoard board = lineBoard();
        QVERIFY(server.listen());
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip"),
                                      QStringLiteral("L1"), QStringLiteral("--interval"), QStringLiteral("20")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(server.served(), 3);
        QVERIFY(!server.requests.at(0).contains("If-None-Match"));
        QVERIFY2(server.requests.at(1).contains("If-None-Match: \"m1\"\r\n"), server.requests.at(1).constData());
        QVERIFY(server.requests.at(1).contains("If-Modified-Since: Tue, 01 Apr 2025 00:00:00 GMT\r\n"));
        QCOMPARE(ctl.time.waits.first(), 40000); // max-age, longer than the interval
        QCOMPARE(gaps(ctl.time), QList<qint64>{20000}); // the interval again after the 304
    }

    // --route takes the vehicle on the route's pattern nearest to the start of its trip; one file.
    void aRouteTakesTheVehicleNearestItsTripsStart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("now.pb"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(message(0, {at("L1", 50, InTransit, QStringLiteral("V1")), at("L2", 30, Stopped, QStringLiteral("V2")),
                            at("L3", 1, Stopped, QStringLiteral("V3"))}));
        f.close();
        FakeBoard board = lineBoard();
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, file, QStringLiteral("--route"), QStringLiteral("1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("車両「V2」の便 L2 を追います")), qPrintable(r.out));
        QCOMPARE(board.s.stop, 3);
        QVERIFY(r.out.contains(QStringLiteral("記録が終わりました（停留所 3/7 まで）")));
    }

    // --route before any vehicle runs on the route: said once, and the first that comes is taken.
    void aRouteWaitsForItsFirstVehicle()
    {
        QTemporaryDir dir;
        const QList<std::pair<qint64, QByteArray>> day{
            {0, message(0, {at("L3", 1, Stopped, QStringLiteral("V3"))})},
            {30, message(30, {at("L3", 2, InTransit, QStringLiteral("V3"))})},
            {60, message(60, {at("L3", 3, InTransit, QStringLiteral("V3")), at("L2", 20, Stopped, QStringLiteral("V2"))})},
            {90, message(90, {at("L2", 70, Stopped, QStringLiteral("V2"))})},
        };
        for (const auto &[t, bytes] : day) {
            QFile f(dir.filePath(QStringLiteral("%1.pb").arg(kT0 + t)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        FakeBoard board = lineBoard();
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, dir.path(), QStringLiteral("--route"), QStringLiteral("1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(r.out.count(QStringLiteral("系統 1 を走っている車両はまだフィードにありません")), 1);
        QVERIFY(r.out.contains(QStringLiteral("車両「V2」の便 L2 を追います")));
        QCOMPARE(board.s.stop, 7);
    }

    // record keeps each new message under its feed time; follow --vehicle replays the folder in its
    // own time, sped up, and follows the vehicle into its next trip.
    void aRecordedDayIsReplayed()
    {
        FeedServer server;
        const QByteArray m1 = message(0, {at("L1", 60, InTransit)});
        const QByteArray m2 = message(30, {at("L2", 10, Stopped)});
        const QByteArray m3 = message(90, {at("L2", 70, Stopped)});
        server.script = {ok(m1), ok(m1), {304, {}, {}, false}, ok("junk"), ok(m2), {500, {}, {}, false}, ok(m3)};
        server.after = ok(m3);
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("day"));
        Ctl rec;
        FakeBoard unused;
        Run r = rec.run(unused, {QStringLiteral("record"), server.url().toString(), folder, QStringLiteral("--for"), QStringLiteral("4m")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY(unused.calls.isEmpty());
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{QStringLiteral("%1.pb").arg(kT0), QStringLiteral("%1.pb").arg(kT0 + 30), QStringLiteral("%1.pb").arg(kT0 + 90)}));
        QFile saved(QDir(folder).filePath(QStringLiteral("%1.pb").arg(kT0 + 30)));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), m2);
        QVERIFY2(r.out.contains(QStringLiteral("3件を保存しました")), qPrintable(r.out));
        QVERIFY(rec.time.waits.last() <= 240000);

        FakeBoard board = lineBoard();
        Ctl ctl;
        r = ctl.run(board, {QStringLiteral("follow"), kFeed, folder, QStringLiteral("--vehicle"), QStringLiteral("V1"),
                            QStringLiteral("--speed"), QStringLiteral("10")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(ctl.time.waits, (QList<qint64>{3000, 9000})); // 30 s and 90 s after the first, ten times faster
        QVERIFY2(r.out.contains(QStringLiteral("車両「V1」の便が L1 から L2 に変わりました")), qPrintable(r.out));
        QCOMPARE(board.calls.count(QStringLiteral("SetRoute 1")), 2);
        QCOMPARE(board.s.stop, 7);
        QVERIFY(r.out.endsWith(QStringLiteral("終点「車庫」に着きました。\n")));
    }

    // The trip updates' delay reaches the board through SetDelay, once per change.
    void theDelayIsSetOnTheBoard()
    {
        FeedServer server;
        server.script = {
            ok(message(0, {at("L1", 20, Stopped)}, {update("L1", {delayAt(10, 30), delayAt(20, 185)})})),
            ok(message(30, {at("L1", 30, InTransit)}, {update("L1", {delayAt(20, 185)})})),
            ok(message(60, {at("L1", 70, Stopped)}, {update("L1", {delayAt(70, -20)})})),
        };
        FakeBoard board = lineBoard();
        QVERIFY(server.listen());
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip"), QStringLiteral("L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(board.calls.filter(QStringLiteral("SetDelay")),
                 (QStringList{QStringLiteral("SetDelay 0"), QStringLiteral("SetDelay 185"), QStringLiteral("SetDelay -20")}));
        QVERIFY2(r.out.contains(QStringLiteral("2/7  市役所  停車中  遅れ 3分05秒")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("7/7  車庫  停車中  定刻")), qPrintable(r.out));
    }

    // A trip updates feed alone (the operator's other URL): the delay is shown, the board not moved.
    void aTripUpdatesFeedAloneGivesTheDelayOnly()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("updates.pb"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(message(0, {}, {update("L1", {delayAt(10, 240)})}));
        f.close();
        FakeBoard board = lineBoard();
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, file, QStringLiteral("--trip"), QStringLiteral("L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("車両位置の URL を指定してください")), qPrintable(r.out));
        QCOMPARE(board.s.stop, 1);
        QCOMPARE(board.calls.filter(QStringLiteral("SetDelay")).last(), QStringLiteral("SetDelay 240"));
    }

    // Without trip updates, the delay of a vehicle standing at a stop is its time against the
    // timetable (stop 3 of L1 at 08:10 in Tokyo); a vehicle under way tells none.
    void aStandingVehiclesTimeGivesTheDelay_data()
    {
        QTest::addColumn<int>("at");         // seconds after 08:00
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<QString>("startDate");
        QTest::addColumn<QString>("delay");  // the last SetDelay
        QTest::newRow("three minutes late") << 13 * 60 << true << "" << "SetDelay 180";
        QTest::newRow("with its start date") << 13 * 60 << true << "20250401" << "SetDelay 180";
        QTest::newRow("a minute early") << 9 * 60 << true << "" << "SetDelay -60";
        QTest::newRow("under way") << 13 * 60 << false << "" << "SetDelay 0";
    }
    void aStandingVehiclesTimeGivesTheDelay()
    {
        QFETCH(int, at);
        QFETCH(bool, stopped);
        QFETCH(QString, startDate);
        QFETCH(QString, delay);
        rt::VehicleReport v = ::at("L1", 30, stopped ? Stopped : InTransit);
        v.startDate = startDate;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("now.pb"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(message(at, {v}));
        f.close();
        FakeBoard board = lineBoard();
        Ctl ctl;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, file, QStringLiteral("--trip"), QStringLiteral("L1")});
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(board.s.stop, 3);
        QCOMPARE(board.calls.filter(QStringLiteral("SetDelay")).last(), delay);
    }

    void badArgumentsAreTold_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        const QString url = QStringLiteral("http://127.0.0.1:9/x.pb");
        QTest::newRow("nothing followed") << QStringList{"follow", kFeed, url} << 2 << "--trip、--vehicle、--route のどれか1つ";
        QTest::newRow("two followed") << QStringList{"follow", kFeed, url, "--trip", "L1", "--vehicle", "V1"} << 2 << "どれか1つ";
        QTest::newRow("a route that is no number") << QStringList{"follow", kFeed, url, "--route", "x1"} << 2 << "--route の「x1」";
        QTest::newRow("no source") << QStringList{"follow", kFeed, "--trip", "L1"} << 2 << "フィードとソース";
        QTest::newRow("speed with a URL") << QStringList{"follow", kFeed, url, "--trip", "L1", "--speed", "5"} << 2 << "--speed は記録のフォルダーにだけ";
        QTest::newRow("interval too short") << QStringList{"follow", kFeed, url, "--trip", "L1", "--interval", "0.1"} << 2 << "1〜3600";
        QTest::newRow("a source that is nothing") << QStringList{"follow", kFeed, "/nonexistent/x", "--trip", "L1"} << 1 << "URL（http:// か https://）でも";
        QTest::newRow("a URL without a host") << QStringList{"follow", kFeed, "http:///x", "--trip", "L1"} << 2 << "URL「http:///x」";
        QTest::newRow("record from a file") << QStringList{"record", "/tmp/x.pb", "/tmp/out"} << 2 << "URL ではありません";
        QTest::newRow("record for ever") << QStringList{"record", url, "/tmp/out", "--for", "soon"} << 2 << "--for には時間";
    }
    void badArgumentsAreTold()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, says);
        FakeBoard board = lineBoard();
        Ctl ctl;
        const Run r = ctl.run(board, args);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(board.calls.isEmpty());
    }

    // A trip that is not in the feed, and a board that holds another route: nothing followed.
    void aTripThatCannotBeFollowedIsTold()
    {
        FakeBoard board = lineBoard();
        Ctl ctl;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("m.pb"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(message(0, {at("L1", 30, Stopped)}));
        f.close();
        Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, file, QStringLiteral("--trip"), QStringLiteral("L9")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("便「L9」はフィード")), qPrintable(r.err));
        board.names[2] = QStringLiteral("別の町");
        r = ctl.run(board, {QStringLiteral("follow"), kFeed, file, QStringLiteral("--trip"), QStringLiteral("L1")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("カザミの停留所 3 は「別の町」で")), qPrintable(r.err));
        QCOMPARE(board.s.stop, 3);
    }

    // Ctrl-C while waiting for the next poll ends the follow at once with the stop it reached.
    void ctrlCEndsItCleanly()
    {
        FeedServer server;
        server.script = {ok(message(0, {at("L1", 30, Stopped)}))};
        QVERIFY(server.listen());
        FakeBoard board = lineBoard();
        Ctl ctl;
        ctl.time.interruptAtWait = 1;
        const Run r = ctl.run(board, {QStringLiteral("follow"), kFeed, server.url().toString(), QStringLiteral("--trip"), QStringLiteral("L1")});
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, QStringLiteral("kazami-ctl: 中断しました（停留所 3/7 まで）。\n"));
        QCOMPARE(server.served(), 1);
    }
};

int main(int argc, char **argv)
{
    kztest::ensurePrivateBus(argc, argv);
    return kztest::runEach<QCoreApplication, FollowTest>(argc, argv);
}

#include "tst_follow.moc"
