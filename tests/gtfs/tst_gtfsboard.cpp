// The board reads what import-gtfs writes: route setting on a written route and stepping show the
// fares of the feed in the cells and the stop names on the strip.
#include "board.h"
#include "gtfsfixture.h"
#include "testrun.h"

#include <QApplication>

using namespace kztest;

class GtfsBoardTest : public QObject {
    Q_OBJECT
private slots:
    void boardShowsTheFeedsFares();
};

void GtfsBoardTest::boardShowsTheFeedsFares()
{
    Board b;
    const ToolRun r = runFareTool({QStringLiteral("import-gtfs"), QStringLiteral(KZ_GTFS_FEEDS "/basic"), b.dir.path()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    // Route 2 (R1 back): 吉野 Z3, 西町 Z2, 中央,駅前 Z1, 東町 Z1, fares by zone.
    const QList<QList<int>> fares{{}, {200}, {250, 200}, {250, 200, 150}};
    const QStringList names{QStringLiteral("吉野"), QStringLiteral("西町"), QStringLiteral("中央,駅前"), QStringLiteral("東町")};
    b.setRoute(QStringLiteral("2"), QStringLiteral("1"));
    QCOMPARE(b.fares.state.RecordCount, qint16(4));
    for (int stop = 0; stop < 4; ++stop) {
        if (stop > 0) b.op.StepData(1);
        QCOMPARE(b.op.currentStopName(), names.at(stop));
        for (int cell = 1; cell <= 40; ++cell)
            QCOMPARE(b.cellInt(cell), fares.at(stop).value(cell - 1, 0));
    }
}

int main(int argc, char **argv)
{
    return kztest::runEach<QApplication, GtfsBoardTest>(argc, argv);
}

#include "tst_gtfsboard.moc"
