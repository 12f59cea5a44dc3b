// The board's service on a private session bus: each method presses its button or is refused as
// the button would be, the properties and the signal, and the name held by one board only.
#include "boardfixture.h"
#include "privatebus.h"
#include "testrun.h"

#include "dbus/boardbus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QXmlStreamReader>

using kztest::BoardThread;
using kztest::FakeControl;
namespace bus = kz::bus;

namespace {

// QDBus::Block waits without running this thread's event loop, so a signal sent before the reply
// reaches its slot only when a later waitUntil runs the loop. A refusal or a timeout comes back as
// an ErrorMessage, so the caller checks type() or errorName().
QDBusMessage callBoard(const QString &method, const QVariantList &args = {})
{
    QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, bus::kInterface, method);
    m.setArguments(args);
    return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
}

// Reads over the bus through the standard Properties interface, as an outside client would. A
// failed Get gives an invalid QVariant, which converts to 0, false or an empty string in the
// caller's comparison.
QVariant boardProperty(const QString &name)
{
    QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m.setArguments({bus::kInterface, name});
    const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
    if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
    // Get's reply carries the value as a D-Bus variant, which arrives as a QDBusVariant and has to
    // be unwrapped before toInt() or toString() can work on it.
    return qvariant_cast<QDBusVariant>(r.arguments().first()).variant();
}

// A board with route 1 set, five stops, announcements ready.
void routed(FakeControl &c)
{
    c.shown.route = QStringLiteral("1");
    c.shown.section = 1;
    c.shown.stop = 1;
    c.shown.stops = 5;
    c.shown.announcements = true;
    // One name for each of the five stops, and stops count from 1, so stop 2 is the second name.
    // That name has a comma in it, which shows up any place where names would be split at commas.
    c.names = {QStringLiteral("東町"), QStringLiteral("中央,駅前"), QStringLiteral("西町"), QStringLiteral("港"),
               QStringLiteral("吉野")};
}

// Runs the event loop while it waits, which is what delivers queued D-Bus signals to the slots
// here. It returns false if done() is still false after ms.
bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    return QTest::qWaitFor(done, ms);
}

} // namespace

// Turns the board's D-Bus signal into a Qt signal. QDBusConnection::connect needs a receiver with
// a slot, while QSignalSpy needs a signal to record, so the slot passes its arguments straight on.
class Relay : public QObject {
    Q_OBJECT
signals:
    void stop(int stop, const QString &name);
public slots:
    void onStopChanged(int s, const QString &name) { emit stop(s, name); }
};

// What PropertiesChanged told, each signal's changed properties in its order.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // Grows in step with interfaces: the same index in both lists belongs to the same
    // PropertiesChanged signal.
    QList<QVariantMap> told;
    QStringList interfaces;
    bool listen(const QDBusConnection &connection)
    {
        // connect() isn't const, so it is called on a copy, which refers to the same underlying
        // connection. The slot is found by its text, so the types in SLOT() must stay as onChanged
        // declares them and match the signal's arguments. The result is false if the connection
        // couldn't be made.
        return QDBusConnection(connection)
            .connect(bus::kService, bus::kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("PropertiesChanged"), this, SLOT(onChanged(QString, QVariantMap, QStringList)));
    }
    // How many signals named the property.
    int times(const QString &property) const
    {
        int n = 0;
        // contains() adds 1 or 0 for each signal, so a property told twice counts twice even when
        // both signals carry the same value.
        for (const QVariantMap &m : told) n += m.contains(property);
        return n;
    }
    QVariant last(const QString &property) const
    {
        // Goes from the newest signal back and stops at the first that names the property. One
        // that was never told gives an invalid QVariant, so test times() as well where 0 or false
        // is the expected value.
        for (auto it = told.crbegin(); it != told.crend(); ++it)
            if (it->contains(property)) return it->value(property);
        return {};
    }
public slots:
    // The third argument, the names invalidated without a value, is dropped: only a property sent
    // with its new value counts as told.
    void onChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        interfaces << interface;
        told << changed;
    }
};

// A test that calls the board builds its own BoardThread, sets the fake's state in the setup
// function and needs begin() to succeed before the first call. The calls go out over the session
// bus, and the fake control's presses() then shows what really got through to the console. Because
// the board gives its name back when destroyed, the next test can take it again.
class BoardServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs methodsPressTheirButtons once for each row here. QFETCH there finds the columns
    // by name and type, so a renamed or retyped column has to change in both places; the other
    // _data functions work the same way.
    void methodsPressTheirButtons_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QString>("pressed");
        // The route travels as a string, which keeps its leading zeros: "00012" must not turn into
        // 12 on the way to the console. The C++ types in the list decide the D-Bus signature, here
        // a string and an int for SetRoute(si).
        QTest::newRow("route, zeros kept") << "SetRoute" << QVariantList{QStringLiteral("00012"), 3} << "SetRoute 00012 3";
        QTest::newRow("section 0 as keyed") << "SetRoute" << QVariantList{QStringLiteral("7"), 0} << "SetRoute 7 0";
        QTest::newRow("forward") << "Forward" << QVariantList{} << "Forward";
        QTest::newRow("back") << "Back" << QVariantList{} << "Back";
        QTest::newRow("clear on") << "Clear" << QVariantList{true} << "Clear 1";
        QTest::newRow("night off") << "NightFare" << QVariantList{false} << "NightFare 0";
        QTest::newRow("backlight ON2") << "Backlight" << QVariantList{2} << "Backlight 2";
        QTest::newRow("tape next") << "TapeNext" << QVariantList{} << "TapeNext";
        QTest::newRow("tape back") << "TapeBack" << QVariantList{} << "TapeBack";
        QTest::newRow("tape stop") << "TapeStop" << QVariantList{} << "TapeStop";
    }
    void methodsPressTheirButtons()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        QFETCH(QString, pressed);
        // Between the route's ends, where both steps move.
        BoardThread board([](FakeControl &c) {
            // Setup starts from stop 1, where Back is refused with kEndOfRoute, so the stop is
            // moved to 2 of 5.
            routed(c);
            c.shown.stop = 2;
        });
        QVERIFY2(board.begin(), qPrintable(board.registerMessage));
        const QDBusMessage r = callBoard(method, args);
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // value(0) gives an empty string when nothing was pressed, so a missing press fails the
        // comparison and doesn't index past the end.
        QCOMPARE(board.control.presses().value(0), pressed);
    }

    // Two kinds of refusal: the first three rows lack what the button needs, a route or loaded
    // announcements, and the last two have a route but the console's buttons are disabled.
    void disabledButtonsAreRefused_data()
    {
        QTest::addColumn<bool>("routedFirst");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("method");
        QTest::newRow("forward before a route") << false << false << "Forward";
        QTest::newRow("display clear before a route") << false << false << "Clear";
        QTest::newRow("announcements not loaded") << false << false << "TapeNext";
        QTest::newRow("forward during display clear") << true << true << "Forward";
        QTest::newRow("route during display clear") << true << true << "SetRoute";
    }
    void disabledButtonsAreRefused()
    {
        QFETCH(bool, routedFirst);
        QFETCH(bool, disabled);
        QFETCH(QString, method);
        // The lambda holds references to the fetched values, which are declared before the board
        // and so outlive it.
        BoardThread board([&](FakeControl &c) {
            if (routedFirst) routed(c);
            c.disabled = disabled;
        });
        QVERIFY(board.begin());
        // The arguments have to be valid and of the right types, or the call would be refused for
        // them and not for the disabled button, and the error name below would differ.
        const QVariantList args = method == QLatin1String("SetRoute") ? QVariantList{QStringLiteral("1"), 1}
                                  : method == QLatin1String("Clear")  ? QVariantList{true}
                                                                      : QVariantList{};
        const QDBusMessage r = callBoard(method, args);
        QCOMPARE(r.type(), QDBusMessage::ErrorMessage);
        // The exact name matters, since a client tells a disabled button from bad arguments, a
        // busy board or the route's end by it.
        QCOMPARE(r.errorName(), bus::error::kDisabled);
        QVERIFY(!r.errorMessage().isEmpty());
        QVERIFY(board.control.presses().isEmpty());
    }

    // Several rows sit just past a limit that other tests show from the inside: five digits are
    // taken as "00012" and six refused, section 0 is taken and -1 refused, backlight 2 is taken
    // and 3 refused.
    void badArgumentsAreRefusedUnpressed_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariantList>("args");
        QTest::newRow("route with a letter") << "SetRoute" << QVariantList{QStringLiteral("12a"), 1};
        QTest::newRow("route of six digits") << "SetRoute" << QVariantList{QStringLiteral("123456"), 1};
        QTest::newRow("empty route") << "SetRoute" << QVariantList{QString(), 1};
        // Full-width digits count as digits in Unicode, so a check with QChar::isDigit() would let
        // them through; the route must be plain ASCII digits.
        QTest::newRow("full-width digits") << "SetRoute" << QVariantList{QStringLiteral("１２"), 1};
        QTest::newRow("negative section") << "SetRoute" << QVariantList{QStringLiteral("1"), -1};
        QTest::newRow("four-digit section") << "SetRoute" << QVariantList{QStringLiteral("1"), 1000};
        QTest::newRow("backlight 3") << "Backlight" << QVariantList{3};
        QTest::newRow("backlight -1") << "Backlight" << QVariantList{-1};
        // A day is 24 * 60 * 60 = 86400 seconds, so 86401 is one second too far. The limit holds
        // in both directions, as the next row shows with the negative value.
        QTest::newRow("a delay past a day") << "SetDelay" << QVariantList{86401};
        QTest::newRow("an early past a day") << "SetDelay" << QVariantList{-86401};
    }
    void badArgumentsAreRefusedUnpressed()
    {
        QFETCH(QString, method);
        QFETCH(QVariantList, args);
        BoardThread board(routed);
        QVERIFY(board.begin());
        const QDBusMessage r = callBoard(method, args);
        // A normal reply has an empty error name, so this also fails if the call was accepted.
        QCOMPARE(r.errorName(), bus::error::kInvalidArgs);
        QVERIFY(board.control.presses().isEmpty());
    }

    void wrongArgumentTypesNeverReachTheConsole()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        // Two ints make the signature "ii", which doesn't fit SetRoute(si). Only the kind of reply
        // is checked, not the error's name: what counts is that the number isn't quietly converted
        // to the route "12".
        const QDBusMessage r = callBoard(QStringLiteral("SetRoute"), {12, 1}); // route as a number
        QCOMPARE(r.type(), QDBusMessage::ErrorMessage);
        QVERIFY(board.control.presses().isEmpty());
    }

    void aFailureIsAnsweredBeforeTheConsoleWaitsForItsBox()
    {
        BoardThread board;
        QVERIFY(board.begin());
        // With release false the fake stays in its message box until the test lets it go. It has
        // to be set before the call, or the box could be over before the checks below.
        board.control.release = false;
        // Route 404 is the one answered as having no data. This blocking call can return only if
        // the reply is sent while the box is still open; otherwise it would run into its 10 second
        // timeout, as release is set further down in this same thread.
        const QDBusMessage r = callBoard(QStringLiteral("SetRoute"), {QStringLiteral("404"), 1});
        QCOMPARE(r.errorName(), bus::error::kFailed);
        QCOMPARE(r.errorMessage(), QStringLiteral("指定した系統のデータがありません..."));
        QVERIFY(board.control.inBox); // answered while the box still waits
        // While it waits the console takes nothing.
        QCOMPARE(callBoard(QStringLiteral("Backlight"), {1}).errorName(), bus::error::kBusy);
        board.control.release = true;
        // Waits until the console has left the box before looking at the presses. The failed
        // SetRoute is among them because it did reach the console, while the Backlight refused as
        // busy is not.
        QVERIFY(waitUntil([&] { return !board.control.inBox; }));
        QCOMPARE(board.control.presses(), QStringList{QStringLiteral("SetRoute 404 1")});
    }

    void theLampTestIsBusyAndRefusesEveryButton()
    {
        BoardThread board([](FakeControl &c) {
            routed(c);
            // The route is emptied so that the board starts without one and SetRoute is what sets
            // it.
            c.shown.route.clear();
        });
        QVERIFY(board.begin());
        board.control.release = false;
        QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, bus::kInterface, QStringLiteral("SetRoute"));
        m.setArguments({QStringLiteral("1"), 1});
        // Sent without waiting: the answer comes only after the lamp test, and the lamp test ends
        // only when this thread sets release. A blocking call here would hold until its timeout.
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(m, 10000);
        // Without this wait the calls below could arrive before the lamp test has begun and find
        // the board not busy.
        QVERIFY(waitUntil([&] { return bool(board.control.inLampTest); }));
        QCOMPARE(boardProperty(QStringLiteral("Busy")).toBool(), true);
        // The three stand for stepping, announcements and a switch. NightFare takes a bool, so it
        // gets one; with the wrong arguments the error would not be kBusy.
        for (const QString &method : {QStringLiteral("Forward"), QStringLiteral("TapeStop"), QStringLiteral("NightFare")}) {
            const QDBusMessage r = callBoard(method, method == QLatin1String("NightFare") ? QVariantList{true} : QVariantList{});
            QCOMPARE(r.errorName(), bus::error::kBusy);
        }
        QVERIFY(!pending.isFinished()); // the route's call is answered once the lamp test is over
        board.control.release = true;
        // Busy must be false again by the time this reply is out, since the property is read
        // straight afterwards with no waiting in between.
        pending.waitForFinished();
        QVERIFY(!pending.isError());
        QCOMPARE(boardProperty(QStringLiteral("Busy")).toBool(), false);
        QCOMPARE(boardProperty(QStringLiteral("Stop")).toInt(), 1);
        // Only the route's press is there, so the calls refused during the lamp test were dropped
        // and not kept to run later.
        QCOMPARE(board.control.presses(), QStringList{QStringLiteral("SetRoute 1 1")});
    }

    void propertiesShowTheBoard()
    {
        BoardThread board([](FakeControl &c) {
            routed(c);
            c.shown.route = QStringLiteral("00012");
            c.shown.stop = 2;
            // 40 fares, all blank but the first. The size check below shows that blank entries are
            // sent too, so a fare's position in the list keeps its meaning.
            c.shown.fares = QStringList(40, QString());
            c.shown.fares[0] = QStringLiteral("210");
            c.shown.nightFare = true;
            c.shown.backlight = 2;
        });
        QVERIFY(board.begin());
        QCOMPARE(boardProperty(QStringLiteral("Route")).toString(), QStringLiteral("00012"));
        QCOMPARE(boardProperty(QStringLiteral("Stop")).toInt(), 2);
        QCOMPARE(boardProperty(QStringLiteral("StopName")).toString(), QStringLiteral("中央,駅前"));
        const QStringList fares = boardProperty(QStringLiteral("Fares")).toStringList();
        QCOMPARE(fares.size(), 40);
        QCOMPARE(fares.first(), QStringLiteral("210"));
        QCOMPARE(boardProperty(QStringLiteral("StopCount")).toInt(), 5);
        QCOMPARE(boardProperty(QStringLiteral("NightFareOn")).toBool(), true);
        QCOMPARE(boardProperty(QStringLiteral("BacklightState")).toInt(), 2);
        QCOMPARE(boardProperty(QStringLiteral("Announcements")).toBool(), true);
    }

    void propertiesAreReadOnly()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Set"));
        // Set expects its value as a variant. A bare 4 would go out as an int, and the call could
        // then be refused for its signature and not because Stop is read-only.
        m.setArguments({bus::kInterface, QStringLiteral("Stop"), QVariant::fromValue(QDBusVariant(4))});
        const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
        QCOMPARE(r.type(), QDBusMessage::ErrorMessage);
        // An error alone wouldn't prove that nothing was written, so the value is read back and
        // must still be routed's stop 1.
        QCOMPARE(boardProperty(QStringLiteral("Stop")).toInt(), 1);
    }

    void eachStopShownIsSignalled()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        Relay relay;
        // Connected before the first step, so that no StopChanged can be missed. The slot is
        // matched by its text and has to fit the signal's (is) arguments.
        QVERIFY(QDBusConnection::sessionBus().connect(bus::kService, bus::kPath, bus::kInterface, QStringLiteral("StopChanged"),
                                                      &relay, SLOT(onStopChanged(int, QString))));
        QSignalSpy spy(&relay, &Relay::stop);
        QCOMPARE(callBoard(QStringLiteral("Forward")).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(callBoard(QStringLiteral("TapeNext")).type(), QDBusMessage::ReplyMessage);
        // wait() returns true only for a signal that comes while it waits, so one already recorded
        // has to be accepted as well. The next line then waits for the second.
        QVERIFY(spy.wait(5000) || spy.size() > 0);
        QVERIFY(waitUntil([&] { return spy.size() == 2; }));
        // From stop 1, Forward shows 2 and TapeNext shows 3, so the tape button moves the stop too
        // and is signalled in the same way. Each signal carries the new number with the name that
        // belongs to it.
        QCOMPARE(spy.at(0), (QVariantList{2, QStringLiteral("中央,駅前")}));
        QCOMPARE(spy.at(1), (QVariantList{3, QStringLiteral("西町")}));
    }

    void eachChangeIsSentOnceBeforeTheReply()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        ChangeListener listener;
        QVERIFY(listener.listen(QDBusConnection::sessionBus()));
        QCOMPARE(callBoard(QStringLiteral("Forward")).type(), QDBusMessage::ReplyMessage);
        // The blocking call has left the signal queued, so the loop has to run before the listener
        // knows about it.
        QVERIFY(waitUntil([&] { return listener.times(QStringLiteral("Stop")) > 0; }));
        // A later call's change is told after it: once that has come, nothing more about the step will.
        QCOMPARE(callBoard(QStringLiteral("Backlight"), {1}).type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitUntil([&] { return listener.times(QStringLiteral("BacklightState")) > 0; }));
        // Exactly one: sending the same change again, for instance once from the step and once
        // after the call, would make this 2.
        QCOMPARE(listener.times(QStringLiteral("Stop")), 1);
        QCOMPARE(listener.last(QStringLiteral("Stop")).toInt(), 2);
        QCOMPARE(listener.times(QStringLiteral("StopName")), 1);
        QCOMPARE(listener.last(QStringLiteral("StopName")).toString(), QStringLiteral("中央,駅前"));
        // Only what changed.
        QCOMPARE(listener.times(QStringLiteral("Route")), 0);
        QCOMPARE(listener.times(QStringLiteral("StopCount")), 0);
        // PropertiesChanged names the interface whose properties changed as its first argument,
        // and clients such as GDBusProxy ignore signals that name another one.
        QCOMPARE(listener.interfaces.value(0), bus::kInterface);
    }

    // The delay is no button: taken in the lamp test too, told once per change, and read back.
    void theDelayIsTakenAtAnyTimeAndTold()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        ChangeListener listener;
        QVERIFY(listener.listen(QDBusConnection::sessionBus()));
        // Holds the lamp test open, so the SetDelay below arrives in the middle of it, when the
        // buttons are refused with kBusy.
        board.control.release = false;
        QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, bus::kInterface, QStringLiteral("SetRoute"));
        m.setArguments({QStringLiteral("1"), 1});
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(m, 10000);
        QVERIFY(waitUntil([&] { return bool(board.control.inLampTest); }));
        QCOMPARE(callBoard(QStringLiteral("SetDelay"), {200}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(boardProperty(QStringLiteral("Delay")).toInt(), 200);
        board.control.release = true;
        pending.waitForFinished();
        // The same 200 again: the call succeeds and reaches the console, but as the value stays
        // the same it must not be told a second time.
        QCOMPARE(callBoard(QStringLiteral("SetDelay"), {200}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(callBoard(QStringLiteral("SetDelay"), {-30}).type(), QDBusMessage::ReplyMessage);
        // -30 is the last value set, and signals from one sender arrive in order. Once it is here,
        // a needless signal for the repeated 200 would already have been counted.
        QVERIFY(waitUntil([&] { return listener.last(QStringLiteral("Delay")).toInt() == -30; }));
        // Three calls but two changes: to 200, nothing for the second 200, then to -30.
        QCOMPARE(listener.times(QStringLiteral("Delay")), 2);
        // Filtered because presses() also holds the SetRoute that started the lamp test. All three
        // calls are there, including the repeat that caused no signal.
        QCOMPARE(board.control.presses().filter(QStringLiteral("SetDelay")),
                 (QStringList{QStringLiteral("SetDelay 200"), QStringLiteral("SetDelay 200"), QStringLiteral("SetDelay -30")}));
    }

    void theLampTestsBusyIsToldAsItComesAndGoes()
    {
        BoardThread board([](FakeControl &c) {
            routed(c);
            // With routed's "1" left in place, setting route 1 would change nothing, and the Route
            // signal awaited at the end would not come.
            c.shown.route.clear();
        });
        QVERIFY(board.begin());
        ChangeListener listener;
        QVERIFY(listener.listen(QDBusConnection::sessionBus()));
        board.control.release = false;
        QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, bus::kInterface, QStringLiteral("SetRoute"));
        m.setArguments({QStringLiteral("1"), 1});
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(m, 10000);
        QVERIFY(waitUntil([&] { return bool(board.control.inLampTest); }));
        // Must come true while the lamp test is still held open, so Busy has to be sent as it
        // starts and not together with the changes at the end.
        QVERIFY(waitUntil([&] { return listener.times(QStringLiteral("Busy")) == 1; }));
        QCOMPARE(listener.last(QStringLiteral("Busy")).toBool(), true);
        board.control.release = true;
        pending.waitForFinished();
        QVERIFY(!pending.isError());
        QVERIFY(waitUntil([&] { return listener.last(QStringLiteral("Route")).toString() == QLatin1String("1"); }));
        // One signal for true and one for false. The wait was for Route, so this also needs Busy's
        // false to be told no later than the route's change.
        QCOMPARE(listener.times(QStringLiteral("Busy")), 2);
        QCOMPARE(listener.last(QStringLiteral("Busy")).toBool(), false);
    }

    void theRoutesEndsAreSaid_data()
    {
        QTest::addColumn<int>("stop");
        QTest::addColumn<QString>("method");
        // routed sets five stops, so 5 is the last and 1 the first; each row tries the step that
        // would leave the route.
        QTest::newRow("forward at the last stop") << 5 << "Forward";
        QTest::newRow("back at the first stop") << 1 << "Back";
    }
    void theRoutesEndsAreSaid()
    {
        QFETCH(int, stop);
        QFETCH(QString, method);
        BoardThread board([&](FakeControl &c) {
            routed(c);
            c.shown.stop = stop;
        });
        QVERIFY(board.begin());
        const QDBusMessage r = callBoard(method);
        // The end of the route has its own error, apart from kDisabled, so a client can tell "no
        // further stop" from a button that can't be used now.
        QCOMPARE(r.errorName(), bus::error::kEndOfRoute);
        QVERIFY(!r.errorMessage().isEmpty());
        QVERIFY(board.control.presses().isEmpty());
        QCOMPARE(boardProperty(QStringLiteral("Stop")).toInt(), stop);
    }

    void anotherInterfacesPropertiesAreNotTheBoards_data()
    {
        QTest::addColumn<QString>("method");
        QTest::newRow("GetAll") << "GetAll";
        QTest::newRow("Get") << "Get";
    }
    void anotherInterfacesPropertiesAreNotTheBoards()
    {
        QFETCH(QString, method);
        BoardThread board(routed);
        QVERIFY(board.begin());
        // The same question with only the interface name changed, so a difference between the two
        // answers comes from that name alone.
        auto ask = [&](const QString &interface) {
            QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath,
                                                            QStringLiteral("org.freedesktop.DBus.Properties"), method);
            m.setArguments(method == QLatin1String("Get") ? QVariantList{interface, QStringLiteral("Stop")}
                                                          : QVariantList{interface});
            return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
        };
        const QDBusMessage other = ask(QStringLiteral("org.example.Other1"));
        // Either the proper error or nothing at all; never the board's.
        if (other.type() == QDBusMessage::ReplyMessage) {
            // An empty map is acceptable for GetAll, but Get has no way to say "nothing" and must
            // answer with an error, so a reply to Get fails here.
            QCOMPARE(method, QStringLiteral("GetAll"));
            QVERIFY(qdbus_cast<QVariantMap>(other.arguments().value(0)).isEmpty());
        } else {
            QCOMPARE(other.type(), QDBusMessage::ErrorMessage);
        }
        const QDBusMessage own = ask(bus::kInterface);
        QCOMPARE(own.type(), QDBusMessage::ReplyMessage);
        // The board's own GetAll must still give all its properties: the 12 listed as "property"
        // in theInterfaceIsExactlyTheDocumentedOne. A new property changes both places.
        if (method == QLatin1String("GetAll"))
            QCOMPARE(qdbus_cast<QVariantMap>(own.arguments().value(0)).size(), 12);
    }

    void callsSentWithoutWaitingRunInTurn()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        // The first step's display lets the second call in, as the console's repaint does.
        board.control.repaintsUntilQueued = 1;
        QList<QDBusPendingCall> calls;
        auto send = [&](const QString &method) {
            calls << QDBusConnection::sessionBus().asyncCall(
                QDBusMessage::createMethodCall(bus::kService, bus::kPath, bus::kInterface, method), 10000);
        };
        send(QStringLiteral("Forward"));
        // The next ones come in while the first one's display runs, before its answer.
        QVERIFY(waitUntil([&] { return bool(board.control.inRepaint); }));
        // These two arrive while the first Forward is still being handled. They must be kept for
        // their turn: run at once they would overtake it, and refused as busy they would fail the
        // isError() check below.
        send(QStringLiteral("Forward"));
        send(QStringLiteral("Back"));
        for (QDBusPendingCall &c : calls) {
            c.waitForFinished();
            QVERIFY2(!c.isError(), qPrintable(c.error().message()));
        }
        // One sender's messages arrive in the order sent, and the board has to keep that order.
        // From stop 1 the three calls give 2, 3 and 2 again, which the next line reads back.
        QCOMPARE(board.control.presses(), (QStringList{"Forward", "Forward", "Back"}));
        QCOMPARE(boardProperty(QStringLiteral("Stop")).toInt(), 2);
    }

    void theInterfaceIsExactlyTheDocumentedOne()
    {
        BoardThread board(routed);
        QVERIFY(board.begin());
        QDBusMessage m = QDBusMessage::createMethodCall(bus::kService, bus::kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                        QStringLiteral("Introspect"));
        const QDBusMessage r = QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
        QCOMPARE(r.type(), QDBusMessage::ReplyMessage);
        // Compares what the bus is really told about the object with a fixed list, so an added,
        // dropped or retyped member fails here.
        QXmlStreamReader xml(r.arguments().value(0).toString());
        QStringList members;
        QString kind, member, signature;
        // The XML describes other interfaces too, such as the standard Properties and
        // Introspectable, and their members must stay out of the list.
        bool inBoard = false;
        // A member's arguments follow it as child elements, so it can be written only once the
        // next member or the interface's end is reached. For SetRoute the args "s" and "i" are
        // gathered first, then "method SetRoute(si)" is added. Clearing the name keeps it from
        // being added twice.
        auto flush = [&] {
            if (!member.isEmpty()) members << QStringLiteral("%1 %2(%3)").arg(kind, member, signature);
            member.clear();
            signature.clear();
        };
        while (!xml.atEnd()) {
            xml.readNext();
            const QString name = xml.name().toString();
            if (xml.isStartElement() && name == QLatin1String("interface"))
                inBoard = xml.attributes().value(QStringLiteral("name")) == bus::kInterface;
            if (!inBoard) continue;
            if (xml.isStartElement() && (name == QLatin1String("method") || name == QLatin1String("signal"))) {
                flush();
                kind = name;
                member = xml.attributes().value(QStringLiteral("name")).toString();
            } else if (xml.isStartElement() && name == QLatin1String("arg")) {
                // Only a method's argument can be marked out; a signal's counts as plain. A method
                // that began to return an int would read "(out i)" and no longer match.
                const bool out = kind == QLatin1String("method") &&
                                 xml.attributes().value(QStringLiteral("direction")) == QLatin1String("out");
                signature += (out ? QStringLiteral("out ") : QString()) + xml.attributes().value(QStringLiteral("type")).toString();
            } else if (xml.isStartElement() && name == QLatin1String("property")) {
                // A property has no arguments and is added at once, but a method or signal still
                // being gathered has to be finished first.
                flush();
                members << QStringLiteral("property %1 %2 %3")
                               .arg(xml.attributes().value(QStringLiteral("name")).toString(),
                                    xml.attributes().value(QStringLiteral("type")).toString(),
                                    xml.attributes().value(QStringLiteral("access")).toString());
            } else if (xml.isEndElement() && name == QLatin1String("interface")) {
                // No further member follows to push out the last one, so the interface's end does
                // it.
                flush();
                inBoard = false;
            }
        }
        // Broken or empty XML also ends the loop, so the reader's error is checked before the list
        // is trusted.
        QVERIFY(!xml.hasError());
        // Makes the order in the XML irrelevant. The list below has to be kept in the same sorted
        // order, so a new member goes in its place and not at the end.
        members.sort();
        const QStringList expected{
            "method Back()",
            "method Backlight(i)",
            "method Clear(b)",
            "method Forward()",
            "method NightFare(b)",
            "method SetDelay(i)",
            "method SetRoute(si)",
            "method TapeBack()",
            "method TapeNext()",
            "method TapeStop()",
            "property Announcements b read",
            "property BacklightState i read",
            "property Busy b read",
            "property Delay i read",
            "property DisplayClear b read",
            "property Fares as read",
            "property NightFareOn b read",
            "property Route s read",
            "property Section i read",
            "property Stop i read",
            "property StopCount i read",
            "property StopName s read",
            "signal StopChanged(is)",
        };
        QCOMPARE(members, expected);
    }

    void oneBoardHoldsTheNameAndGivesItBack()
    {
        // Held by pointer so that it can be destroyed in the middle of the test, while the second
        // board is still in scope.
        auto first = std::make_unique<BoardThread>(routed);
        QVERIFY(first->begin());
        BoardThread second;
        QVERIFY(!second.begin());
        QVERIFY2(second.registerMessage.contains(QStringLiteral("別のカザミ")), qPrintable(second.registerMessage));
        // The first one still answers, the second left nothing behind.
        QCOMPARE(boardProperty(QStringLiteral("Stop")).toInt(), 1);
        first.reset();
        // The bus itself is asked whether the name is gone. Starting the third board earlier could
        // find it still taken and fail for that reason.
        QVERIFY(waitUntil([] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(bus::kService).value(); }));
        BoardThread third;
        QVERIFY(third.begin());
    }

    void noBusIsToldNotCrashed()
    {
        kztest::FakeControl control;
        // Built directly on a fake, with no BoardThread, because registering fails before any call
        // could arrive.
        kz::bus::BoardService service(control);
        QString message;
        // A QDBusConnection made from a name that was never connected is a disconnected one, which
        // stands in for a machine without a session bus. registerOn has to return false and fill
        // in the message for the user.
        QVERIFY(!service.registerOn(QDBusConnection(QStringLiteral("no such connection")), &message));
        QVERIFY(message.contains(QStringLiteral("セッションバス")));
    }
};

int main(int argc, char **argv)
{
    // Has to come before the first use of QDBusConnection::sessionBus(), which connects once and
    // is then shared by the whole process; a later change of bus would not reach it.
    kztest::ensurePrivateBus(argc, argv);
    return kztest::runEach<QCoreApplication, BoardServiceTest>(argc, argv);
}

#include "tst_dbus.moc"
