/*
 * Counts the watched windows down by their first paint events and, when the last one has painted,
 * prints the process's memory and ends the event loop.
 */
#include "app/shownprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace kz {

ShownProbe::ShownProbe(std::initializer_list<QWidget *> windows)
{
    for (QWidget *w : windows) {
        m_waiting.insert(w);
        w->installEventFilter(this);
    }
}

bool ShownProbe::eventFilter(QObject *watched, QEvent *event)
{
    // remove() is true only for a window still waiting, so a repaint neither counts twice nor
    // queues a second printout.
    if (event->type() == QEvent::Paint && m_waiting.remove(watched) && m_waiting.isEmpty()) {
        // After this paint has finished.
        QTimer::singleShot(0, qApp, [] {
            std::printf("shown rss_kb=%ld\n", residentKiB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return false;
}

long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // A line such as "VmRSS:   51200 kB" loses its six-character label, and the first word left,
    // 51200, is the result.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace kz
