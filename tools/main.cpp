// kazami-fare: makes and checks the fare data files (.hy3) of カザミ.
#include "faretool.h"

#include "platform/outofmemory.h"

#include <QFile>

int main(int argc, char **argv)
{
    return kz::runReportingOutOfMemory("kazami-fare", [&] {
        QStringList args;
        for (int i = 1; i < argc; ++i) args.append(QFile::decodeName(argv[i]));
        QFile out;
        QFile err;
        out.open(stdout, QIODevice::WriteOnly);
        err.open(stderr, QIODevice::WriteOnly);
        const int status = kz::faretool::run(args, out, err);
        out.flush();
        err.flush();
        return status;
    });
}
