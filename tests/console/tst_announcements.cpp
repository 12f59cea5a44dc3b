/*
 * Runs the fare operation with the real announcement table and an engine that only collects the
 * spoken texts. A test writes a route file and a tape CSV, starts the tape with TapeInit, sets the
 * route so that both are loaded, and then presses the forward and back buttons. Results are read
 * from three places: the current stop index, the list of spoken texts, and the log of the
 * recording sound port. TapeInit comes before the route is set in each test, because the engine
 * has to be there when the rows are loaded.
 */
#include "tst_announcements.h"

#include "board.h"

#include "console/taperowtip.h"
#include "sound/speechengine.h"
#include "sound/tape.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QPushButton>
#include <QToolTip>
#include <QTest>

using namespace kztest;

namespace {

struct SilentEngine final : kz::sound::SpeechEngine {
    QStringList &spoken;
    explicit SilentEngine(QStringList &s) : spoken(s) {}
    int speak(const QString &t) override { spoken << t; return 0; }
    int stop() override { return 0; }
    int status(qint32 &out) override { out = 1; return 0; }
    int adjust(QObject *, const QString &) override { return 0; }
};

// Calls done before start returns, so the tape knows its engine, or that it has none, as soon as
// TapeInit is back. A null engine stands for a failed start.
struct Starter final : kz::sound::EngineStarter {
    QStringList &spoken;
    bool gives = true;
    explicit Starter(QStringList &s) : spoken(s) {}
    bool available() override { return gives; }
    void start(Done done) override { done(gives ? std::make_unique<SilentEngine>(spoken) : nullptr); }
};

// The board of the console tests with the real tape in place of the recording one.
struct TapeBoard {
    // The members are initialised in this order and refer to each other: the starter keeps a
    // reference to spoken, the tape uses the starter and the board's sound, and the operation uses
    // the tape.
    QStringList spoken;
    Starter starter{spoken};
    Board b;
    kz::sound::Tape tape{b.sound, starter, QStringLiteral("Linux")};
    // A second operation over the same fares, options and panel as b.op. Tests here must press
    // buttons on this one, since b.op is tied to the recording tape and would speak nothing.
    kz::FareOperation op{b.fares, b.options, b.panel, b.sound, tape, b.boxes, b.waits, b.clock, b.tickets};

    void setRoute(const QString &route) { op.typeRoute(route, QStringLiteral("1")); }
    // The folder is the one Board puts into the options as the tape folder. Route 1 is written as
    // "1tp.csv", and a second call for the same route replaces the rows for the next load.
    void writeTape(const QString &route, const QByteArray &bytes)
    {
        QDir().mkpath(b.dir.path() + QStringLiteral("/tape"));
        writeFile(b.dir.path() + QStringLiteral("/tape/") + route + QStringLiteral("tp.csv"), bytes);
    }
};

// Stops named 停1 to 停n with ticket numbers 1 to n; stops(3) gives indexes 0 to 2, so 2 is the last
// stop a step can reach.
QList<Hy3Stop> stops(int n)
{
    QList<Hy3Stop> s;
    for (int i = 0; i < n; ++i) s << Hy3Stop{QStringLiteral("停%1").arg(i + 1), i + 1};
    return s;
}

} // namespace

void TestAnnouncements::buttonsStepTheBoard()
{
    TapeBoard t;
    t.tape.TapeInit();
    t.b.writeRoute(1, stops(3));
    // Row 1 steps nothing, row 2 steps forward, row 3 (DataFlag 2) never steps.
    t.writeTape(QStringLiteral("1"), QStringLiteral("発車,0,0\r\n次は停2,1,0\r\n次は停3,2,0\r\n").toUtf8());
    t.setRoute(QStringLiteral("1"));
    QVERIFY(t.op.enables().tapeGroup && t.op.enables().tapeButtons);
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(0));
    t.op.tapeNextClick();
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(0));
    t.op.tapeNextClick();
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(1));
    t.op.tapeNextClick();
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(1));
    QCOMPARE(t.spoken, (QStringList{QStringLiteral("発車"), QStringLiteral("次は停2"), QStringLiteral("次は停3")}));
    // Back to row 2 (DataFlag 1): a data-back step.
    t.op.tapeBackClick();
    // The tape index counts rows from 1. Three forward presses left it at 3, so one press back
    // gives row 2, whose flag 1 takes the board from stop 1 to stop 0.
    QCOMPARE(t.tape.TapeGetIndex(), 2);
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(0));
    // At row 1 with its flag 0 nothing moves however often.
    t.op.tapeBackClick();
    // Row 1 was reached by the press before, so this one speaks nothing. That is why three back
    // presses add only two texts to the total of seven below.
    t.op.tapeBackClick();
    QCOMPARE(t.tape.TapeGetIndex(), 1);
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(0));

    // A last row with DataFlag 1 asks for a data-forward step on every press.
    t.writeTape(QStringLiteral("1"), QStringLiteral("一,1,0\r\n二,1,0\r\n").toUtf8());
    t.setRoute(QStringLiteral("1"));
    // Setting the route again starts at stop 0 and before row 1. Both rows carry flag 1, so two
    // presses lead to stop 2, the last of three.
    t.op.tapeNextClick();
    t.op.tapeNextClick();
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(2));
    t.op.tapeNextClick(); // nothing spoken, the board steps on
    QCOMPARE(t.tape.TapeGetIndex(), 2);
    QCOMPARE(t.spoken.size(), 7); // three forward, two back, two on the new route
    t.op.tapeNextClick(); // and stops at the last stop
    QCOMPARE(t.b.fares.state.CurrentIndex, qint16(2));
}

void TestAnnouncements::soundsFromTheOptions_data()
{
    QTest::addColumn<bool>("always"); // Option2(2), else Option2(3)
    QTest::addColumn<bool>("wait");   // Option7(0), else Option7(1)
    QTest::addColumn<QStringList>("played");
    // Rows with SndFlag 2 and 0: forward twice, then back once.
    QTest::newRow("the rows' own") << false << false
                                   << QStringList{"play S3 box5.wav async 0", "play S2 box5.wav async 0"};
    // The forced box 3 applies to forward presses only: row 2 has SndFlag 0 and still plays it,
    // while the step back to row 1 plays that row's own box 5. Without the force, row 2 is silent,
    // so only two sounds are expected.
    QTest::newRow("always box 3, waiting") << true << true
                                           << QStringList{"play S3 box3.wav sync 0", "play S3 box3.wav sync 0",
                                                          "play S2 box5.wav sync 0"};
}

void TestAnnouncements::soundsFromTheOptions()
{
    QFETCH(bool, always);
    QFETCH(bool, wait);
    TapeBoard t;
    for (int i = 3; i <= 6; ++i) t.b.options.setTxtSelectSound(i, QStringLiteral("box%1.wav").arg(i));
    t.b.options.setOption2(always ? 2 : 3, -1);
    t.b.options.setOption7(wait ? 0 : 1, -1);
    t.tape.TapeInit();
    t.b.writeRoute(1, stops(3));
    t.writeTape(QStringLiteral("1"), QStringLiteral("一,0,2\r\n二,0,0\r\n").toUtf8());
    t.setRoute(QStringLiteral("1"));
    // Drops what setting the route has logged, so that just the three button presses are compared.
    t.b.log.entries.clear();
    t.op.tapeNextClick();
    t.op.tapeNextClick();
    t.op.tapeBackClick();
    QStringList played;
    for (const QString &e : t.b.log.entries)
        if (e.startsWith(QStringLiteral("play "))) played << e;
    QTEST(played, "played");
}

void TestAnnouncements::buttonTipsShowTheNextRow()
{
    TapeBoard t;
    t.tape.TapeInit();
    t.b.writeRoute(1, stops(3));
    QCOMPARE(kz::tapeRowTip(t.tape, true), QStringLiteral("放送データがありません"));
    t.writeTape(QStringLiteral("1"), QStringLiteral("発車します,0,0\r\n次は停2です,1,0\r\n終点です,0,0\r\n").toUtf8());
    t.setRoute(QStringLiteral("1"));
    // After the load 送り speaks row 1 and 戻し nothing.
    QCOMPARE(kz::tapeRowTip(t.tape, true), QStringLiteral("1行目/3: 発車します"));
    QCOMPARE(kz::tapeRowTip(t.tape, false), QStringLiteral("これより前の行はありません"));
    t.op.tapeNextClick();
    t.op.tapeNextClick();
    QCOMPARE(kz::tapeRowTip(t.tape, true), QStringLiteral("3行目/3: 終点です"));
    QCOMPARE(kz::tapeRowTip(t.tape, false), QStringLiteral("1行目/3: 発車します"));
    // Back on row 1, the forward tip names row 2 and, as its DataFlag is 1, adds that the stop
    // will move as well. Rows 1 and 3 have flag 0 and get no such note.
    t.op.tapeBackClick();
    QCOMPARE(kz::tapeRowTip(t.tape, true), QStringLiteral("2行目/3: 次は停2です（停留所も進めます）"));
    t.op.tapeNextClick();
    t.op.tapeNextClick();
    QCOMPARE(kz::tapeRowTip(t.tape, true), QStringLiteral("最後の行まで話しました（3行）"));

    // The button shows it when the pointer rests on it, and follows the steps.
    QPushButton next(QStringLiteral("送り"));
    kz::attachTapeRowTip(&next, t.tape, true);
    next.show();
    // The tape moves from row 3 to row 2 after the tip was attached, so the tip is right only if
    // its text is made when it is asked for.
    t.op.tapeBackClick();
    QHelpEvent rest(QEvent::ToolTip, QPoint(5, 5), next.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&next, &rest);
    QCOMPARE(QToolTip::text(), QStringLiteral("3行目/3: 終点です"));
}

void TestAnnouncements::displayClearRule_data()
{
    QTest::addColumn<bool>("engine");
    QTest::addColumn<bool>("lastLoadFails");
    QTest::newRow("ready, good load") << true << false;
    QTest::newRow("ready, failed load") << true << true;
    QTest::newRow("no engine") << false << false;
}

void TestAnnouncements::displayClearRule()
{
    QFETCH(bool, engine);
    QFETCH(bool, lastLoadFails);
    TapeBoard t;
    // Set before TapeInit, because the caption checked right after it already depends on whether
    // an engine was given.
    t.starter.gives = engine;
    t.tape.TapeInit();
    QCOMPARE(t.op.tapeGroupCaption(), engine ? QStringLiteral("音合使用可") : QStringLiteral("音合使用不可"));
    t.b.writeRoute(1, stops(2));
    t.b.writeRoute(2, stops(2));
    t.writeTape(QStringLiteral("1"), QByteArray("a,0,0\r\n"));
    t.setRoute(QStringLiteral("1"));
    // No tape file is written for route 2, which is what makes this load fail.
    if (lastLoadFails) t.setRoute(QStringLiteral("2"));
    QCOMPARE(t.op.enables().tapeGroup, engine && !lastLoadFails);
    t.op.setDisplayClear(true);
    QVERIFY(!t.op.enables().tapeGroup);
    // Whatever the last load did, switching the clear off enables the frame exactly with an engine.
    t.op.setDisplayClear(false);
    QCOMPARE(t.op.enables().tapeGroup, engine);
}
