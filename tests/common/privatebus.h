#pragma once
// Test programs that use the session bus run on a private one of their own: ctest starts them
// under dbus-run-session, and one started by hand starts itself again under it, so that no test
// ever reaches the desktop's bus (where a running カザミ may hold jp.kazami.Board1).
#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace kztest {

inline void ensurePrivateBus(int argc, char **argv)
{
    if (qgetenv("KZ_PRIVATE_BUS") == "1") return;
    ::setenv("KZ_PRIVATE_BUS", "1", 1);
    std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    std::perror("dbus-run-session (Debian package dbus)");
    std::exit(2);
}

} // namespace kztest
