/*
 * Zoom tests of the board, run by Qt Test as private slots; the _data one supplies rows.
 */
#pragma once
#include <QObject>

class TestZoom : public QObject {
    Q_OBJECT
private slots:
    void everyPixelBecomesASquare_data();
    void everyPixelBecomesASquare();
    void controlsAndFontsFollowAndComeBack();
    void zoomIsBounded();
    void fullScreenCentresTheBoardOnBlackAndEscLeaves();
    void aScrollStepMovesWhatIsShownAsADrawingWould();
};
