/*
 * Turns SIGINT and SIGTERM into a single raisedNow. The handler only writes a byte to a socket
 * pair, because Qt must not be used inside a signal handler. The event loop then reads it and
 * calls raise().
 */
#include "interrupt.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kz::ctl {
namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int sig)
{
    // The next one is not caught: a command that does not stop can still be ended.
    std::signal(sig, SIG_DFL);
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &c, 1);
}

} // namespace

void Interrupt::raiseFor(Reason why)
{
    if (m_reason != None || why == None) return;
    m_reason = why;
    emit raisedNow();
}

void Interrupt::installSignals()
{
    // With the pair already open the handlers are set, so a second call does nothing.
    if (g_pipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_pipe) != 0) return;
    auto *notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        [[maybe_unused]] ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
        raise();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls cut short by the signal are resumed where the platform allows.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

} // namespace kz::ctl
