/*
 * Declares the settings tests as QObject classes whose private slots Qt Test finds through the
 * meta-object and calls in the order declared here. Every slot is therefore a test or the data
 * table of one, and a helper with arguments or a return value would not be run. TestLayout
 * compares the saved bytes and the encoder's output with bytes written out by hand.
 */
#pragma once
#include <QList>
#include <QObject>
#include <QUrl>

// The byte layout of the settings file.
class TestLayout : public QObject {
    Q_OBJECT
private slots:
    // Saves twice through one Rig. A text is a little-endian 16-bit length and its characters, so
    // the ten-character date takes 12 bytes: 136 + 12 + 340 = 488. Emptying it leaves only the
    // length, 478, and the tail must not change.
    void freshSaveIsTheExactLayout();
    // A round trip alone would miss two fields swapped alike in encode and decode, so both are
    // held against bytes built by hand. Option3 is stored as 0, 1, 7, 6, 3, 2, 4, 5, so marker
    // 0x27 follows 0x21.
    void everyFieldAtItsPlace();
};

// Saving and loading through the real dialog, panel and a fake console.
class TestSettingsFile : public QObject {
    Q_OBJECT
private slots:
    void missingFileIsSilent();
    void loadThenSaveWritesTheSameFile();
    void changesOfEveryKindSurviveARestart();
    void loadAppliesCellsStripAndPosition();
    void speedBarOutOfRangeStopsLoading();
    void listPositionOutOfRangeStopsLoading();
    void twoCopiesKeepTheUsersOriginal();
    void zeroModeGoesThroughTheSetter();
    void greyedBoxesToggleTheirDependants();
    void cellCountIsIgnored();
    // Qt Test pairs this with its test by the _data suffix and runs the test once per row, so
    // rename both together.
    void shortFileKeepsWhatItDoesNotHold_data();
    void shortFileKeepsWhatItDoesNotHold();
    void extremePanelPositionsKeepTheirValues_data();
    void extremePanelPositionsKeepTheirValues();
    void failedWriteKeepsTheOldFile();
    void nowhereToWriteReportsTheError();
    void folderInPlaceOfTheFile();
    void unreadableFileIsToldAndKept();
    void readOnlyFileIsNamedWithItsReason();
    void foreignFileIsToldAndKept_data();
    void foreignFileIsToldAndKept();
    void pipeOrDeviceInPlaceOfTheFile_data();
    void pipeOrDeviceInPlaceOfTheFile();
    void hugeFileIsReadToItsLayoutsEnd();
    void configFolderWhenTheProgramFolderIsClosed();
};

// The options dialog as a view of the option values.
class TestOptionsDialog : public QObject {
    Q_OBJECT
private slots:
    void windowClosesOnlyThroughOk();
    void pagesAndSoundFrames();
    void everyCaptionIsReadable();
    void listsAreFilledAtLoad();
    void check1EnablesFrame3_data();
    void check1EnablesFrame3();
    void disabledTextIsReadable();
    void option3ShowsPictureFrames();
    void check3EnablesItsLists_data();
    void check3EnablesItsLists();
    void previewCheckShowsItsFrames();
    void controlsAndValuesFollowEachOther();
    void foldersChooser();
    void fileChoosers_data();
    void fileChoosers();
    void colourChooser();
    void previewCellFollowsCellColours();
    void dateChooser();
    void openFolderOnlyForAnExistingFolder_data();
    void openFolderOnlyForAnExistingFolder();
    void setPlginDescribesThePlugin_data();
    void setPlginDescribesThePlugin();
    void setPlginRefusesWhatIsNoPlugin_data();
    void setPlginRefusesWhatIsNoPlugin();
    void pluginChooser();
    void savedPluginAtStart_data();
    void savedPluginAtStart();
};

// Copying options to and from their records and applying them to the panel.
class TestApplying : public QObject {
    Q_OBJECT
private slots:
    void getReturnsWhatSetApplied();
    void setOptionInfoStopsAt380_data();
    void setOptionInfoStopsAt380();
    void backlightIsAppliedAfterThePanelOptions();
    void setOptionInfoRaisesTheClickRules();
    void setPropLabels();
    void setPropLabelColourFollowsTheBacklightButton_data();
    void setPropLabelColourFollowsTheBacklightButton();
    void setPropCellsAndStrip();
    void panelDefaults();
};

