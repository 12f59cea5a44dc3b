/*
 * Declares the Qt Test slots that feed the LED and LCD boards through one Boards object; they run
 * in the order declared here.
 */
#pragma once
#include <QObject>

class TestBoards : public QObject {
    Q_OBJECT
private slots:
    void bothBoardsShowTheSameStopByTheCellsRules();
    void menuSwitchesTheBoardShown();
    void choiceThemeAndPlaceAreKept();
    void ticketsPastFortyFromTheWholeTable();
    void savedPlaceHeldWithinTheScreen();
    void fullDiskIsToldAndTheOldFileStays();
    void backlightSetsTheBrightness();
    void namesFileFaultsAreToldOnce();
    void kanaAsSpelled();
};
