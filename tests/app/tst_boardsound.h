/*
 * Declares the sound tests; Qt Test runs them in this order.
 */
#pragma once
#include <QObject>

class TestBoardSound : public QObject {
    Q_OBJECT
private slots:
    void keypadClickReachesTheDevice();
    void synchronousSteppingSoundHoldsTheBoard();
};
