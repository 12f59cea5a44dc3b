// kazami-ctl: drives a running カザミ over the session bus.
#include "boardclient.h"
#include "platform/appinfo.h"
#include "ctltool.h"
#include "drive.h"
#include "interrupt.h"

#include "platform/outofmemory.h"
#include "platform/standardoutput.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>

#include <cstdio>
#include <memory>

#include <unistd.h>

namespace {
const QString kConnection = QStringLiteral("kazami-ctl");
}

int main(int argc, char **argv)
{
    kz::appinfo::quietQtNotes();
    kz::installLastWords("kazami-ctl");
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    kz::StandardOutput out;
    QFile err;
    err.open(stderr, QIODevice::WriteOnly);
    kz::ctl::Interrupt interrupt;
    // The waiting commands stop cleanly on Ctrl-C; the others end at once as usual.
    if (!args.isEmpty() && QStringList{QStringLiteral("drive"), QStringLiteral("wait-stop"), QStringLiteral("follow"),
                                       QStringLiteral("record")}.contains(args.first()))
        interrupt.installSignals();
    kz::ctl::SystemDriveTime time(interrupt);
    std::unique_ptr<kz::ctl::BusBoard> board;
    const kz::ctl::Ports ports{[&]() -> kz::ctl::Board & {
                                   // Qt's bus thread that cannot start is waited on for ever: memory is told instead.
                                   if (!board && !kz::canStartThread()) throw std::bad_alloc();
                                   if (!board)
                                       board = std::make_unique<kz::ctl::BusBoard>(
                                           QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection), interrupt);
                                   return *board;
                               },
                               time, interrupt};
    const int status = kz::finishStandardOutput(
        "kazami-ctl", out, err, kz::runReportingOutOfMemory("kazami-ctl", [&] { return kz::ctl::run(args, ports, out, err); }));
    err.flush();
    const bool connected = board != nullptr;
    board.reset();
    if (connected) QDBusConnection::disconnectFromBus(kConnection);
    // Ended without the static destructors: Qt's bus thread may still be reading a message that
    // came in late (the bus's NameAcquired), and would read it with Qt's types already gone.
    std::fflush(nullptr);
    ::_exit(status);
}
