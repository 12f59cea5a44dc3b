#include "platform/waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kz {

void EventLoopWaits::repaintPass()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void EventLoopWaits::blockingWait(int milliseconds)
{
    if (milliseconds <= 0) { repaintPass(); return; }
    QEventLoop loop;
    // Precise: the lamp test lasts its three seconds, not 5 % more or less.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Input stays queued until the loop ends; painting and timers go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void EventLoopWaits::blockingWaitUntil(const std::function<bool()> &done)
{
    if (done()) return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] { if (done()) loop.quit(); });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace kz
