#pragma once
// A tool run under ever larger address-space limits (ulimit -v), from just above the least it
// needs to start to where it has all it needs: each run must end by itself, with status 0, or
// status 1 and a message, never a signal and never a hang.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace kztest {

struct LimitedRun {
    bool finished = false; // ended within the wait
    bool crashed = false;  // ended by a signal
    int status = -1;
    QString err;
};

// A fontconfig set-up whose cache is the tests' own: a program that runs out of memory while
// fontconfig writes its cache must not leave a cut cache in the system's folder (as root it may),
// where every later program would find no fonts.
inline QString privateFontConfig()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("fonts.conf"));
        QFile f(path);
        if (!dir.isValid() || !f.open(QIODevice::WriteOnly)) return QString();
        f.write(QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                               "<fontconfig>\n  <cachedir>%1</cachedir>\n"
                               "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n</fontconfig>\n")
                    .arg(dir.filePath(QStringLiteral("cache")))
                    .toUtf8());
        return path;
    }();
    return file;
}

inline LimitedRun runUnderAddressLimit(const QString &program, const QStringList &args, qint64 limit, int waitMs = 30000)
{
    QProcess p;
    if (const QString conf = privateFontConfig(); !conf.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
        p.setProcessEnvironment(env);
    }
    p.setChildProcessModifier([limit] {
        rlimit r{};
        r.rlim_cur = r.rlim_max = rlim_t(limit);
        ::setrlimit(RLIMIT_AS, &r);
    });
    p.start(program, args);
    LimitedRun run;
    run.finished = p.waitForFinished(waitMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished();
    }
    run.crashed = p.exitStatus() == QProcess::CrashExit;
    run.status = p.exitCode();
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The least limit (to a MiB) under which program with args ends with status 0, or 0 if none below
// `most`. Below it the system's loader itself may fail, before any of the program's code runs.
inline qint64 leastWorkingLimit(const QString &program, const QStringList &args, qint64 most = qint64(1) << 30)
{
    qint64 low = qint64(8) << 20; // fails
    qint64 high = most;           // works, once checked
    const LimitedRun top = runUnderAddressLimit(program, args, high);
    if (!top.finished || top.crashed || top.status != 0) return 0;
    while (high - low > (qint64(1) << 20)) {
        const qint64 mid = (low + high) / 2;
        const LimitedRun r = runUnderAddressLimit(program, args, mid);
        (r.finished && !r.crashed && r.status == 0 ? high : low) = mid;
    }
    return high;
}

} // namespace kztest
