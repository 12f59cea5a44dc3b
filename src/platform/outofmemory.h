#pragma once
// The command-line tools' last word when memory runs out: a message on standard error and status 1,
// never an abort. What was being written is dropped by its writer (the old files stand).
#include <cstdio>
#include <new>

namespace kz {

template <typename Fn>
int runReportingOutOfMemory(const char *program, Fn fn)
{
    try {
        return fn();
    } catch (const std::bad_alloc &) {
        // Plain bytes: even a message's own text may not fit now.
        std::fprintf(stderr, "%s: メモリが足りません。書きかけのファイルは残していません。\n", program);
        return 1;
    }
}

} // namespace kz
