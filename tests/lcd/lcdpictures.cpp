// Pictures to look at: the LCD board's screens in both themes (ninja kz_lcdpictures; writes PNGs
// into the folder given, the current one by default).
#include "fare/faretable.h"
#include "lcd/lcdboard.h"
#include "lcd/lcdpainter.h"
#include "platform/clock.h"
#include "platform/fonts.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QElapsedTimer>

#include <cstdio>

using namespace kz;
using namespace kz::lcd;

// Fills a made-up route of five stops, drives an LcdBoard through it and paints each state to its
// own PNG, printing paint times on the way. The board keeps its state between pictures, so each
// one depends on the calls before it. Time stands still at the value held here until main moves
// it, which makes page and language turns repeatable.
struct SetClock final : Clock {
    QDateTime t = QDateTime(QDate(2026, 12, 20), QTime(9, 41, 0));
    QDateTime now() const override { return t; }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    installFontSubstitutions();
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    const QStringList stops{QStringLiteral("東町ターミナル"), QStringLiteral("市役所前"), QStringLiteral("中央公園"),
                            QStringLiteral("県立総合病院前"), QStringLiteral("西町二丁目")};
    FareData d;
    d.state.RouteText = QStringLiteral("12");
    d.state.RecordCount = qint16(stops.size());
    for (int n = 1; n <= stops.size(); ++n) {
        d.table.SetFareData(n, 1, stops[n - 1]);
        // Ticket k is stored in column k + 2 and read back as Column[k - 1]. The remainder keeps
        // fares between 170 and 390: stop 2, ticket 1 gives 170 + 10 * (9 % 23) = 260.
        for (int k = 1; k <= 40; ++k) d.table.SetFareData(n, k + 2, 170 + 10 * ((k * 7 + n) % 23));
    }
    SetClock clock;
    LcdBoard b(clock);
    b.setBacklight(2);
    StopNames names;
    names.add({stops[1], QStringLiteral("しやくしょまえ"), {{QStringLiteral("en"), QStringLiteral("City Hall")},
                                                         {QStringLiteral("zh-Hans"), QStringLiteral("市政府前")},
                                                         {QStringLiteral("ko"), QStringLiteral("시청 앞")}}});
    names.add({stops[2], QStringLiteral("ちゅうおうこうえん"), {}});
    names.add({stops[3], QStringLiteral("けんりつそうごうびょういんまえ"), {}});
    b.setNamesSource([names](const QString &) { return names; });
    const auto shot = [&](const QString &file, const QSize &size, const Theme &t) {
        // The pixels start uninitialised, so paintBoard has to cover the whole size.
        QImage image(size, QImage::Format_RGB32);
        QPainter p(&image);
        paintBoard(p, size, b.view(size), t);
        p.end();
        image.save(out.filePath(file));
    };
    // Cells first, then stopShown, the order in which the fare operation sends a step.
    for (int k = 1; k <= 40; ++k) b.setFare(k, d.table.record(2).Column[std::size_t(k - 1)]);
    b.stopShown(2, d, false);
    shot(QStringLiteral("lcd-white.png"), QSize(1280, 360), Theme::white());
    // How long a picture takes, at both sizes (after a first that fills the caches).
    for (const QSize size : {QSize(1280, 360), QSize(1920, 540)}) {
        QImage image(size, QImage::Format_RGB32);
        // Two stops, so that each timed picture differs from the one before. The board is left at
        // stop 3 for the pictures that follow.
        for (int stop : {2, 3}) {
            for (int k = 1; k <= 40; ++k) b.setFare(k, d.table.record(stop).Column[std::size_t(k - 1)]);
            b.stopShown(stop, d, false);
            QElapsedTimer t;
            t.start();
            QPainter p(&image);
            paintBoard(p, size, b.view(size), Theme::white());
            p.end();
            std::printf("%dx%d stop %d: %.1f ms\n", size.width(), size.height(), stop, double(t.nsecsElapsed()) / 1e6);
        }
    }
    shot(QStringLiteral("lcd-black.png"), QSize(1280, 360), Theme::black());
    shot(QStringLiteral("lcd-white-full.png"), QSize(1920, 1080), Theme::white());
    shot(QStringLiteral("lcd-white-800x600.png"), QSize(800, 600), Theme::white());
    shot(QStringLiteral("lcd-white-1920.png"), QSize(1920, 540), Theme::white());
    // Forty fares fill two pages, 24 frames and 16, so one turn brings up the second page.
    clock.t = clock.t.addMSecs(Cycle::kTurnMs);
    shot(QStringLiteral("lcd-en.png"), QSize(1280, 360), Theme::white());
    // Three turns in all, an odd number, so the second page again.
    clock.t = clock.t.addMSecs(Cycle::kTurnMs * 2);
    shot(QStringLiteral("lcd-ko-page2.png"), QSize(1280, 360), Theme::black());
    {
        // A name far too long for the board, and a route that comes back where it began.
        FareData loop = d;
        // The last stop now has the first one's name, which makes the route a loop.
        loop.table.SetFareData(5, 1, stops[0]);
        loop.table.SetFareData(3, 1, QString(300, QChar(0x9577)));
        b.stopShown(2, loop, false);
        shot(QStringLiteral("lcd-long-loop.png"), QSize(1280, 360), Theme::white());
        b.stopShown(2, d, false);
    }
    b.lampTest(true, d);
    shot(QStringLiteral("lcd-start.png"), QSize(1280, 360), Theme::white());
    // Ending the lamp test keeps the start screen up until the next stopShown.
    b.lampTest(false, d);
    // A zero fare leaves its frame out, so five frames remain.
    for (int k = 1; k <= 40; ++k) b.setFare(k, k <= 5 ? d.table.record(5).Column[std::size_t(k - 1)] : 0);
    b.stopShown(5, d, true);
    shot(QStringLiteral("lcd-last.png"), QSize(1280, 360), Theme::black());
    return 0;
}
