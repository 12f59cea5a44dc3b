#pragma once
// Faults for the writers' tests: a file-size limit (what a full disk does to a writer) set in a
// forked child, so that the test process itself keeps writing freely.
#include <QByteArray>
#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kztest {

struct ChildRun {
    int status = -1;    // fn's result, or 128 + the signal that ended the child
    QByteArray output;  // what fn put into its argument
};

// Runs fn(QByteArray &output) in a forked child; limit >= 0: its files may not grow past limit bytes.
template <typename Fn>
ChildRun inChild(Fn fn, qint64 limit = -1)
{
    int p[2];
    if (::pipe(p) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        if (limit >= 0) {
            rlimit r{};
            ::getrlimit(RLIMIT_FSIZE, &r);
            r.rlim_cur = rlim_t(limit);
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        QByteArray out;
        const int status = fn(out);
        const char *d = out.constData();
        qsizetype left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(p[1], d, size_t(left));
            if (n <= 0) break;
            d += n;
            left -= n;
        }
        ::_exit(status);
    }
    ::close(p[1]);
    ChildRun run;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n <= 0) break;
        run.output.append(buf, n);
    }
    ::close(p[0]);
    int st = 0;
    ::waitpid(pid, &st, 0);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return run;
}

template <typename Fn>
ChildRun underFileSizeLimit(qint64 limit, Fn fn)
{
    return inChild(fn, limit);
}

// A process started with this modifier runs under the file-size limit.
inline void limitFileSize(QProcess &p, qint64 limit)
{
    p.setChildProcessModifier([limit] {
        rlimit r{};
        ::getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &r);
    });
}

} // namespace kztest
