/*
 * Declares the Qt Test slots for the boards' fare chart window.
 */
#pragma once
#include <QObject>

class TestChartMenu : public QObject {
    Q_OBJECT
private slots:
    void theBoardsMenuOpensTheRoutesChartWithItsStopMarked();
    void savingFromTheWindowWritesTheToolsChart();
};
