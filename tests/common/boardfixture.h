#pragma once
// The board's service on the bus with a stand-in console behind it, in a thread of its own so
// that a test can call it with blocking calls as kazami-ctl does.
#include "dbus/boardbus.h"
#include "dbus/boardcontrol.h"
#include "dbus/boardservice.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

namespace kztest {

// A console that records the buttons pressed and shows stops 1..stops of a route.
class FakeControl final : public kz::bus::BoardControl {
public:
    kz::bus::BoardService *service = nullptr;
    mutable QMutex lock;
    State shown;
    QStringList pressed;       // "SetRoute 00012 3", "Forward", ...
    bool disabled = false;     // every button disabled (display clear, say)
    QString missingRoute = QStringLiteral("404"); // a route without data: its procedure fails
    // While the procedure of SetRoute waits (the lamp test), and until `release` is set.
    std::atomic<bool> inLampTest{false};
    std::atomic<bool> release{true};
    std::atomic<bool> inBox{false};
    bool tapeSteps = true;     // the announcement lines step the board
    // The next steps' displays let the bus in (the real console's repaint pass) until a call waits.
    std::atomic<int> repaintsUntilQueued{0};
    std::atomic<bool> inRepaint{false};

    Refusal refusal(Command c) const override
    {
        QMutexLocker l(&lock);
        if (inLampTest || inBox)
            return {kz::bus::error::kBusy, QStringLiteral("ランプテスト中です。")};
        if (inRepaint) return {QString(), QString(), true};
        const bool routed = !shown.route.isEmpty();
        if (disabled || ((c == Command::Forward || c == Command::Back || c == Command::Clear) && !routed))
            return {kz::bus::error::kDisabled, QStringLiteral("いまは押せません。")};
        if ((c == Command::TapeNext || c == Command::TapeBack) && !shown.announcements)
            return {kz::bus::error::kDisabled, QStringLiteral("放送は使えません。")};
        if ((c == Command::Forward && shown.stop >= shown.stops) || (c == Command::Back && shown.stop <= 1))
            return {kz::bus::error::kEndOfRoute, QStringLiteral("端の停留所です。")};
        return {};
    }
    void setRoute(const QString &route, int section) override
    {
        record(QStringLiteral("SetRoute %1 %2").arg(route).arg(section));
        if (route == missingRoute) {
            // The console shows its message box and waits for the operator: the box is up (and
            // the console busy) before the caller can hear of it.
            inBox = true;
            service->reportFailure(QStringLiteral("指定した系統のデータがありません..."));
            waitFor(release);
            inBox = false;
            return;
        }
        inLampTest = true;
        service->boardChanged(); // as the console tells of its lamp test
        waitFor(release);
        inLampTest = false;
        {
            QMutexLocker l(&lock);
            shown.route = route;
            shown.section = section;
            shown.stop = std::max(1, section);
        }
        announce();
    }
    void step(int direction) override
    {
        record(direction ? QStringLiteral("Forward") : QStringLiteral("Back"));
        const bool repaint = repaintsUntilQueued > 0;
        if (repaint) {
            --repaintsUntilQueued;
            inRepaint = true;
            waitFor([this] { return service->queuedCalls() > 0; });
            inRepaint = false;
        }
        move(direction);
        if (repaint) service->inputTaken();
    }
    void move(int direction)
    {
        {
            QMutexLocker l(&lock);
            const int next = shown.stop + (direction ? 1 : -1);
            if (next < 1 || next > shown.stops) return;
            shown.stop = next;
        }
        announce();
    }
    void setDisplayClear(bool on) override { record(QStringLiteral("Clear %1").arg(on)); }
    void setNightFare(bool on) override { record(QStringLiteral("NightFare %1").arg(on)); }
    void setBacklight(int state) override
    {
        record(QStringLiteral("Backlight %1").arg(state));
        QMutexLocker l(&lock);
        shown.backlight = state;
    }
    void tapeNext() override
    {
        record(QStringLiteral("TapeNext"));
        if (tapeSteps) move(1);
    }
    void tapeBack() override { record(QStringLiteral("TapeBack")); }
    void tapeStop() override { record(QStringLiteral("TapeStop")); }
    void setDelay(int seconds) override
    {
        record(QStringLiteral("SetDelay %1").arg(seconds));
        QMutexLocker l(&lock);
        shown.delay = seconds;
    }
    State state() const override
    {
        QMutexLocker l(&lock);
        State s = shown;
        s.busy = inLampTest || inBox;
        s.stopName = names.value(s.stop - 1);
        return s;
    }

    QStringList names;         // stop names of the route, record 1 first
    QStringList presses() const
    {
        QMutexLocker l(&lock);
        return pressed;
    }

private:
    void record(const QString &what)
    {
        QMutexLocker l(&lock);
        pressed << what;
    }
    void announce()
    {
        const State s = state();
        service->stopShown(s.stop, s.stopName);
    }
    // A wait of the interface thread: bus calls still come in and are answered meanwhile.
    static void waitFor(const std::atomic<bool> &flag)
    {
        waitFor([&] { return bool(flag); });
    }
    static void waitFor(const std::function<bool()> &done)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] { if (done()) loop.quit(); });
        poll.start(1);
        if (!done()) loop.exec();
    }
};

// The service with the fake, registered on a connection of its own in its own thread.
class BoardThread : public QThread {
public:
    FakeControl control;
    QString registerMessage;
    bool registered = false;

    explicit BoardThread(std::function<void(FakeControl &)> setUp = {}) : m_setUp(std::move(setUp)) {}
    ~BoardThread() override { stop(); }

    // Starts and waits until the name is taken (or refused).
    bool begin()
    {
        start();
        m_ready.acquire();
        return registered;
    }
    void stop()
    {
        if (!isRunning()) return;
        control.release = true;
        quit();
        wait();
    }

protected:
    void run() override
    {
        static std::atomic<int> serial{0};
        const QString name = QStringLiteral("board-%1").arg(++serial);
        {
            QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            kz::bus::BoardService service(control);
            control.service = &service;
            if (m_setUp) m_setUp(control);
            registered = service.registerOn(connection, &registerMessage);
            m_ready.release();
            if (registered) exec();
            control.service = nullptr;
        }
        QDBusConnection::disconnectFromBus(name);
    }

private:
    std::function<void(FakeControl &)> m_setUp;
    QSemaphore m_ready;
};

} // namespace kztest
