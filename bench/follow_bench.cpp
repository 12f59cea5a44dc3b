// The follow's figure: from a GTFS-Realtime message handed to kazami-ctl's follow to the LCD
// board's new pixels (both screens painted), through the board's D-Bus service as in use: the
// follow's reading, its verified step (Forward and the state read back over the bus), the board's
// step and its painting. Run on a private session bus (scripts/bench starts one).
#include "benchtable.h"
#include "paintwatch.h"

#include "app/application.h"
#include "app/boards.h"
#include "app/program.h"
#include "dbus/boardbus.h"
#include "faretool.h"
#include "follow.h"
#include "interrupt.h"
#include "lcd/lcdwindow.h"
#include "platform/appinfo.h"
#include "realtime/realtime.h"

#include <QApplication>
#include <QBuffer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

using namespace kz::ctl;
namespace rt = kz::realtime;

namespace {

// Replaces the file's whole content, since WriteOnly truncates, and writes it as UTF-8, the
// encoding GTFS prescribes. The folder has to exist already: opening a file does not make one.
bool put(const QString &path, const QString &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// A feed of one trip B1 over `stops` stops, a minute apart.
bool writeFeed(const QString &dir, int stops)
{
    // Every stop is in zone Z1, so the single rule Z1 to Z1 below gives any pair of stops the fare
    // F of 210. Stop 2 gets the long name, the others short numbered ones.
    QString st = QStringLiteral("stop_id,stop_name,zone_id\n");
    QString times = QStringLiteral("trip_id,arrival_time,departure_time,stop_id,stop_sequence\n");
    for (int i = 1; i <= stops; ++i) {
        st += QStringLiteral("S%1,%2,Z1\n").arg(i).arg(i == 2 ? QStringLiteral("総合運動公園北口前") : QStringLiteral("本町%1丁目").arg(i));
        // The index counts minutes from eight o'clock and carries into the hour: i = 61 gives 8 +
        // 1 and 1, so 09:01:00. The zero padding to two digits keeps the fixed form of a GTFS
        // time.
        const QString t = QStringLiteral("%1:%2:00").arg(8 + i / 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        // Both %1 take the time and both %2 the index, so i = 3 gives "B1,08:03:00,08:03:00,S3,3".
        // The stop_sequence is therefore i itself, the number main() puts in each message's
        // stopSequence.
        times += QStringLiteral("B1,%1,%1,S%2,%2\n").arg(t).arg(i);
    }
    // The folder comes first because put() cannot create it; the chain after it stops at the first
    // file that fails.
    QDir().mkpath(dir);
    return put(dir + QStringLiteral("/agency.txt"), QStringLiteral("agency_id,agency_name,agency_url,agency_timezone\nA,カザミ交通,https://example.invalid/,Asia/Tokyo\n")) &&
           put(dir + QStringLiteral("/routes.txt"), QStringLiteral("route_id,agency_id,route_short_name,route_long_name,route_type\nR,A,1,本町線,3\n")) &&
           put(dir + QStringLiteral("/calendar.txt"), QStringLiteral("service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date\nD,1,1,1,1,1,1,1,20250101,20351231\n")) &&
           put(dir + QStringLiteral("/trips.txt"), QStringLiteral("route_id,service_id,trip_id,trip_headsign\nR,D,B1,本町%1丁目行\n").arg(stops)) &&
           put(dir + QStringLiteral("/fare_attributes.txt"), QStringLiteral("fare_id,price,currency_type,payment_method,transfers\nF,210,JPY,0,0\n")) &&
           put(dir + QStringLiteral("/fare_rules.txt"), QStringLiteral("fare_id,route_id,origin_id,destination_id\nF,,Z1,Z1\n")) &&
           put(dir + QStringLiteral("/stops.txt"), st) && put(dir + QStringLiteral("/stop_times.txt"), times);
}

// Paint events of one window, from the moment a message is handed in.
struct PaintWatch : QObject {
    // The top-level window to compare with. It is set before the filter is installed.
    QWidget *window = nullptr;
    bool painted = false;
    // Installed on the application, so it sees the events of all objects in the main thread and
    // has to pick out the widgets of its window. It runs before the event is delivered: painted
    // means that a paint is about to run, and the time is taken by settle() once processEvents has
    // returned. Returning false lets the event go on to its receiver.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint || e->type() == QEvent::UpdateRequest) {
            auto *w = qobject_cast<QWidget *>(o);
            if (w && w->window() == window) painted = true;
        }
        return false;
    }
};

// The messages, one a stop; each one's time from its handing in to the last paint it caused,
// inside the program and, where the X server can be watched, to the pixels on the screen.
class BenchSource final : public MessageSource {
public:
    // The messages are taken over, but the window, the figures and the screen watch are only
    // referred to and must outlive this object. main() declares them outside the block the source
    // lives in.
    BenchSource(std::vector<QByteArray> messages, QWidget &window, kzbench::Figure &figure, kzbench::Figure &pixels,
                kzbench::PaintWatch *screen)
        : m_messages(std::move(messages)), m_figure(figure), m_pixels(pixels), m_screen(screen)
    {
        m_watch.window = &window;
        qApp->installEventFilter(&m_watch);
    }
    ~BenchSource() override { qApp->removeEventFilter(&m_watch); }
    // The follow pulls its messages from here, so one call closes the timing of the message before
    // and opens that of the next; the follow's own work lies between two calls. With 17 messages,
    // calls 1 and 2 record nothing, call 3 times the second message, and call 18 times the last
    // before it returns End.
    Fetched next() override
    {
        // The first message stands at the first stop, just after the route's setting: not timed.
        if (m_next > 1) {
            m_figure.ms.push_back(settle());
            if (m_screen) {
                // The board paints in this same process, so its events have to run while the X
                // server is being watched; without the callback no new drawing could come. A wait
                // that ends without a result adds no entry.
                const auto drawn = m_screen->untilDrawn(1, 40, 3000, [] { QCoreApplication::processEvents(); });
                if (drawn) m_pixels.ms.push_back(std::chrono::duration<double, std::milli>(*drawn - m_t0).count());
            }
        }
        // Tested only after the timing above, so that the last message is timed as well.
        if (m_next >= m_messages.size()) return {Fetched::End, {}, {}};
        settle(); // nothing of before counts
        if (m_screen) {
            // Drawing still on its way from the message before is waited for and then cleared, or
            // it would be taken as the answer to the next one.
            m_screen->untilDrawn(1, 40, 200, [] { QCoreApplication::processEvents(); });
            m_screen->clear();
        }
        // Reset after settle(), which writes both of these itself.
        m_watch.painted = false;
        m_lastPaint = -1;
        // Two clocks start at the same moment: m_t0 is on the clock that untilDrawn() answers in,
        // m_arrived serves the time inside the program.
        m_t0 = kzbench::PaintWatch::Clock::now();
        m_arrived.start();
        return {Fetched::Message, m_messages[m_next++], {}};
    }
    bool live() const override { return false; }

private:
    // Runs events until a pass paints nothing after one that did (or a second); the last paint's end.
    double settle()
    {
        QElapsedTimer limit;
        limit.start();
        // A paint may have run during the follow's own work, before this call. When it ended is
        // not known, so the present moment stands for it, which can only make the figure longer.
        if (m_watch.painted) m_lastPaint = double(m_arrived.nsecsElapsed()) / 1e6;
        while (limit.elapsed() < 1000) {
            // Cleared before each pass, so the flag tells of this pass alone. A pass that paints
            // at 12 ms followed by one that paints nothing ends the loop with 12; a second paint
            // at 20 ms would move the result to 20.
            m_watch.painted = false;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (m_watch.painted) m_lastPaint = double(m_arrived.nsecsElapsed()) / 1e6;
            else if (m_lastPaint >= 0) break;
        }
        return m_lastPaint;
    }

    std::vector<QByteArray> m_messages;
    kzbench::Figure &m_figure;
    kzbench::Figure &m_pixels;
    // Not owned; null where the X server cannot be watched, and then only the time inside the
    // program is taken.
    kzbench::PaintWatch *m_screen;
    kzbench::PaintWatch::Clock::time_point m_t0;
    PaintWatch m_watch;
    // Index of the next message to hand out, and so also the number handed out so far.
    std::size_t m_next = 0;
    QElapsedTimer m_arrived;
    double m_lastPaint = -1;
};

} // namespace

int main(int argc, char **argv)
{
    // Qt reads its environment variables while the QApplication is being built, so changes to the
    // environment have to come before it.
    kz::prepareEnvironment();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // At least 3; text that is not a number reads as 0 and becomes 3 too.
    const int runs = argc > 1 ? std::max(3, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
    if (!QDBusConnection::sessionBus().isConnected()) {
        out << "kazami-follow-bench: no session bus (scripts/bench runs it under dbus-run-session)\n";
        return 2;
    }
    // One stop and one message each. The first message is not timed, so 15 runs make 17 messages
    // and 16 timings.
    const int stops = runs + 2;
    QTemporaryDir dir;
    const QString feed = dir.filePath(QStringLiteral("feed"));
    const QString fares = dir.filePath(QStringLiteral("fares"));
    // Collects what the import says, to be shown only if it fails.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // The feed has to be complete before the import reads it; a failed write skips the import.
    if (!writeFeed(feed, stops) || kz::faretool::importGtfs(feed, fares, std::nullopt, false, sink, sink) != 0) {
        out << "kazami-follow-bench: cannot make the route\n" << QString::fromUtf8(sink.data());
        return 2;
    }
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(fares); // the fare folder when none is chosen
    kz::Program program(dir.filePath(QStringLiteral("bench.in4")));
    program.chooseBoard(kz::BoardSettings::Style::Lcd, std::nullopt);
    program.start();
    kz::lcd::LcdWindow *lcd = program.boards().lcdWindow();
    QElapsedTimer limit;
    limit.start();
    // The service is registered from this process, so events must run while waiting for it. The
    // test is repeated below because the loop may also end by its time limit.
    while (limit.elapsed() < 20000 && !QDBusConnection::sessionBus().interface()->isServiceRegistered(kz::bus::kService))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!lcd || !QDBusConnection::sessionBus().interface()->isServiceRegistered(kz::bus::kService)) {
        out << "kazami-follow-bench: the board or its service did not start\n";
        return 2;
    }

    std::vector<QByteArray> messages;
    // Message k puts the vehicle of trip B1 at stop k, a minute after the message before, so each
    // one is a single step onward for the board.
    for (int k = 1; k <= stops; ++k) {
        rt::Message m;
        m.timestamp = 1743462000 + 60 * k;
        rt::VehicleReport v;
        v.tripId = QStringLiteral("B1");
        v.vehicleId = QStringLiteral("V1");
        v.stopSequence = quint32(k);
        v.status = rt::StopStatus::StoppedAt;
        v.timestamp = m.timestamp;
        m.vehicles.push_back(v);
        rt::TripReport t;
        t.tripId = QStringLiteral("B1");
        rt::StopTimeReport s;
        s.sequence = quint32(k);
        s.arrivalDelay = 200;
        t.stops.push_back(s);
        m.trips.push_back(t);
        messages.push_back(rt::writeMessage(m));
    }
    std::unique_ptr<kzbench::PaintWatch> screen = kzbench::PaintWatch::open();
    if (screen) screen->watch(std::uint32_t(lcd->winId()));
    // The goal of 50 ms goes with the figure nearest to what a passenger sees: the pixels where
    // the screen can be watched, and otherwise this one. With a screen its goal is 0, which the
    // table shows for information only.
    kzbench::Figure figure{QStringLiteral("follow: a message handed in to the LCD painted (inside), one stop, over D-Bus"), {},
                           screen ? 0.0 : 50.0};
    kzbench::Figure pixels{QStringLiteral("follow: a message handed in to new pixels on the screen (X damage)"), {}, 50};
    int status = 0;
    {
        TripBook book;
        QString error;
        if (!book.open(feed, std::nullopt, &error)) {
            out << "kazami-follow-bench: " << error << "\n";
            return 2;
        }
        // A connection of its own makes the follow a separate client on the bus, not a sharer of
        // the process-wide sessionBus().
        const QString connection = QStringLiteral("follow-bench");
        {
            Interrupt interrupt;
            BusBoard board(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection), interrupt);
            BenchSource source(std::move(messages), *lcd, figure, pixels, screen.get());
            QBuffer said, failed;
            said.open(QIODevice::WriteOnly);
            failed.open(QIODevice::WriteOnly);
            const FollowWhat what{FollowWhat::TripId, QStringLiteral("B1"), 0};
            status = follow(book, what, source, board, interrupt, said, failed);
            if (status != 0) out << "kazami-follow-bench: the follow failed\n" << QString::fromUtf8(said.data() + failed.data());
        }
        // Only after the inner block has ended, so that the board object holding this connection
        // is gone before the connection is closed by its name.
        QDBusConnection::disconnectFromBus(connection);
    }
    out << "follow on the LCD board at 1280 x 360, " << figure.ms.size() << " messages\n\n";
    kzbench::Table table;
    table.add(figure);
    // Without a screen the figure has no entries and would show as a median of 0, so its row is
    // left out.
    if (screen) table.add(pixels);
    const bool met = table.print(out);
    out.flush();
    lcd->hide();
    QDir::setCurrent(oldCwd);
    program.endWithoutAsking();
    // 0 when the follow succeeded and the goals are met, 1 when either is not so; 2 is kept for a
    // bench that could not be set up.
    return status == 0 && met ? 0 : 1;
}
