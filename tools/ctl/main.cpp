// kazami-ctl: drives a running カザミ over the session bus.
#include "boardclient.h"
#include "ctltool.h"
#include "drive.h"
#include "interrupt.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>

#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly);
    err.open(stderr, QIODevice::WriteOnly);
    kz::ctl::Interrupt interrupt;
    // The waiting commands stop cleanly on Ctrl-C; the others end at once as usual.
    if (!args.isEmpty() && (args.first() == QLatin1String("drive") || args.first() == QLatin1String("wait-stop")))
        interrupt.installSignals();
    kz::ctl::SystemDriveTime time(interrupt);
    std::unique_ptr<kz::ctl::BusBoard> board;
    const kz::ctl::Ports ports{[&]() -> kz::ctl::Board & {
                                   if (!board) board = std::make_unique<kz::ctl::BusBoard>(QDBusConnection::sessionBus(), interrupt);
                                   return *board;
                               },
                               time, interrupt};
    const int status = kz::ctl::run(args, ports, out, err);
    out.flush();
    err.flush();
    return status;
}
