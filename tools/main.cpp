// kazami-fare: makes and checks the fare data files (.hy3) of カザミ.
#include "faretool.h"

#include <QFile>

#include <cstdio>
#include <new>

int main(int argc, char **argv)
{
    try {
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
    } catch (const std::bad_alloc &) {
        // Even the message's own text may not fit: plain bytes.
        std::fputs("kazami-fare: メモリが足りません。\n", stderr);
        return 1;
    }
}
