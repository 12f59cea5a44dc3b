// 「運賃表...」 in the boards' menu: the chart of the route on the board, its stop marked as the
// board steps, and saved as the tool draws it.
#include "tst_chartmenu.h"

#include "board.h"

#include "app/boards.h"
#include "app/chartmenu.h"
#include "chart/chartwindow.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTest>

using namespace kz;

namespace {

// The Board fixture with both boards added and the chart's entry attached to their menu. The base
// is constructed first, so panel, options, clock and boxes exist when boards is built from them.
struct Rig : kztest::Board {
    Boards boards{panel, options, clock, boxes};
    Rig()
    {
        attachFareChart(boards, op, fares, panel, options);
        // Each lambda gives the fare for ticket k at its stop: at the third stop ticket 1 pays
        // 210, ticket 2 pays 190, ticket 3 pays 170 and the rest 0.
        writeRoute(4, {{QStringLiteral("駅前"), 1, [](int k) { return k == 1 ? 170 : 0; }},
                       {QStringLiteral("本町2丁目"), 2, [](int k) { return k <= 2 ? 170 : 0; }},
                       {QStringLiteral("温泉センター前"), 3, [](int k) { return k == 1 ? 210 : k == 2 ? 190 : k == 3 ? 170 : 0; }}});
    }
    // The caller keeps the menu so that the action found in it can still be triggered. A second
    // call with the same pointer drops the earlier menu, so do not use an action from the call
    // before.
    QAction *chartAction(std::unique_ptr<QMenu> &menu, Boards::Style s)
    {
        menu = boards.makeMenu(s);
        for (QAction *a : menu->actions())
            if (a->text() == QStringLiteral("運賃表...")) return a;
        return nullptr;
    }
    // Nothing hands the window out, so it is looked for among the application's top-level widgets;
    // null when no chart has been opened.
    chart::ChartWindow *window() const
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<chart::ChartWindow *>(w)) return c;
        return nullptr;
    }
};

// With -layout the text keeps its columns, so comparing two texts compares placement too. A failed
// run gives an empty string.
QString pdfText(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

void TestChartMenu::theBoardsMenuOpensTheRoutesChartWithItsStopMarked()
{
    Rig rig;
    std::unique_ptr<QMenu> menu;
    for (Boards::Style s : {Boards::Style::Led, Boards::Style::Lcd}) {
        QAction *a = rig.chartAction(menu, s);
        QVERIFY(a);
        QVERIFY(!a->isEnabled()); // no route yet
    }
    rig.setRoute(QStringLiteral("4"), QStringLiteral("1"));
    QCOMPARE(rig.op.stopRecord(), 1);
    QAction *a = rig.chartAction(menu, Boards::Style::Lcd);
    QVERIFY(a && a->isEnabled());
    a->trigger();
    chart::ChartWindow *w = rig.window();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->data().stops.size(), 3);
    // Rows count from 0 and tickets from 1: this is the third stop's fare for ticket 1.
    QCOMPARE(w->data().fare(2, 1), 210);
    // Record 1 on the board is row 0 in the chart.
    QCOMPARE(w->options().markedRow, 0);
    QCOMPARE(w->options().title, QStringLiteral("4系統 運賃表"));
    // The open window has to follow the step by itself; the menu is not used again here.
    rig.op.stepForward();
    QCOMPARE(w->options().markedRow, 1);
    // Night fares on: the chart opened again shows what the board shows.
    rig.op.setNightFare(true);
    rig.chartAction(menu, Boards::Style::Led)->trigger();
    QCOMPARE(rig.window(), w); // one window, brought to the front
    QCOMPARE(w->options().kind, chart::FareKind::Night);
    // The zoom resizes the drawing.
    QWidget *view = w->findChild<QScrollArea *>()->widget();
    w->setZoom(1.0);
    const QSize before = view->size();
    w->setZoom(2.0);
    QCOMPARE(w->zoom(), 2.0);
    // Doubling the zoom must give more than 1.9 times the size, which leaves room for parts that
    // do not scale exactly.
    QVERIFY(view->width() > before.width() * 19 / 10 && view->height() > before.height() * 19 / 10);
    w->close();
}

void TestChartMenu::savingFromTheWindowWritesTheToolsChart()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) QSKIP("pdftotext is not installed");
    Rig rig;
    rig.setRoute(QStringLiteral("4"), QStringLiteral("1"));
    std::unique_ptr<QMenu> menu;
    rig.chartAction(menu, Boards::Style::Led)->trigger();
    chart::ChartWindow *w = rig.window();
    QVERIFY(w);
    const QString saved = rig.dir.filePath(QStringLiteral("saved.pdf"));
    QString error;
    QVERIFY2(w->saveTo(saved, &error), qPrintable(error));
    const QString tool = rig.dir.filePath(QStringLiteral("tool.pdf"));
    QProcess p;
    p.start(QStringLiteral(KZ_FARE_TOOL), {QStringLiteral("chart"), rig.dir.filePath(QStringLiteral("4.hy3")), tool});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QString text = pdfText(saved);
    // Checked before the comparison, because two empty texts would also be equal.
    QVERIFY(text.contains(QStringLiteral("210")));
    QCOMPARE(text, pdfText(tool));
    // A folder that cannot take the file: told, and nothing claimed.
    QVERIFY(!w->saveTo(rig.dir.filePath(QStringLiteral("no/such/folder/c.pdf")), &error));
    QVERIFY(!error.isEmpty());
    w->close();
}
