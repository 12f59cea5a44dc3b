/*
 * Ends a tool with a message and status 1 from the terminate and Qt message handlers that
 * installLastWords sets, and probes whether a thread can start.
 */
#include "platform/outofmemory.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <pthread.h>
#include <unistd.h>

namespace kz {
namespace {

const char *g_program = "kazami";
QtMessageHandler g_previous = nullptr;

[[noreturn]] void endForMemory()
{
    std::fprintf(stderr, "%s: メモリが足りません。書きかけのファイルは残していません。\n", g_program);
    std::fflush(stderr);
    ::_exit(1);
}

void onTerminate()
{
    // Null when terminate was called without an exception. Rethrowing reveals the type; anything
    // but std::bad_alloc goes on to abort.
    if (const std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc &) {
            endForMemory();
        } catch (...) {
        }
    }
    std::abort();
}

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (g_previous) g_previous(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s: 続けられません（%s）。メモリが足りないおそれがあります。\n", g_program,
                 message.toLocal8Bit().constData());
    std::fflush(stderr);
    ::_exit(1);
}

void *nothing(void *) { return nullptr; }

} // namespace

void installLastWords(const char *program)
{
    // Only the pointer is kept, so the string must outlive the handlers.
    g_program = program;
    std::set_terminate(onTerminate);
    // Install once: a second call would make g_previous onMessage itself, which would then call
    // itself without end.
    g_previous = qInstallMessageHandler(onMessage);
}

bool canStartThread()
{
    pthread_t t;
    if (::pthread_create(&t, nullptr, nothing, nullptr) != 0) return false;
    ::pthread_join(t, nullptr);
    return true;
}

} // namespace kz
