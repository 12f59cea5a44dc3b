#pragma once
#include <QObject>

// The announcement group on the console with the real announcement table and a fake engine.
class TestAnnouncements : public QObject {
    Q_OBJECT
private slots:
    void buttonsStepTheBoard();
    void soundsFromTheOptions_data();
    void soundsFromTheOptions();
    void buttonTipsShowTheNextRow();
    void displayClearRule_data();
    void displayClearRule();
};
