// The LCD board's figures: a step to new pixels of both screens, a page turn's painting, and the
// processor between page turns, on the program as it runs with `--board lcd`.
#include "boardbench.h"
#include "paintwatch.h"

#include "app/boards.h"
#include "app/program.h"
#include "console/frmctl.h"
#include "lcd/lcdwindow.h"
#include "platform/cp932.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>

namespace kzbench {
namespace {

// A route whose every stop has forty fares: two pages of frames at the window's first size.
QByteArray fullRoute(int stops)
{
    QByteArray b;
    char raw[2];
    qToLittleEndian<quint16>(quint16(stops), raw);
    b.append(raw, 2);
    for (int s = 1; s <= stops; ++s) {
        const QByteArray n = kz::cp932::encode(s == 2 ? QStringLiteral("総合運動公園北口前") : QStringLiteral("本町%1丁目").arg(s));
        qToLittleEndian<quint16>(quint16(n.size()), raw);
        b.append(raw, 2);
        b += n;
        qToLittleEndian<qint16>(qint16(s), raw);
        b.append(raw, 2);
        for (int c = 1; c <= 150; ++c) {
            qToLittleEndian<qint16>(qint16(c <= 40 ? 150 + 10 * ((s + c) % 30) : 0), raw);
            b.append(raw, 2);
        }
    }
    return b;
}

} // namespace

void addLcdFigures(Table &table, int runs)
{
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    QDir::setCurrent(dir.path()); // the fare folder when none is chosen
    {
        QFile f(dir.filePath(QStringLiteral("1.hy3")));
        if (!f.open(QIODevice::WriteOnly) || f.write(fullRoute(30)) < 0) {
            std::fprintf(stderr, "kazami-bench: cannot write the LCD bench route\n");
            return;
        }
    }
    kz::Program program(dir.filePath(QStringLiteral("bench.in4")));
    program.chooseBoard(kz::BoardSettings::Style::Lcd, std::nullopt);
    program.start();
    kz::frmCtl &console = program.console();
    kz::lcd::LcdWindow *lcd = program.boards().lcdWindow();
    if (!lcd) {
        std::fprintf(stderr, "kazami-bench: the LCD board did not start\n");
        return;
    }
    untilPainted(*lcd, QElapsedTimer());
    for (int key : {10, 1, 11, 1}) console.CommandButton1(key)->click();
    console.Command1(1)->click();
    untilPainted(*lcd, QElapsedTimer());

    // Steps forward and back, each timed to both screens painted inside the program and, where
    // the X server can be watched, to the new pixels on the screen.
    std::unique_ptr<PaintWatch> watch = PaintWatch::open();
    if (watch) watch->watch(std::uint32_t(lcd->winId()));
    const auto steps = [&](const QString &size) {
        Figure inside{QStringLiteral("LCD: step click to both screens painted (inside), %1").arg(size), {}, watch ? 0.0 : 16.0};
        Figure pixels{QStringLiteral("LCD: step click to new pixels on the screen (X damage), %1").arg(size), {}, 16};
        for (int i = 0; i < runs; ++i) {
            QPushButton *button = console.Command2(i % 2 == 0 ? 1 : 0);
            if (watch) watch->clear();
            const auto t0 = PaintWatch::Clock::now();
            QElapsedTimer t;
            t.start();
            button->click();
            inside.ms.push_back(untilPainted(*lcd, t));
            if (watch) {
                const auto drawn = watch->untilDrawn(1, 40, 3000, [] { QCoreApplication::processEvents(); });
                if (drawn) pixels.ms.push_back(std::chrono::duration<double, std::milli>(*drawn - t0).count());
            }
        }
        table.add(inside);
        if (watch) table.add(pixels);
    };
    steps(QStringLiteral("1280 x 360"));
    lcd->resize(1920, 540);
    untilPainted(*lcd, QElapsedTimer());
    steps(QStringLiteral("1920 x 540"));
    // The screen's whole size, as full screen gives it (the bench's display has no window manager
    // to take full screen; the window is made the screen's size at its corner instead).
    const QRect screen = lcd->screen()->geometry();
    if (screen.width() >= 1920 && screen.height() >= 1080) {
        lcd->setGeometry(QRect(screen.topLeft(), QSize(1920, 1080)));
        untilPainted(*lcd, QElapsedTimer());
        steps(QStringLiteral("1920 x 1080 (a full screen)"));
    }

    // Between turns (every 5 s) nothing runs: measured over windows that hold one turn each, its
    // painting included.
    Figure idle{QStringLiteral("LCD: processor between turns, % of a core (not ms)"), {}, 1};
    for (int i = 0; i < 3; ++i) idle.ms.push_back(cpuShareDuring(4000));
    table.add(idle);
    lcd->hide();
    QDir::setCurrent(oldCwd);
}

} // namespace kzbench
