/*
 * Declares the LED zoom tests; the slot ending in _data supplies rows to its namesake.
 */
#pragma once
#include <QObject>

class TestLedZoom : public QObject {
    Q_OBJECT
private slots:
    void menuZoomIsKeptInTheBoardsFile();
    void onlyTheZoomsThatFitAreOffered_data();
    void onlyTheZoomsThatFitAreOffered();
    void aSavedZoomShowsWhatFits();
    void menuAndBoardsTakeTheLedFullScreen();
};
