/*
 * Declares two suites for Qt Test, which finds the private slots through the meta-object and calls
 * them in the order they stand here. A slot whose name ends in _data fills a table first, and the
 * slot of the same name without that ending then runs once for each row of it.
 */
#pragma once
#include <QObject>

class TestBacklight : public QObject {
    Q_OBJECT
private slots:
    void fileExists();
    void automaticModeUsesBuiltIn();
    void individualMissingFileKeepsPicture();
    void individualUserPicture();
    void notAPictureShows481();
    /* Qt Test pairs these two by name alone, so renaming one without the other leaves the test
       without its rows and its fetches of the columns fail. The same holds for the other _data
       pairs in both classes. */
    void badPictureFilesAreTold_data();
    void badPictureFilesAreTold();
    void errorTexts_data();
    void errorTexts();
};

class TestConsoleWindow : public QObject {
    Q_OBJECT
private slots:
    void closeNoChangesNothing();
    void closeYesEndsInOrder();
    void endRunsOnce();
    void scrollBarsSetBothStripProperties();
    void scrollBarsWaitForTheThumb();
    void scrollBarArrowsMoveTheThumbTheirWay_data();
    void scrollBarArrowsMoveTheThumbTheirWay();
    void consoleStateRoundTrip();
    void consoleStateOutOfRange_data();
    void consoleStateOutOfRange();
    void entryFrameSwitch();
    void digitListsMadeWithTheirFrame();
    void digitListsSetWhatTheyShow();
    void theWheelAndADragChooseTheDigitShown_data();
    void theWheelAndADragChooseTheDigitShown();
    void everyKeyThatMovesAListChooses_data();
    void everyKeyThatMovesAListChooses();
    void tabStaysInTheFrameInFront_data();
    void tabStaysInTheFrameInFront();
    void focusedDigitListShowsIt();
    void aFocusedKeyShowsIt_data();
    void aFocusedKeyShowsIt();
    void atStartNoKeyHasTheFocus();
    void disabledCaptionsAreReadable();
    void nightFareShowsItsState();
    void tabIntoADigitListChoosesNothing();
    void versionText();
    void settingsButton();
    void versionBoxDisablesPanel();
    void loadHandler();
    void displayClearShowsItIsOn();
    void backlightButtons();
    void closedPreviewShowsNoSliver();
    void previewAreaStaysOnScreen();
    void previewAreaOpensAndCloses();
    void pluginDrawsAtEveryStop();
    void copyPutsThePreviewOnTheClipboard();
    void largeTicketShownWholeAboveTheList();
};
