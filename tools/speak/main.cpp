/*
 * Passes the arguments, minus the program's name, to speaktool::run inside the out-of-memory
 * wrapper, once the application object exists.
 */
#include "speaktool.h"

#include "platform/outofmemory.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    return kz::runReportingOutOfMemory("kazami-speak", [&] { return kz::speaktool::run(args); });
}
