// The LCD board's pictures: frames at two sizes, pages and languages turned by a set clock, the
// start screen, display clear, brightness, fonts, and its window.
#include "testmain.h"

#include "fare/faretable.h"
#include "lcd/lcdboard.h"
#include "lcd/lcdpainter.h"
#include "lcd/lcdwindow.h"
#include "platform/clock.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QPainter>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

using namespace kz;
using namespace kz::lcd;

namespace {

struct SetClock final : Clock {
    QDateTime t = QDateTime(QDate(2026, 12, 20), QTime(9, 41, 0));
    QDateTime now() const override { return t; }
    void advance(qint64 ms) { t = t.addMSecs(ms); }
};

const QStringList kStops{QStringLiteral("東町ターミナル"), QStringLiteral("市役所前"), QStringLiteral("中央公園"),
                         QStringLiteral("東京駅"), QStringLiteral("西町")};

// A route of five stops; at stop n tickets 1..n have fares (so the first stop has one frame),
// all forty when `allFares`.
FareData route(bool allFares)
{
    FareData d;
    d.state.RouteText = QStringLiteral("00012");
    d.state.RecordCount = qint16(kStops.size());
    d.state.Section = 1;
    for (int n = 1; n <= kStops.size(); ++n) {
        d.table.SetFareData(n, 1, kStops[n - 1]);
        d.table.SetFareData(n, 2, n);
        for (int k = 1; k <= 40; ++k)
            d.table.SetFareData(n, k + 2, allFares || k <= n ? 160 + 10 * k + n : 0);
    }
    return d;
}

// What the fare operation sends for record n.
void show(LcdBoard &b, const FareData &d, int n, bool night = false)
{
    for (int k = 1; k <= 40; ++k) b.setFare(k, d.table.record(n).Column[std::size_t(k - 1)]);
    b.stopShown(n, d, night);
}

QImage picture(LcdBoard &b, const QSize &size, const Theme &theme = Theme::white())
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    paintBoard(p, size, b.view(size), theme);
    return image;
}

bool near(QRgb a, const QColor &b, int tolerance = 12)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// A point of frame i's number band that its text never covers.
QPoint bandPoint(const FareGrid &g, int i)
{
    const QRectF cell = g.frameRect(i);
    const qreal gap = qMax<qreal>(1, cell.height() * 0.055);
    const QRectF f = cell.adjusted(gap, gap, -gap, -gap);
    return QPointF(f.left() + f.width() * 0.05, f.top() + f.height() * 0.19).toPoint();
}

int framesDrawn(const QImage &image, const FareGrid &g, const Theme &t)
{
    int n = 0;
    for (int i = 0; i < g.perPage; ++i)
        if (near(image.pixel(bandPoint(g, i)), t.numberBack)) ++n;
    return n;
}

// Pixels of a region that are not the background.
int ink(const QImage &image, const QRectF &r, const QColor &background)
{
    int n = 0;
    const QRect area = r.toAlignedRect() & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(image.pixel(x, y), background, 40)) ++n;
    return n;
}

QImage region(const QImage &image, const QRectF &r) { return image.copy(r.toAlignedRect()); }

QRectF nameRegion(const QSize &size)
{
    const QRectF s = screensFor(size).right;
    return QRectF(s.left(), s.top() + s.height() * 0.40, s.width(), s.height() * 0.3);
}

StopNames names()
{
    StopNames n;
    n.add({kStops[0], QStringLiteral("ひがしまちたーみなる"),
           {{QStringLiteral("zh-Hans"), QStringLiteral("东町总站")}, {QStringLiteral("ko"), QStringLiteral("히가시마치 터미널")}}});
    n.add({kStops[1], QStringLiteral("しやくしょまえ"), {{QStringLiteral("en"), QStringLiteral("City Hall")}}});
    return n;
}

} // namespace

class TestLcdPictures : public QObject {
    Q_OBJECT
private slots:
    void framesFitAtTwoSizes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("first size") << QSize(1280, 360);
        QTest::newRow("1920 x 540") << QSize(1920, 540);
    }
    void framesFitAtTwoSizes()
    {
        QFETCH(QSize, size);
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(2);
        const FareData d = route(true);
        show(b, d, 2);
        const View v = b.view(size);
        const QImage image = picture(b, size);
        QCOMPARE(image.size(), size);
        // Forty fares: a page of 4 x 6 frames, every one drawn where the grid says.
        QCOMPARE(v.grid.rows, 4);
        QCOMPARE(v.grid.cols, 6);
        QCOMPARE(framesDrawn(image, v.grid, Theme::white()), 24);
        // Drawn at the window's size: the frames stand at the same share of it at both sizes.
        const View first = b.view(QSize(1280, 360));
        const qreal scale = size.width() / 1280.0;
        for (int i : {0, 7, 23}) {
            const QPointF a = v.grid.frameRect(i).topLeft();
            const QPointF e = first.grid.frameRect(i).topLeft() * scale;
            QVERIFY2((a - e).manhattanLength() < 1.0, qPrintable(QStringLiteral("frame %1").arg(i)));
        }
        // The fare's digits grow with the frame: ink in the fare half of frame 0 scales with area.
        const QRectF f = v.grid.frameRect(0);
        const QRectF fareHalf(f.left(), f.top() + f.height() * 0.45, f.width(), f.height() * 0.5);
        const int inkHere = ink(image, fareHalf, Theme::white().frameBack);
        QImage small = picture(b, QSize(1280, 360));
        const QRectF f0 = first.grid.frameRect(0);
        const int inkFirst = ink(small, QRectF(f0.left(), f0.top() + f0.height() * 0.45, f0.width(), f0.height() * 0.5),
                                 Theme::white().frameBack);
        QVERIFY(inkFirst > 50);
        QVERIFY2(qAbs(inkHere / (scale * scale) - inkFirst) < inkFirst * 0.25,
                 qPrintable(QStringLiteral("%1 %2").arg(inkHere).arg(inkFirst)));
    }

    void framesWithoutFareAreLeftOut()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(2);
        const FareData d = route(false);
        QSignalSpy pictures(&b, &LcdBoard::changed);
        show(b, d, 3); // tickets 1..3 have fares
        QCOMPARE(pictures.size(), 1); // one picture a step, not one per cell
        b.setFare(20, -1);
        b.setCellText(40, QStringLiteral("00012")); // an information cell showing the route
        const QSize size(1280, 360);
        View v = b.view(size);
        QCOMPARE(int(v.frames.size()), 5);
        QCOMPARE(v.frames[3].ticket, 20);
        QCOMPARE(v.frames[3].fare, QStringLiteral("-1"));
        QCOMPARE(v.frames[4].fare, QStringLiteral("00012"));
        QCOMPARE(framesDrawn(picture(b, size), v.grid, Theme::white()), 5);
        // The LED cells' rules decide what a frame shows: -1 as 0 (the second rule), the rest blank.
        b.setCellRule([](int cell, const QVariant &value) {
            if (value.typeId() == QMetaType::QString) return value.toString();
            return value.toInt() == -1 ? QStringLiteral("0") : cell == 1 ? QStringLiteral("170") : QString();
        });
        v = b.view(size);
        QCOMPARE(int(v.frames.size()), 3);
        QCOMPARE(v.frames[1].fare, QStringLiteral("0"));
        QCOMPARE(framesDrawn(picture(b, size), v.grid, Theme::white()), 3);
    }

    void pagesTurnOnTheClock()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(2);
        const FareData d = route(true);
        show(b, d, 2);
        const QSize size(1280, 360);
        View v = b.view(size);
        QCOMPARE(v.grid.pages, 2);
        QCOMPARE(v.frames.front().ticket, 1);
        const QImage first = picture(b, size);
        QCOMPARE(b.msToNextChange(size), Cycle::kLanguageMs); // the language changes before the page
        clock.advance(Cycle::kPageMs);
        v = b.view(size);
        QCOMPARE(v.page, 1);
        QCOMPARE(v.frames.front().ticket, 25);
        QCOMPARE(int(v.frames.size()), 16);
        const QImage second = picture(b, size);
        QCOMPARE(framesDrawn(second, v.grid, Theme::white()), 16);
        QCOMPARE(framesDrawn(first, v.grid, Theme::white()), 24);
        // The page line: the second dot filled now, the first then.
        const QRectF foot = fareTableRects(screensFor(size).left).footer;
        const qreal step = foot.height() * 0.2 * 3.2;
        const QPoint dot1 = QPointF(foot.center().x() - step / 2, foot.center().y()).toPoint();
        const QPoint dot2 = QPointF(foot.center().x() + step / 2, foot.center().y()).toPoint();
        QVERIFY(near(first.pixel(dot1), Theme::white().text, 30));
        QVERIFY(!near(first.pixel(dot2), Theme::white().text, 30));
        QVERIFY(near(second.pixel(dot2), Theme::white().text, 30));
        clock.advance(Cycle::kPageMs);
        QCOMPARE(b.view(size).page, 0);
        // A new stop starts again at the first page.
        show(b, d, 3);
        QCOMPARE(b.view(size).page, 0);
    }

    void languagesCycleOnTheClock()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(2);
        QStringList asked;
        b.setNamesSource([&asked](const QString &route) {
            asked << route;
            return names();
        });
        b.setReadingSource([](const QString &name) { return name == kStops[2] ? QStringLiteral("チュウオウコウエン") : QString(); });
        const FareData d = route(false);
        show(b, d, 1);
        const QSize size(1280, 360);
        // Japanese, English, then the languages the file knows the next stop in (no zh-Hant), again.
        QCOMPARE(b.cycleLanguages(), (QStringList{"ja", "en", "zh-Hans", "ko"}));
        const QStringList expectedNames{kStops[0], QStringLiteral("Higashimachi Terminal"), QStringLiteral("东町总站"),
                                        QStringLiteral("히가시마치 터미널"), kStops[0]};
        QList<QImage> names;
        for (int i = 0; i < expectedNames.size(); ++i) {
            const View v = b.view(size);
            QCOMPARE(v.language, (QStringList{"ja", "en", "zh-Hans", "ko", "ja"})[i]);
            QCOMPARE(v.nextStop, expectedNames[i]);
            names << region(picture(b, size), nameRegion(size));
            clock.advance(Cycle::kLanguageMs);
        }
        QCOMPARE(asked, QStringList{QStringLiteral("00012")}); // the file is read once per route
        for (int i = 1; i < 4; ++i) QVERIFY2(names[i] != names[0], qPrintable(QString::number(i)));
        QVERIFY(names[4] == names[0]);
        QVERIFY(ink(names[0], names[0].rect(), Theme::white().background) > 500);
        // The reading shows above the Japanese name; English names from the file, else the
        // romanised reading (the speech reader's where the file has none).
        clock.advance(-Cycle::kLanguageMs);
        const View ja = b.view(size);
        QCOMPARE(ja.nextReading, QStringLiteral("ひがしまちたーみなる"));
        QCOMPARE(ja.after, (QStringList{kStops[1], kStops[2]}));
        QCOMPARE(b.nameIn(kStops[1], QStringLiteral("en")), QStringLiteral("City Hall"));
        QCOMPARE(b.nameIn(kStops[2], QStringLiteral("en")), QStringLiteral("Central Park"));
        QCOMPARE(b.nameIn(kStops[3], QStringLiteral("en")), kStops[3]); // no reading at all
        QCOMPARE(b.nameIn(kStops[1], QStringLiteral("zh-Hant")), kStops[1]);
        QCOMPARE(b.nameIn(kStops[0], QStringLiteral("zh-Hant")), QStringLiteral("东町总站"));
        // Languages left out of the list are not shown.
        b.setLanguages({QStringLiteral("ko")});
        QCOMPARE(b.cycleLanguages(), (QStringList{"ja", "ko"}));
    }

    void noGlyphFallsBackToABox()
    {
        QStringList texts{kStops.join(QString()), QStringLiteral("ひがしまちたーみなる0123456789,/:")};
        for (const QString &l : QStringList{"ja", "en", "zh-Hans", "zh-Hant", "ko"}) {
            const Words &w = wordsFor(l);
            texts << w.next + w.last + w.destination + w.fareCaption + w.nightFare + w.thanks + w.route;
        }
        texts << QStringLiteral("东町总站") << QStringLiteral("東町總站") << QStringLiteral("히가시마치 터미널");
        // The demo's names: a row with a reading for every stop of its route, every glyph drawn.
        StopNames demo;
        QVERIFY(demo.load(QStringLiteral(KZ_DEMO_SRC "/1names.csv")));
        QFile route(QStringLiteral(KZ_DEMO_SRC "/1.csv"));
        QVERIFY(route.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(route.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(int(demo.rows().size()), lines.size() - 1);
        for (const QString &line : lines.mid(1)) {
            const StopNameRow *row = demo.find(line.section(QLatin1Char(','), 0, 0));
            QVERIFY2(row && !row->reading.isEmpty(), qPrintable(line));
            texts << row->name << row->reading;
            for (const QString &n : row->names) texts << n;
        }
        for (const QString &language : QStringList{"ja", "zh-Hans", "zh-Hant", "ko"}) {
            QFont f = boardFont(language);
            f.setPixelSize(40);
            const QRawFont raw = QRawFont::fromFont(f, QFontDatabase::Any);
            QVERIFY2(raw.familyName().startsWith(QLatin1String("Noto Sans CJK")), qPrintable(raw.familyName()));
            for (const QString &t : texts)
                for (QChar c : t)
                    if (!c.isSpace()) QVERIFY2(raw.supportsCharacter(c), qPrintable(QStringLiteral("%1 %2").arg(language, c)));
        }
    }

    void startScreenAndDisplayClear()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(2);
        const FareData d = route(true);
        const QSize size(1280, 360);
        const Screens sc = screensFor(size);
        b.lampTest(true, d);
        b.resetCells(true);
        b.setStopName(QStringLiteral("系統選別中"));
        View v = b.view(size);
        QCOMPARE(v.mode, Mode::LampTest);
        QCOMPARE(v.route, QStringLiteral("12"));
        QCOMPARE(v.destination, kStops.back());
        QImage image = picture(b, size);
        // The route's number on the accent colour in the middle of the left screen.
        const QRectF grid = fareTableRects(sc.left).grid;
        QVERIFY(near(image.pixel(QPointF(grid.center().x() - grid.height() * 0.3, grid.center().y()).toPoint()),
                     Theme::white().accent));
        b.lampTest(false, d);
        QCOMPARE(b.view(size).mode, Mode::LampTest); // until the first stop: no empty screens between
        show(b, d, 1);
        QCOMPARE(b.view(size).mode, Mode::Stops);

        b.displayCleared(true);
        b.resetCells(false);
        b.setStopName(QString());
        b.setClockRunning(false);
        image = picture(b, size);
        for (const QRectF &s : {sc.left, sc.right}) QCOMPARE(ink(image, s, Qt::black), 0);
        QVERIFY(b.msToNextChange(size) < 0); // nothing to wake for
        b.displayCleared(false);
        b.setClockRunning(true);
        show(b, d, 1);
        image = picture(b, size);
        QCOMPARE(framesDrawn(image, b.view(size).grid, Theme::white()), 24);
    }

    void lastStopAndNightFare()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(2);
        const FareData d = route(false);
        const QSize size(1280, 360);
        show(b, d, 4, true);
        View v = b.view(size);
        QVERIFY(!v.atLastStop);
        QCOMPARE(v.after, QStringList{kStops[4]});
        QVERIFY(v.nightFare);
        const QRectF header = fareTableRects(screensFor(size).left).header;
        const QImage night = picture(b, size);
        const QPoint badge = QPointF(header.right() - header.height() * 0.35, header.center().y() - header.height() * 0.2).toPoint();
        QVERIFY(near(night.pixel(badge), Theme::white().nightBack));
        show(b, d, 5);
        v = b.view(size);
        QVERIFY(v.atLastStop);
        QVERIFY(v.after.isEmpty());
        QVERIFY(!near(picture(b, size).pixel(badge), Theme::white().nightBack));
        // The line of the stops after is gone at the last stop.
        const QRectF r = screensFor(size).right;
        const QPoint onLine = QPointF(r.left() + r.width() * 0.5, r.top() + r.height() * 0.79).toPoint();
        QVERIFY(!near(picture(b, size).pixel(onLine), Theme::white().line));
        show(b, d, 4);
        QVERIFY(near(picture(b, size).pixel(onLine), Theme::white().line));
    }

    void themesAndBrightness_data()
    {
        QTest::addColumn<bool>("black");
        QTest::newRow("white") << false;
        QTest::newRow("black") << true;
    }
    void themesAndBrightness()
    {
        QFETCH(bool, black);
        const Theme t = black ? Theme::black() : Theme::white();
        SetClock clock;
        LcdBoard b(clock);
        const FareData d = route(true);
        show(b, d, 2);
        const QSize size(1280, 360);
        const FareGrid g = b.view(size).grid;
        const QPoint band = bandPoint(g, 0);
        QList<int> levels;
        for (int state : {0, 1, 2}) {
            b.setBacklight(state);
            const QColor c = picture(b, size, t).pixel(band);
            levels << c.red() + c.green() + c.blue();
        }
        QVERIFY2(levels[0] < levels[1] && levels[1] < levels[2], qPrintable(QString::number(levels[0])));
        QVERIFY(near(picture(b, size, t).pixel(band), t.numberBack));
        // Each theme's fare digits in its own colour.
        const QRectF f = g.frameRect(0);
        const QImage image = picture(b, size, t);
        int fareInk = 0;
        for (int y = int(f.top() + f.height() * 0.45); y < int(f.bottom() - 2); ++y)
            for (int x = int(f.left()); x < int(f.right()); ++x)
                if (near(image.pixel(x, y), t.fareText, 20)) ++fareInk;
        QVERIFY(fareInk > 40);
    }
};

class TestLcdWindow : public QObject {
    Q_OBJECT
private slots:
    void windowShowsTheBoard()
    {
        SetClock clock;
        LcdBoard b(clock);
        const FareData d = route(true);
        LcdWindow w(b);
        QCOMPARE(w.windowTitle(), QStringLiteral("液晶運賃表示器"));
        QCOMPARE(w.size(), QSize(1280, 360));
        QVERIFY(!b.active()); // nothing wakes before it is shown
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(b.active());
        show(b, d, 1);
        const QImage before = w.grab().toImage();
        show(b, d, 2);
        const QImage after = w.grab().toImage();
        QVERIFY(before != after);
        w.resize(1920, 540);
        QTRY_COMPARE(w.size(), QSize(1920, 540));
        QCOMPARE(w.grab().toImage().size(), QSize(1920, 540));

        QSignalSpy menu(&w, &LcdWindow::menuRequested);
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), w.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&w, &e);
        QCOMPARE(menu.size(), 1);

        QSignalSpy full(&w, &LcdWindow::fullScreenChanged);
        QTest::keyClick(&w, Qt::Key_F11);
        QCOMPARE(full.size(), 1);
        QCOMPARE(full.at(0).at(0).toInt(), 0);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(full.size(), 2);
        QCOMPARE(full.at(1).at(0).toInt(), -1);
        QTRY_COMPARE(w.size(), QSize(1920, 540));
        w.hide();
        QVERIFY(!b.active());
    }
};

int main(int argc, char **argv) { return kztest::runAll<TestLcdPictures, TestLcdWindow>(argc, argv); }

#include "tst_lcd.moc"
