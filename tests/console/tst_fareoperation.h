/*
 * Declares two Qt Test classes whose private slots are the tests, called through the meta-object
 * in the order they stand here. A slot ending in _data is not a test itself: it fills a table, and
 * the slot of the same name without the ending runs once for each row. The two names must
 * therefore change together, or the test finds no rows.
 */
#pragma once
#include <QObject>

class TestRouteSetting : public QObject {
    Q_OBJECT
private slots:
    void keypad_data();
    void keypad();
    void keysAlwaysSound();
    void listsSoundAndJoin();
    void setRouteInOrder();
    void sectionBounds_data();
    void sectionBounds();
    void refusals_data();
    void refusals();
    void leadingZerosAndFolders();
    void fileRouteSettingOpens_data();
    void fileRouteSettingOpens();
    void cutFileKeepsBoard();
    void unusableFileKeepsBoard_data();
    void unusableFileKeepsBoard();
    void sameRouteTwiceRepeatsLampTest();
};

class TestStopDisplay : public QObject {
    Q_OBJECT
private slots:
    void faresFromSection();
    void sectionAbove40WritesNoFare();
    void nightFare_data();
    void nightFare();
    void nightFareOverflow();
    void informationNumbers();
    void ticketPreviewCall();
    void stepping();
    void steppingSounds_data();
    void steppingSounds();
    void noDisplayInsideAnother();
    void steppingWithoutSoundColumn();
    void steppingStaysInHeldRecords();
    void refusedRouteStepsOnFromTheShownStop();
    void steppingErrorIsShownAndProgramGoesOn();
    void displayClear();
    void ticketDates_data();
    void ticketDates();
    void outsideCallerCommands();
};
