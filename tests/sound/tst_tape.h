/*
 * Declares the Qt Test classes for announcement files, the announcement table, reading rules and
 * speech; the test bodies are defined elsewhere. QTest::qExec finds the private slots through the
 * meta-object that Q_OBJECT adds and runs them in the order declared, all on one object. A slot
 * ending in _data fills a table, and the slot with the same name before that ending then runs once
 * per row.
 */
#pragma once
#include <QObject>

// The announcement file, read from fixtures.
class TestTapeFile : public QObject {
    Q_OBJECT
private slots:
    // The pairing with rows() is by name alone, so both must be renamed together.
    void rows_data();
    void rows();
    void lineFields_data();
    void lineFields();
    void nameRegardlessOfCase();
    void dictionary();
    void dictionaryLines_data();
    void dictionaryLines();
};

// The announcement table and its steps, with a fake engine.
class TestTape : public QObject {
    Q_OBJECT
private slots:
    void fourStates();
    void engineMadeWithTheFirstAnnouncements_data();
    void engineMadeWithTheFirstAnnouncements();
    void vistaAnswer();
    void backRightAfterLoad();
    void lastRowAndDataFlag();
    void soundsForwardAndBack_data();
    void soundsForwardAndBack();
    void failedLoads_data();
    void failedLoads();
    void unusableDictionary_data();
    void unusableDictionary();
    void habitsOfTheFolder();
    void shorterReload();
    void speakStopsFirstAndOnMinusOne();
    void dictionaryAndAdjust();
    void releaseDropsEngineWithoutStop();
};

// The reading's rules without MeCab.
class TestReadingRules : public QObject {
    Q_OBJECT
private slots:
    void numbersInContext_data();
    void numbersInContext();
    void longVowels_data();
    void longVowels();
    void wordRules_data();
    void wordRules();
    void spelledRules_data();
    void spelledRules();
    void learnHabits_data();
    void learnHabits();
    void wordsFollowHabits();
    void soundKeys();
};

// Japanese readings through MeCab.
class TestReading : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot by its name, once before the others; if it fails or skips, no test
    // of this class runs.
    void initTestCase();
    void phrases_data();
    void phrases();
    void announcements_data();
    void announcements();
    void stopNames();
    void spelledReadings_data();
    void spelledReadings();
    void readerFollowsHabits();
    void habitsOfAFeed();
    void busDictionaryThatCannotOpen_data();
    void busDictionaryThatCannotOpen();
    void dictionaryLongestFirst();
    void junkIsBounded();
};

// The real engine into the mixer.
class TestRealSpeech : public QObject {
    Q_OBJECT
private slots:
    void kanjiLineSounds();
    void stopCutsAtOnce();
    void voiceSettingsFile();
};
