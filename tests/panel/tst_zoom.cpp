// The zoomed LED board: whole-number zoom by nearest neighbour (each pixel of the board at zoom 1
// becomes a square), its controls placed and sized to match, and the full screen centred on black.
#include "tst_zoom.h"

#include "fakeports.h"

#include "panel/chimeictl.h"
#include "panel/form1.h"
#include "panel/mdegit.h"

#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QTest>

using kz::Form1;

namespace {

// A board showing a stop: fares, a lit lamp-test cell, a blank one and a name in the strip.
void showStop(Form1 &f)
{
    f.setPicture(Form1::builtInPicture());
    f.ResetFareCells();
    for (int i = 1; i <= 40; ++i) f.setFare(i, qint16(i * 10));
    f.Degit(5)->ResetDegit(true);
    f.Degit(6)->ResetDegit(false);
    f.setStopName(QStringLiteral("東町"));
}

// The part r of the board at zoom 1, each pixel made a z x z square.
QImage squares(const QImage &one, const QRect &r, int z)
{
    return one.copy(r).scaled(r.size() * z, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

void TestZoom::everyPixelBecomesASquare_data()
{
    QTest::addColumn<int>("zoom");
    QTest::newRow("x2") << 2;
    QTest::newRow("x3") << 3;
    QTest::newRow("x4") << 4;
}

void TestZoom::everyPixelBecomesASquare()
{
    QFETCH(int, zoom);
    kztest::PanelPorts ports;
    Form1 one(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    Form1 zoomed(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    zoomed.setZoom(zoom);
    showStop(one);
    showStop(zoomed);
    const QImage a = one.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage b = zoomed.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(b.size(), a.size() * zoom);
    // The strip's dots, every fare cell (digits, lamp test, blank) and the board around them.
    QList<QRect> parts{one.ChimeiCtl()->geometry(), QRect(0, 0, 60, 236), QRect(100, 215, 535, 21)};
    for (int i = 1; i <= 40; ++i) parts << one.Degit(i)->geometry();
    for (const QRect &r : parts) {
        const QImage got = b.copy(QRect(r.topLeft() * zoom, r.size() * zoom));
        QVERIFY2(got == squares(a, r, zoom), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }
}

void TestZoom::controlsAndFontsFollowAndComeBack()
{
    kztest::PanelPorts ports;
    Form1 f(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    const QRect cell = f.Degit(13)->geometry(), label = f.lblSeiriNum(40)->geometry(), strip = f.ChimeiCtl()->geometry();
    const QRect clock = f.TimeDegit(1)->geometry();
    const qreal points = f.lblSeiriNum(7)->font().pointSizeF();
    f.SeirikenNumSet(2, 0); // label 1 gets its own size, which follows the zoom as well
    const qreal firstPoints = f.lblSeiriNum(1)->font().pointSizeF();
    f.setZoom(3);
    QCOMPARE(f.size(), QSize(1905, 708));
    QCOMPARE(f.Degit(13)->geometry(), QRect(cell.topLeft() * 3, cell.size() * 3));
    QCOMPARE(f.lblSeiriNum(40)->geometry(), QRect(label.topLeft() * 3, label.size() * 3));
    QCOMPARE(f.ChimeiCtl()->geometry(), QRect(strip.topLeft() * 3, strip.size() * 3));
    QCOMPARE(f.TimeDegit(1)->geometry(), QRect(clock.topLeft() * 3, clock.size() * 3));
    QCOMPARE(f.lblSeiriNum(7)->font().pointSizeF(), points * 3);
    QCOMPARE(f.lblSeiriNum(1)->font().pointSizeF(), firstPoints * 3);
    // The strip still counts in its own dots.
    QCOMPARE(f.ChimeiCtl()->windowHeight(), 192);
    f.SeirikenNumSet(0, 0);
    QCOMPARE(f.lblSeiriNum(1)->font().pointSizeF(), 11.0 * 3);
    f.setZoom(1);
    QCOMPARE(f.size(), QSize(635, 236));
    QCOMPARE(f.Degit(13)->geometry(), cell);
    QCOMPARE(f.lblSeiriNum(40)->geometry(), label);
    QCOMPARE(f.ChimeiCtl()->geometry(), strip);
    QCOMPARE(f.lblSeiriNum(7)->font().pointSizeF(), points);
    QCOMPARE(f.lblSeiriNum(1)->font().pointSizeF(), 11.0);
}

void TestZoom::zoomIsBounded()
{
    kztest::PanelPorts ports;
    Form1 f(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    f.setZoom(0);
    QCOMPARE(f.zoom(), 1);
    f.setZoom(9);
    QCOMPARE(f.zoom(), 4);
    QCOMPARE(f.size(), QSize(2540, 944));
}

void TestZoom::fullScreenCentresTheBoardOnBlackAndEscLeaves()
{
    kztest::PanelPorts ports;
    Form1 f(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    showStop(f);
    f.setZoom(2);
    f.show();
    f.setFullScreenOn(0);
    QVERIFY(f.isFullScreen());
    QCOMPARE(f.fullScreenIndex(), 0);
    const QSize screen = f.size();
    int z = 1;
    while (z < 4 && 635 * (z + 1) <= screen.width() && 236 * (z + 1) <= screen.height()) ++z;
    QCOMPARE(f.shownZoom(), z);
    const QPoint origin((screen.width() - 635 * z) / 2, (screen.height() - 236 * z) / 2);
    QCOMPARE(f.boardOrigin(), origin);
    QCOMPARE(f.Degit(1)->pos(), origin + QPoint(149, 40) * z);
    const QImage shot = f.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(shot.pixelColor(screen.width() - 1, screen.height() - 1), QColor(Qt::black));
    QVERIFY(shot.pixelColor(origin + QPoint(5, 100) * z) != QColor(Qt::black)); // the board's frame
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &esc);
    QVERIFY(!f.isFullScreen());
    QCOMPARE(f.fullScreenIndex(), -1);
    QCOMPARE(f.size(), QSize(1270, 472));
    QCOMPARE(f.boardOrigin(), QPoint());
    QCOMPARE(f.Degit(1)->pos(), QPoint(149, 40) * 2);
    // F11 goes in and out again.
    QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
    QCoreApplication::sendEvent(&f, &f11);
    QVERIFY(f.isFullScreen());
    QCoreApplication::sendEvent(&f, &f11);
    QVERIFY(!f.isFullScreen());
}

void TestZoom::aScrollStepMovesWhatIsShownAsADrawingWould()
{
    // Zoomed, a scroll step moves the pixels on the window and draws only the rows that come into
    // sight: what the window shows must be what a whole drawing gives, step after step.
    kztest::PanelPorts ports;
    Form1 f(ports.boxes, ports.dialogs, ports.desktop, ports.clock);
    f.setZoom(3);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    f.setStopName(QStringLiteral("総合運動公園北口前バスターミナル"));
    kz::ChimeiCtl_B *strip = f.ChimeiCtl();
    QVERIFY(strip->isScrolling());
    strip->advanceScroll(strip->ScrollStartWait() + 1);
    const QRect area(strip->geometry());
    for (int step = 0; step < 40; ++step) {
        strip->advanceScroll(3.0 + step % 5); // a few dots each time
        QCoreApplication::processEvents();
        const QImage onScreen = f.screen()->grabWindow(f.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(area);
        const QImage drawn = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(onScreen == drawn, qPrintable(QStringLiteral("step %1").arg(step)));
    }
}
