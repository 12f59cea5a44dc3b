#include "platform/waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace kz::waits {
namespace {

std::function<void()> &repaintSlot() { static std::function<void()> f; return f; }
std::function<void(int)> &waitSlot() { static std::function<void(int)> f; return f; }

} // namespace

void repaintPass()
{
    if (repaintSlot()) { repaintSlot()(); return; }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void blockingWait(int milliseconds)
{
    if (waitSlot()) { waitSlot()(milliseconds); return; }
    if (milliseconds <= 0) { repaintPass(); return; }
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // Input stays queued until the loop ends; painting and timers go on.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void setRepaintPass(std::function<void()> fn) { repaintSlot() = std::move(fn); }
void setBlockingWait(std::function<void(int)> fn) { waitSlot() = std::move(fn); }

} // namespace kz::waits
