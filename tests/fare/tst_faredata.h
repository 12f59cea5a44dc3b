/*
 * Declares the tests of the fare table and of reading fare files. Qt Test runs the private slots
 * in order, calling init() before each, and a _data() slot supplies the rows for its namesake. All
 * share one temporary folder through path().
 */
#pragma once
#include <QObject>
#include <QTemporaryDir>

class TestFareData : public QObject {
    Q_OBJECT
private slots:
    void init();
    void setFareDataFieldsAndBounds();
    void loadsRecordsOfAnyNameLength();
    void shorterRouteClearsTheRest();
    void extremeValuesReadUnchanged();
    void missingFileIs53AndTouchesNothing();
    void openStoresCountBeforeAnyRecord();
    void truncatedFileIsRejectedAndTableKept();
    void moreThan301StopsAtRecord302();
    void countBeyondTheFileIsRefusedAtItsEnd();
    void badNameKeptAsFarAsItDecodes();
    void directoryIsNotAFareFile();
    void pipeOrDeviceIsNotAFareFile_data();
    void pipeOrDeviceIsNotAFareFile();
    void hugeFileIsReadOnlyToItsRecords_data();
    void hugeFileIsReadOnlyToItsRecords();
    void unreadableFileIsRefusedAndTouchesNothing();

private:
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};
