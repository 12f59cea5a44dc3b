#pragma once
// The port between the fare operation (the model) and a board that shows it. The LED panel and
// the LCD board implement it; the operation never reaches a widget. Calls come in the order the
// operation works: a route's lamp test, then each stop's cells and name.
#include <QString>
#include <QtGlobal>

namespace kz {

struct FareData;

class BoardDisplay {
public:
    virtual ~BoardDisplay() = default;

    // One fare cell (1..40): a value shown by the cell's own rules for 0 and -1, or a text (an
    // information cell showing the route).
    virtual void setFare(int cell, qint16 value) = 0;
    virtual void setCellText(int cell, const QString &text) = 0;
    // All forty cells: lit for the lamp test (true) or blanked (false, display clear).
    virtual void resetCells(bool lit) = 0;
    // The stop's name, "系統選別中" during the lamp test, empty to blank it.
    virtual void setStopName(const QString &name) = 0;
    // The panel's clock: stopped and blanked during display clear, started again after.
    virtual void setClockRunning(bool on) = 0;

    // What a board that shows more than cells (the LCD guidance) needs to know; the LED panel
    // ignores them. The data stays owned by the operation and lives as long as the board.
    virtual void lampTest(bool /*on*/, const FareData & /*data*/) {}
    virtual void stopShown(int /*record*/, const FareData & /*data*/, bool /*nightFare*/) {}
    virtual void displayCleared(bool /*on*/) {}
};

} // namespace kz
