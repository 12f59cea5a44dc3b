#include "boardbench.h"
#include "paintwatch.h"

#include "app/program.h"
#include "app/shownprobe.h"
#include "console/frmctl.h"
#include "fare/farefile.h"
#include "fare/faretable.h"
#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "platform/cp932.h"
#include "preview/pluginhost.h"
#include "preview/ticket.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <sys/resource.h>

namespace kzbench {
namespace {

QByteArray hy3(int stops, int longNameAt = -1)
{
    QByteArray b;
    char raw[2];
    qToLittleEndian<quint16>(quint16(stops), raw);
    b.append(raw, 2);
    for (int s = 1; s <= stops; ++s) {
        const QString name = s == longNameAt ? QStringLiteral("総合運動公園北口前停留所") : QStringLiteral("停留所%1").arg(s);
        const QByteArray n = kz::cp932::encode(name);
        qToLittleEndian<quint16>(quint16(n.size()), raw);
        b.append(raw, 2);
        b += n;
        qToLittleEndian<qint16>(qint16(s), raw);
        b.append(raw, 2);
        for (int c = 1; c <= 150; ++c) {
            qToLittleEndian<qint16>(qint16(c <= s && c <= 40 ? 150 + 10 * (s - c) : 0), raw);
            b.append(raw, 2);
        }
    }
    return b;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct Started {
    double ms = 0;       // to the program's own line, after its first paint event
    double pixelsMs = -1; // to its windows' pixels on the X server, where they are watched
    long rssKiB = 0;
    bool ok = false;
};

// Starts a program that prints "shown rss_kb=N" once its windows have painted, timing that line
// and, where the X server can be watched, the drawing of `windows` windows onto the screen.
Started startOnce(const QString &exe, const QStringList &args, int windows, const QProcessEnvironment &env)
{
    std::unique_ptr<PaintWatch> watch = PaintWatch::open();
    if (watch) watch->watchNewWindows();
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setProcessEnvironment(env);
    const auto t0 = PaintWatch::Clock::now();
    QElapsedTimer t;
    t.start();
    p.start(exe, args);
    Started s;
    if (!p.waitForStarted(5000)) return s;
    QByteArray out;
    while (!out.contains('\n')) {
        if (watch) watch->poll(0);
        if (!p.waitForReadyRead(watch ? 1 : 10000) && p.state() != QProcess::Running) break;
        out += p.readAllStandardOutput();
        if (t.elapsed() > 20000) break;
    }
    s.ms = double(t.nsecsElapsed()) / 1e6;
    if (watch) {
        // The drawing the line's paint sent, and any that follows it at once.
        const auto drawn = watch->untilDrawn(windows, 30, 3000);
        if (drawn) s.pixelsMs = std::chrono::duration<double, std::milli>(*drawn - t0).count();
    }
    p.waitForFinished(5000);
    const int at = out.indexOf("rss_kb=");
    s.ok = at >= 0;
    if (s.ok) s.rssKiB = out.mid(at + 7).trimmed().toLong();
    return s;
}

} // namespace

// Runs events until the window (or any widget in it) has painted and no paint is pending, or a
// second has passed; the time since `since` at the end of the last paint.
double untilPainted(QWidget &w, const QElapsedTimer &since)
{
    struct Watch : QObject {
        QWidget *window = nullptr;
        double lastPaintEnd = -1;
        const QElapsedTimer *clock = nullptr;
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) {
                auto *wid = qobject_cast<QWidget *>(o);
                if (wid && wid->window() == window) pending = true;
            }
            return false;
        }
        bool pending = false;
    } watch;
    watch.window = w.window();
    watch.clock = &since;
    qApp->installEventFilter(&watch);
    QElapsedTimer limit;
    limit.start();
    double end = -1;
    while (limit.elapsed() < 1000) {
        watch.pending = false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.pending) end = double(since.nsecsElapsed()) / 1e6; // a paint ran in this pass
        else if (end >= 0) break;                                  // painted, and nothing more
    }
    qApp->removeEventFilter(&watch);
    return end >= 0 ? end : double(since.nsecsElapsed()) / 1e6;
}

static double cpuSeconds()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Processor share (percent of one core) while the event loop runs for ms.
double cpuShareDuring(int ms)
{
    const double c0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - c0) / (double(t.nsecsElapsed()) / 1e9);
}

void addStartFigures(Table &table, const QString &kazamiExe, const QString &bareExe, int runs)
{
    // The demo as a user starts it, on each board, with its settings file (made by the first run)
    // and a folder of its own for the configuration.
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const QString settings = dir.filePath(QStringLiteral("demo.in4"));
    const bool watched = PaintWatch::open() != nullptr;
    const QString to = watched ? QStringLiteral("to its windows' pixels (X damage)") : QStringLiteral("to its first paint");
    struct Case {
        QString name;
        QStringList args;
        double goal;
        Figure start, inside, rss;
    };
    std::vector<Case> cases;
    cases.push_back({QStringLiteral("LED"), {QStringLiteral("--board"), QStringLiteral("led")}, 1.3, {}, {}, {}});
    cases.push_back({QStringLiteral("LCD"), {QStringLiteral("--board"), QStringLiteral("lcd")}, 1.3, {}, {}, {}});
    Figure bare{QStringLiteral("start: bare Qt window %1 (baseline)").arg(to), {}, 0};
    Figure bareRss{QStringLiteral("memory of the bare window, MB (baseline)"), {}, 0};
    for (Case &c : cases) {
        c.start.name = QStringLiteral("start: kazami --demo, %1 board, %2").arg(c.name, to);
        c.inside.name = QStringLiteral("    same, inside the program at its first paint event");
        c.rss.name = QStringLiteral("memory after start, %1 board, MB (not ms)").arg(c.name);
    }
    // Alternate kazami's runs with the baseline's, and which goes first, so that both see the same
    // machine and neither always finds the other's pages warm.
    for (int i = 0; i < runs; ++i) {
        for (Case &c : cases) {
            const QStringList args = QStringList{QStringLiteral("--demo"), QStringLiteral("--settings"), settings,
                                                 QStringLiteral("--exit-when-shown")} + c.args;
            Started k, b;
            if (i % 2 == 0) {
                k = startOnce(kazamiExe, args, 2, env);
                b = startOnce(bareExe, {}, 1, env);
            } else {
                b = startOnce(bareExe, {}, 1, env);
                k = startOnce(kazamiExe, args, 2, env);
            }
            if (k.ok && (!watched || k.pixelsMs >= 0)) {
                c.start.ms.push_back(watched ? k.pixelsMs : k.ms);
                c.inside.ms.push_back(k.ms);
                c.rss.ms.push_back(double(k.rssKiB) / 1024.0);
            }
            if (b.ok && (!watched || b.pixelsMs >= 0)) {
                bare.ms.push_back(watched ? b.pixelsMs : b.ms);
                bareRss.ms.push_back(double(b.rssKiB) / 1024.0);
            }
        }
    }
    // Goals relative to the baseline measured in the same run.
    for (Case &c : cases) {
        c.start.goalMs = c.goal * quantile(bare.ms, 0.5);
        c.rss.goalMs = (c.name == QLatin1String("LCD") ? 1.2 : 1.25) * quantile(bareRss.ms, 0.5);
        table.add(c.start);
        table.add(c.inside);
    }
    table.add(bare);
    for (Case &c : cases) table.add(c.rss);
    table.add(bareRss);
}

void addBoardFigures(Table &table, int runs)
{
    QTemporaryDir dir;
    // The fare folder is the folder the program runs in when none is chosen.
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    write(dir.filePath(QStringLiteral("1.hy3")), hy3(30, 2));

    kz::Program program(dir.filePath(QStringLiteral("bench.in4")));
    program.start();
    kz::Form1 &panel = program.panel();
    kz::frmCtl &console = program.console();
    untilPainted(panel, QElapsedTimer());

    // Route setting on the keypad: 系統 1 区間 1 リセット; its three-second lamp test taken off.
    Figure route{QStringLiteral("route setting beyond its 3 s lamp test"), {}, 0};
    for (int i = 0; i < std::max(3, runs / 5); ++i) {
        for (int key : {10, 1, 11, 1}) console.CommandButton1(key)->click();
        QElapsedTimer t;
        t.start();
        console.Command1(1)->click();
        route.ms.push_back(untilPainted(panel, t) - 3000.0);
    }
    table.add(route);

    Figure step{QStringLiteral("step click to new fares and name painted"), {}, 16};
    for (int i = 0; i < runs; ++i) {
        QPushButton *button = console.Command2(i % 2 == 0 ? 1 : 0);
        QElapsedTimer t;
        t.start();
        button->click();
        step.ms.push_back(untilPainted(panel, t));
    }
    table.add(step);

    Figure rss{QStringLiteral("memory after a route and steps, MB (not ms, in the bench)"), {double(kz::residentKiB()) / 1024.0}, 0};
    table.add(rss);

    // Stop 2 has a name that scrolls; stop 1 does not. The figure starts after the pause before the
    // first pass (the name stands still meanwhile) and spans ten windows of passes and pauses.
    console.Command2(0)->click();
    console.Command2(1)->click();
    cpuShareDuring(panel.ChimeiCtl()->ScrollStartWait() + 100);
    Figure scroll{QStringLiteral("processor while a name scrolls, % of a core (not ms)"), {}, 2};
    for (int i = 0; i < 10; ++i) scroll.ms.push_back(cpuShareDuring(1000));
    table.add(scroll);
    // The same at the LED board's largest zoom, every dot a square of 4 x 4.
    panel.setZoom(kz::Form1::kMaxZoom);
    console.Command2(0)->click();
    console.Command2(1)->click();
    cpuShareDuring(panel.ChimeiCtl()->ScrollStartWait() + 100);
    Figure zoomed{QStringLiteral("processor while a name scrolls at x4, % of a core (not ms)"), {}, 3};
    for (int i = 0; i < 10; ++i) zoomed.ms.push_back(cpuShareDuring(1000));
    table.add(zoomed);
    panel.setZoom(1);
    console.Command2(0)->click();
    Figure idle{QStringLiteral("processor while idle, % of a core (not ms)"), {}, 0};
    for (int i = 0; i < 3; ++i) idle.ms.push_back(cpuShareDuring(2000));
    table.add(idle);

    QDir::setCurrent(oldCwd);
}

void addTicketFigures(Table &table, const QString &plugin, int runs)
{
    kz::preview::PluginHost host;
    QImage picture(230, 112, QImage::Format_RGB32);
    Figure f{QStringLiteral("ticket drawn at a stop, demo plug-in"), {}, 0};
    for (int i = 0; i <= runs; ++i) {
        kz::preview::TicketRequest r;
        r.plugin = plugin;
        r.stopName = QStringLiteral("停留所%1").arg(i);
        r.date = QStringLiteral("12-20-2026");
        r.time = QStringLiteral("09:10:00");
        r.route = 1;
        r.ticketNo = qint16(i + 1);
        r.recordNo = qint16(i + 1);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        QElapsedTimer t;
        t.start();
        const qint32 drawn = host.KZ4_DrawSeiriken(painter, r);
        // The first stop reads and parses the file: the figure is the stops after.
        if (i > 0 && drawn) f.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    table.add(f);
}

void addFareLoadFigures(Table &table, int runs)
{
    QTemporaryDir dir;
    for (int stops : {2, 40, 150, 301}) {
        const QString path = dir.filePath(QStringLiteral("%1.hy3").arg(stops));
        write(path, hy3(stops));
        Figure f{QStringLiteral("fare data file load, %1 stops").arg(stops), {}, 0};
        for (int i = 0; i < runs; ++i) {
            kz::FareTable t;
            kz::RouteState st;
            QElapsedTimer timer;
            timer.start();
            kz::FareFileReader reader(t, st);
            reader.open(path);
            reader.load();
            f.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        table.add(f);
    }
}

} // namespace kzbench
