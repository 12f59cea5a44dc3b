#pragma once
// The command-line tools' last word when memory runs out: a message on standard error and status 1,
// never an abort. What was being written is dropped by its writer (the old files stand).
#include <cstdio>
#include <new>

namespace kz {

// The ends that come before or beside the tool's own code: a std::bad_alloc that reaches
// std::terminate (thrown where nothing can catch it: a constructor before the tool's own
// code, a thread of a library) and a fatal message of Qt's (a platform plug-in that could not be
// loaded into the memory left) both end with a message on standard error and status 1, not an
// abort. Other terminations abort as before. Called first thing in main().
void installLastWords(const char *program);

// Whether a thread can be started now (its stack mapped): a library that waits on a thread it
// could not start would wait for ever.
bool canStartThread();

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
