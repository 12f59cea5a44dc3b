// The LCD board's pictures: frames at two sizes, pages and languages turned by a set clock, the
// start screen, display clear, brightness, fonts, and its window.
#include "testmain.h"

#include "fare/faretable.h"
#include "lcd/lcdboard.h"
#include "lcd/lcdlayout.h"
#include "lcd/lcdpainter.h"
#include "lcd/lcdwindow.h"
#include "platform/clock.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPaintEvent>
#include <QRawFont>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace kz;
using namespace kz::lcd;

namespace {

// Checks the LCD board by sending it cells and stops as the fare operation does, then looking at
// both the view it computes and the pixels painted from that view. The helpers build a route, show
// one of its stops, paint a picture and measure colours at points worked out from the layout's own
// rectangles. Time comes from a clock that moves only when a test advances it, so pages and
// languages turn at exact moments without waiting. The last class puts the same board in a real
// window and checks when it is active, its resizing, menu and full screen.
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
    // The fare is 160 + 10k + n, so it tells both ticket and stop: ticket 1 at stop 2 costs 172.
    // With allFares off, stop 2 has fares for tickets 1 and 2 only, and the zeros leave the other
    // frames out.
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
    // Fare k sits at Column[k - 1], although SetFareData wrote it to column k + 2. stopShown comes
    // last because it announces the finished step, when all forty cells must already hold the new
    // fares.
    for (int k = 1; k <= 40; ++k) b.setFare(k, d.table.record(n).Column[std::size_t(k - 1)]);
    b.stopShown(n, d, night);
}

QImage picture(LcdBoard &b, const QSize &size, const Theme &theme = Theme::white())
{
    // The magenta ground makes any spot the painter leaves untouched stand out from the theme's
    // colours. The view is taken at the clock's present time, so advancing the clock between two
    // calls can change the picture.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter p(&image);
    paintBoard(p, size, b.view(size), theme);
    return image;
}

// Each channel is compared on its own, so a large difference in one is not hidden by the other
// two. With the default tolerance, 240 matches 250 but 230 does not.
bool near(QRgb a, const QColor &b, int tolerance = 12)
{
    return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
           qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// A point of frame i's number band that its text never covers.
QPoint bandPoint(const FareGrid &g, int i)
{
    // The cell is first inset by the gap around a frame, then the point is taken 5% in from the
    // left and 19% down. A cell of 100 x 60 at the origin has a gap of 3.3, which gives the point
    // (8, 13).
    const QRectF cell = g.frameRect(i);
    const qreal gap = qMax<qreal>(1, cell.height() * 0.055);
    const QRectF f = cell.adjusted(gap, gap, -gap, -gap);
    return QPointF(f.left() + f.width() * 0.05, f.top() + f.height() * 0.19).toPoint();
}

// Looks at every place on the page, filled or not, and counts those whose band has the theme's
// number colour. The picture must be taken at backlight 2, since a dimmed band would miss the
// tolerance.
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
    // The region is clipped to the image because pixels outside it cannot be read. The wide
    // tolerance of 40 keeps faint edge smoothing from counting as ink.
    int n = 0;
    const QRect area = r.toAlignedRect() & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (!near(image.pixel(x, y), background, 40)) ++n;
    return n;
}

QImage region(const QImage &image, const QRectF &r) { return image.copy(r.toAlignedRect()); }

// The strip from 40% to 70% of the right screen's height, where the next stop's name is drawn.
// Comparing only this strip keeps changes elsewhere on the board out of the result.
QRectF nameRegion(const QSize &size)
{
    const QRectF s = screensFor(size).right;
    return QRectF(s.left(), s.top() + s.height() * 0.40, s.width(), s.height() * 0.3);
}

// The gaps are deliberate test cases: the first stop has a reading but no English, the second has
// English only, and the other three have no row, so each kind of fallback in nameIn is reached.
StopNames names()
{
    StopNames n;
    n.add({kStops[0], QStringLiteral("ひがしまちたーみなる"),
           {{QStringLiteral("zh-Hans"), QStringLiteral("东町总站")}, {QStringLiteral("ko"), QStringLiteral("히가시마치 터미널")}}});
    n.add({kStops[1], QStringLiteral("しやくしょまえ"), {{QStringLiteral("en"), QStringLiteral("City Hall")}}});
    return n;
}

// The height of the ink of a colour in a region: from its highest row to its lowest.
int inkHeight(const QImage &image, const QRectF &r, const QColor &colour, int tolerance = 60)
{
    int top = -1;
    int bottom = -1;
    const QRect area = r.toAlignedRect() & image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (near(image.pixel(x, y), colour, tolerance)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

// Where the destination stands in the top bar (past where the route's box could reach).
QRectF destinationRegion(const QSize &size)
{
    const QRectF d = routeBarRects(screensFor(size).right, true, false).destination;
    return d.adjusted(d.width() * 0.1, 0, 0, 0);
}

// A route of `stops` stops whose fares at stop n are for tickets 1 .. n-1; the cells take 1 to
// 40, the rest are what a whole fare table gives.
FareData longRoute(int stops)
{
    FareData d;
    d.state.RouteText = QStringLiteral("7");
    d.state.RecordCount = qint16(stops);
    d.state.Section = 1;
    for (int n = 1; n <= stops; ++n) {
        d.table.SetFareData(n, 1, QStringLiteral("停留所%1").arg(n));
        d.table.SetFareData(n, 2, n);
        for (int k = 1; k <= 40; ++k) d.table.SetFareData(n, k + 2, k < n ? 150 + 10 * (n - k) : 0);
    }
    return d;
}

} // namespace

class TestLcdPictures : public QObject {
    Q_OBJECT
private slots:
    // The delay a follower of the real bus sets: beside the clock from a minute on, rounded to the
    // minute, in the guidance's language; nothing while early, nearly on time or in the lamp test.
    void theDelayBesideTheClock_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("japanese");
        QTest::addColumn<QString>("english");
        QTest::newRow("on time") << 0 << "" << "";
        QTest::newRow("59 s") << 59 << "" << "";
        QTest::newRow("early") << -300 << "" << "";
        QTest::newRow("a minute") << 60 << "約1分遅れ" << "About 1 min late";
        QTest::newRow("3 min 20 s") << 200 << "約3分遅れ" << "About 3 min late";
        QTest::newRow("3 min 40 s") << 220 << "約4分遅れ" << "About 4 min late";
    }
    void theDelayBesideTheClock()
    {
        QFETCH(int, seconds);
        QFETCH(QString, japanese);
        QFETCH(QString, english);
        SetClock clock;
        LcdBoard b(clock);
        b.setLanguages({QStringLiteral("ja"), QStringLiteral("en")});
        const FareData d = route(false);
        b.lampTest(true, d);
        b.setDelay(seconds);
        const QSize size(1280, 360);
        QCOMPARE(b.view(size).delay, QString());
        b.lampTest(false, d);
        QSignalSpy changed(&b, &LcdBoard::changed);
        show(b, d, 2);
        const View ja = b.view(size);
        QCOMPARE(ja.language, QStringLiteral("ja"));
        QCOMPARE(ja.delay, japanese);
        clock.advance(b.msToNextChange(size));
        while (b.view(size).language == QLatin1String("ja")) clock.advance(qMax<qint64>(1, b.msToNextChange(size)));
        QCOMPARE(b.view(size).delay, english);
        // Drawn in its own box left of the clock: the bar's pixels there differ from the board without it.
        const Screens screens = screensFor(size);
        const QRectF box = routeBarRects(screens.right, true, true).delay;
        const QImage with = region(picture(b, size), box);
        b.setDelay(0);
        QVERIFY(changed.count() > 0);
        const QImage without = region(picture(b, size), box);
        QCOMPARE(with != without, !english.isEmpty());
    }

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
        b.setBacklight(0); // the theme as made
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
        b.setBacklight(0); // the theme as made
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
        b.setBacklight(0); // the theme as made
        const FareData d = route(true);
        show(b, d, 2);
        const QSize size(1280, 360);
        View v = b.view(size);
        QCOMPARE(v.grid.pages, 2);
        QCOMPARE(v.frames.front().ticket, 1);
        const QImage first = picture(b, size);
        QCOMPARE(b.msToNextChange(size), Cycle::kTurnMs); // page and language turn together
        clock.advance(Cycle::kTurnMs);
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
        clock.advance(Cycle::kTurnMs);
        QCOMPARE(b.view(size).page, 0);
        // A new stop starts again at the first page.
        show(b, d, 3);
        QCOMPARE(b.view(size).page, 0);
    }

    void languagesCycleOnTheClock()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setBacklight(0); // the theme as made
        QStringList asked;
        b.setNamesSource([&asked](const QString &route) {
            asked << route;
            return names();
        });
        b.setReadingSource([](const QString &name) { return name == kStops[2] ? QStringLiteral("チュウオウコウエン") : QString(); });
        const FareData d = route(false);
        show(b, d, 1);
        const QSize size(1280, 360);
        // Japanese, English, then the languages the file knows the next stop in (no zh-Hant).
        QCOMPARE(b.cycleLanguages(), (QStringList{"ja", "en", "zh-Hans", "ko"}));
        // Japanese every other turn, the others between; the fare table's header stays Japanese.
        const QStringList expectedLanguages{"ja", "en", "ja", "zh-Hans", "ja", "ko", "ja"};
        const QStringList expectedNames{kStops[0], QStringLiteral("Higashimachi Terminal"), kStops[0],
                                        QStringLiteral("东町总站"), kStops[0], QStringLiteral("히가시마치 터미널"), kStops[0]};
        QList<QImage> names;
        QList<QImage> headers;
        const QRectF header = fareTableRects(screensFor(size).left).header;
        for (int i = 0; i < expectedNames.size(); ++i) {
            const View v = b.view(size);
            QCOMPARE(v.language, expectedLanguages[i]);
            QCOMPARE(v.nextStop, expectedNames[i]);
            QCOMPARE(v.currentStop, kStops[0]);
            const QImage image = picture(b, size);
            names << region(image, nameRegion(size));
            headers << region(image, header);
            QCOMPARE(b.msToNextChange(size), Cycle::kTurnMs);
            clock.advance(Cycle::kTurnMs);
        }
        QCOMPARE(asked, QStringList{QStringLiteral("00012")}); // the file is read once per route
        for (int i : {1, 3, 5}) QVERIFY2(names[i] != names[0], qPrintable(QString::number(i)));
        for (int i : {2, 4, 6}) QVERIFY(names[i] == names[0]);
        for (const QImage &h : headers) QVERIFY(h == headers[0]);
        QVERIFY(ink(names[0], names[0].rect(), Theme::white().background) > 500);
        // The reading shows above the Japanese name; English names from the file, else the
        // romanised reading (the speech reader's where the file has none).
        clock.advance(-Cycle::kTurnMs);
        const View ja = b.view(size);
        QCOMPARE(ja.nextReading, QStringLiteral("ひがしまちたーみなる"));
        QCOMPARE(ja.after, (QStringList{kStops[1], kStops[2]}));
        QCOMPARE(b.nameIn(kStops[1], QStringLiteral("en")), QStringLiteral("City Hall"));
        QCOMPARE(b.nameIn(kStops[2], QStringLiteral("en")), QStringLiteral("Central Park"));
        QCOMPARE(b.nameIn(kStops[3], QStringLiteral("en")), kStops[3]); // no reading at all
        QCOMPARE(b.nameIn(kStops[1], QStringLiteral("zh-Hant")), kStops[1]);
        QCOMPARE(b.nameIn(kStops[0], QStringLiteral("zh-Hant")), QStringLiteral("东町总站"));
        // Languages left out of the list are not shown; tags are the same in any case, kept as written.
        b.setLanguages({QStringLiteral("ko")});
        QCOMPARE(b.cycleLanguages(), (QStringList{"ja", "ko"}));
        b.setLanguages({QStringLiteral("EN"), QStringLiteral("Ko"), QStringLiteral("ko"), QStringLiteral("JA")});
        QCOMPARE(b.languages(), (QStringList{"ja", "EN", "Ko"}));
        QCOMPARE(b.cycleLanguages(), (QStringList{"ja", "EN", "Ko"}));
        QCOMPARE(b.nameIn(kStops[1], QStringLiteral("EN")), QStringLiteral("City Hall"));
        QCOMPARE(b.nameIn(kStops[0], QStringLiteral("Ko")), QStringLiteral("히가시마치 터미널"));
        QCOMPARE(wordsFor(QStringLiteral("KO")).next, wordsFor(QStringLiteral("ko")).next);
    }

    void noGlyphFallsBackToABox()
    {
        // Collects the texts the board can show: stop names, digits and signs, the fixed words of
        // the five languages and the demo's names. Every text is then tried in every listed font,
        // whatever its own language.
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
        // The route file's first line is a heading, so it has one line more than the names have
        // rows.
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
            // A QRawFont is one physical font, so supportsCharacter does not count glyphs that Qt
            // would borrow from another family. The family name is checked first, since a
            // substitute font would make the glyph checks say nothing about the intended one.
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
        b.setBacklight(0); // the theme as made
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
        b.setBacklight(0); // the theme as made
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
        const QPoint onLine = QPointF(r.left() + r.width() * 0.5, r.top() + r.height() * 0.76).toPoint();
        QVERIFY(!near(picture(b, size).pixel(onLine), Theme::white().line));
        show(b, d, 4);
        QVERIFY(near(picture(b, size).pixel(onLine), Theme::white().line));
    }

    // At three shapes of window the screens keep 16:9: the destination at least a twelfth of a
    // screen's height, forty fares in two pages of 24 frames.
    void threeShapes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280 x 360") << QSize(1280, 360);
        QTest::newRow("full screen 1920 x 1080") << QSize(1920, 1080);
        QTest::newRow("800 x 600") << QSize(800, 600);
    }
    void threeShapes()
    {
        QFETCH(QSize, size);
        SetClock clock;
        LcdBoard b(clock);
        const FareData d = route(true);
        show(b, d, 2);
        const View v = b.view(size);
        const QImage image = picture(b, size);
        const Screens sc = screensFor(size);
        const Theme t = Theme::white();
        QCOMPARE(v.grid.pages, 2);
        QCOMPARE(v.grid.perPage, 24);
        QCOMPARE(framesDrawn(image, v.grid, t), 24);
        const int destination = inkHeight(image, destinationRegion(size), t.headerText);
        QVERIFY2(destination >= sc.right.height() / 12, qPrintable(QStringLiteral("%1 of %2").arg(destination).arg(sc.right.height())));
        // Black around the screens' housing, the housing's colour between them.
        if (sc.housing.top() >= 1) QCOMPARE(QColor(image.pixel(size.width() / 2, 0)), QColor(Qt::black));
        if (sc.housing.left() >= 1) QCOMPARE(QColor(image.pixel(0, size.height() / 2)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(QPointF(sc.left.right() + sc.bezel / 2, sc.left.center().y()).toPoint())), t.housing);
        // The second page holds the rest.
        clock.advance(Cycle::kTurnMs);
        const View second = b.view(size);
        QCOMPARE(framesDrawn(picture(b, size), second.grid, t), 16);
    }

    // A name of ten thousand characters shrinks to its floor and ends in an ellipsis.
    void longNamesKeepAFloor()
    {
        SetClock clock;
        LcdBoard b(clock);
        const QString longName = QString(10000, QChar(0x9577)); // 長
        FareData d = route(true);
        d.table.SetFareData(5, 1, longName);
        d.table.SetFareData(2, 1, longName);
        const QSize size(1280, 360);
        show(b, d, 2);
        const Screens sc = screensFor(size);
        const Theme t = Theme::white();
        QElapsedTimer timer;
        timer.start();
        const QImage image = picture(b, size);
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(inkHeight(image, destinationRegion(size), t.headerText) >= sc.right.height() / 12);
        QVERIFY(inkHeight(image, nameRegion(size), t.text) >= sc.right.height() * 0.1);
        const QRectF header = fareTableRects(sc.left).header;
        QVERIFY(inkHeight(image, header.adjusted(header.width() * 0.45, 0, 0, 0), t.headerText) >= header.height() * 0.25);
        // The ellipsis: the last ink of the destination's line is three dots low on the line, not
        // a glyph's full height.
        const QRectF dest = destinationRegion(size);
        const QRectF tail(dest.right() - dest.height() * 0.3, dest.top(), dest.height() * 0.3, dest.height());
        const int tailInk = inkHeight(image, tail, t.headerText);
        QVERIFY2(tailInk < dest.height() * 0.25, qPrintable(QString::number(tailInk)));
    }

    void faresWithTheThousandsComma_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("shown");
        QTest::newRow("under a thousand") << "990" << "990";
        QTest::newRow("a thousand") << "1000" << "1,000";
        QTest::newRow("1320") << "1320" << "1,320";
        QTest::newRow("a night fare") << "65534" << "65,534";
        QTest::newRow("a million") << "1234567" << "1,234,567";
        QTest::newRow("minus one") << "-1" << "-1";
        QTest::newRow("minus thousands") << "-1200" << "-1,200";
        QTest::newRow("leading zeros") << "00012" << "00012";
        QTest::newRow("text") << "ABC" << "ABC";
    }
    void faresWithTheThousandsComma()
    {
        QFETCH(QString, cell);
        QFETCH(QString, shown);
        QCOMPARE(fareText(cell), shown);
    }

    // A route that ends where it began: 「循環」 and the stop it turns at, in every language.
    void loopRoutes()
    {
        SetClock clock;
        LcdBoard b(clock);
        b.setNamesSource([](const QString &) { return names(); });
        b.setReadingSource([](const QString &name) { return name == kStops[2] ? QStringLiteral("チュウオウコウエン") : QString(); });
        FareData d = route(true);
        d.table.SetFareData(5, 1, kStops[0]);
        show(b, d, 2);
        const QSize size(1280, 360);
        QMap<QString, QString> seen;
        for (int turn = 0; turn < 8; ++turn) {
            const View v = b.view(size);
            seen[v.language] = destinationText(v, v.language);
            clock.advance(Cycle::kTurnMs);
        }
        QCOMPARE(seen.value("ja"), QStringLiteral("循環（中央公園 まわり）"));
        // English by the board's own romanisation of the turning stop's reading.
        QVERIFY(!b.nameIn(kStops[2], QStringLiteral("en")).contains(kStops[2]));
        QCOMPARE(seen.value("en"), QStringLiteral("Loop via ") + b.nameIn(kStops[2], QStringLiteral("en")));
        QCOMPARE(seen.size(), 2); // the names know no other language of the next stop
        b.setNamesSource({});
        for (const QString &l : QStringList{"zh-Hans", "zh-Hant", "ko"}) {
            View v = b.view(size);
            v.language = l;
            QVERIFY(destinationText(v, l).startsWith(wordsFor(l).loop));
            QVERIFY(!destinationText(v, l).contains(kStops[0]));
        }
        // The start screen says it too; a route that does not come back is "… 行".
        b.lampTest(true, d);
        QCOMPARE(destinationText(b.view(size), QStringLiteral("ja")), QStringLiteral("循環（中央公園 まわり）"));
        const FareData straight = route(true);
        b.lampTest(true, straight);
        QCOMPARE(destinationText(b.view(size), QStringLiteral("ja")), QStringLiteral("西町 行"));
    }

    // A pattern of 63 stops: at its last stop the whole fare table gives tickets 41 to 62 after
    // the cells' forty, paged on the clock; without the table, the cells alone.
    void ticketsBeyondForty()
    {
        SetClock clock;
        LcdBoard b(clock);
        const FareData d = longRoute(63);
        QStringList asked;
        b.setMoreFaresSource([&](const QString &route, int record) {
            asked << QStringLiteral("%1:%2").arg(route).arg(record);
            QList<int> fares;
            for (int k = 41; k < record; ++k) fares << 150 + 10 * (record - k);
            return fares;
        });
        const QSize size(1280, 360);
        show(b, d, 63);
        View v = b.view(size);
        QCOMPARE(v.grid.pages, 3);
        QCOMPARE(asked, QStringList{QStringLiteral("7:63")});
        QList<int> tickets;
        for (int page = 0; page < 3; ++page) {
            v = b.view(size);
            QCOMPARE(v.page, page);
            for (const FareFrame &f : v.frames) tickets << f.ticket;
            QCOMPARE(framesDrawn(picture(b, size), v.grid, Theme::white()), page < 2 ? 24 : 14);
            clock.advance(Cycle::kTurnMs);
        }
        QList<int> all;
        for (int k = 1; k <= 62; ++k) all << k;
        QCOMPARE(tickets, all);
        QCOMPARE(v.frames.back().fare, QStringLiteral("160"));
        QCOMPARE(asked.size(), 1); // asked once a stop
        // Doubled at night as the cells are.
        show(b, d, 63, true);
        clock.advance(2 * Cycle::kTurnMs);
        QCOMPARE(b.view(size).frames.back().fare, QStringLiteral("320"));
        // A stop before the 41st has no more; without a table, the cells alone.
        show(b, d, 30);
        QCOMPARE(b.view(size).grid.pages, 2);
        b.setMoreFaresSource({});
        show(b, d, 63);
        QCOMPARE(b.view(size).grid.pages, 2);
    }

    // Room beside the clock for how late the bus runs: the box there, the destination short of it.
    void delayBesideTheClock()
    {
        SetClock clock;
        LcdBoard b(clock);
        const FareData d = route(true);
        show(b, d, 2);
        const QSize size(1280, 360);
        View v = b.view(size);
        v.delay = QStringLiteral("約3分遅れ");
        QImage image(size, QImage::Format_RGB32);
        {
            QPainter p(&image);
            paintBoard(p, size, v, Theme::white());
        }
        const RouteBarRects r = routeBarRects(screensFor(size).right, true, true);
        const QPoint corner = QPointF(r.delay.left() + r.delay.height() * 0.3, r.delay.top() + r.delay.height() * 0.15).toPoint();
        QVERIFY(near(image.pixel(corner), Theme::white().nightText));
        QVERIFY(ink(image, r.delay, Theme::white().nightText) > 100); // its words
        QVERIFY(r.destination.right() < r.delay.left());
        QVERIFY(inkHeight(image, r.clock, Theme::white().headerText) > r.clock.height() / 4); // the clock still there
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
        // OFF shows the theme's own colours (the white theme white); ON1 and ON2 brighter, where
        // a colour can be.
        QList<int> levels;
        const QPoint background = QPointF(screensFor(size).right.right() - 4, screensFor(size).right.center().y()).toPoint();
        for (int state : {0, 1, 2}) {
            b.setBacklight(state);
            const QImage image = picture(b, size, t);
            const QColor c = image.pixel(band);
            levels << c.red() + c.green() + c.blue();
            QVERIFY(near(image.pixel(background), state == 0 ? t.background : t.background.lighter(100 + 8 * state), 2));
            if (!black) QVERIFY(QColor(image.pixel(background)).lightness() >= t.background.lightness());
        }
        QVERIFY2(levels[0] < levels[1] && levels[1] < levels[2], qPrintable(QString::number(levels[0])));
        b.setBacklight(0);
        QVERIFY(near(picture(b, size, t).pixel(band), t.numberBack, 1));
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
    // Only what changed is drawn again, and what the screen keeps is what a whole picture shows.
    void windowDrawsOnlyWhatChanged()
    {
        SetClock clock;
        LcdBoard b(clock);
        const FareData d = route(true);
        LcdWindow w(b);
        struct Paints : QObject {
            QList<QRegion> regions;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint) regions << static_cast<QPaintEvent *>(e)->region();
                return false;
            }
        } paints;
        w.installEventFilter(&paints);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        show(b, d, 1);
        QTRY_VERIFY(!paints.regions.isEmpty());
        const QSize size = w.size();
        const Screens sc = screensFor(size);
        const auto onScreen = [&] { return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32); };
        const auto sameAsWhole = [&] {
            const QImage shown = onScreen();
            const QImage whole = w.grabPicture();
            return shown.size() == whole.size() && shown == whole;
        };
        // A step: both screens, not the black around them.
        paints.regions.clear();
        show(b, d, 2);
        QTRY_VERIFY(!paints.regions.isEmpty());
        QVERIFY(sc.housing.toAlignedRect().contains(paints.regions.last().boundingRect()));
        QVERIFY(sameAsWhole());
        // The clock's minute: the clock alone.
        paints.regions.clear();
        clock.advance(60 * 1000 - clock.t.time().second() * 1000);
        b.setClockRunning(true);
        QTRY_VERIFY(!paints.regions.isEmpty());
        const QRect clockRect = routeBarRects(sc.right, true, false).clock.toAlignedRect().adjusted(-2, 0, 2, 0);
        QVERIFY2(clockRect.contains(paints.regions.last().boundingRect()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(paints.regions.last().boundingRect().x()).arg(paints.regions.last().boundingRect().y())
                                .arg(paints.regions.last().boundingRect().width()).arg(paints.regions.last().boundingRect().height())));
        QVERIFY(sameAsWhole());
        // A turn: page and language, both screens again, still the whole picture.
        paints.regions.clear();
        clock.advance(Cycle::kTurnMs);
        b.setClockRunning(true);
        QTRY_VERIFY(!paints.regions.isEmpty());
        QVERIFY(sameAsWhole());
        // The theme: all of it.
        paints.regions.clear();
        w.setTheme(Theme::black());
        QTRY_VERIFY(!paints.regions.isEmpty());
        QVERIFY(paints.regions.last().boundingRect().contains(sc.housing.toAlignedRect()));
        QVERIFY(sameAsWhole());
    }
};

int main(int argc, char **argv) { return kztest::runAll<TestLcdPictures, TestLcdWindow>(argc, argv); }

#include "tst_lcd.moc"
