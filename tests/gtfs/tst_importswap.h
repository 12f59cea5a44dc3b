#pragma once
#include <QObject>

// import-gtfs into a folder that has a set: the new set takes the old one's place whole, in one
// swap, whatever moment the import is killed at.
class ImportSwapTest : public QObject {
    Q_OBJECT
private slots:
    void forceReplacesTheSetWhole_data();
    void forceReplacesTheSetWhole();
    void swapCutShortIsSettled_data();
    void swapCutShortIsSettled();
    void twoImportsIntoOneNewFolderWithoutForce();
    void killedForceImportLeavesOneSet();
};
