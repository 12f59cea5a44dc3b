#include "speaktool.h"
#include "platform/appinfo.h"

#include "platform/outofmemory.h"

#include <QCoreApplication>

#include <csignal>

int main(int argc, char **argv)
{
    kz::appinfo::quietQtNotes();
    // A file-size limit is a write error to report, not a signal that ends the tool: ignored before
    // anything (a voice library, a thread) is started that might write first.
    struct sigaction current {};
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGXFSZ, &ignore, nullptr);
    }
    return kz::runReportingOutOfMemory("kazami-speak", [&] {
        QCoreApplication app(argc, argv);
        QStringList args = app.arguments();
        args.removeFirst();
        return kz::speaktool::run(args);
    });
}
