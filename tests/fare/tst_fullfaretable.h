#pragma once
#include <QObject>

class TestFullFareTable : public QObject {
    Q_OBJECT
private slots:
    void roundTripsAtEverySize_data();
    void roundTripsAtEverySize();
    void readsWhatPeopleWrite();
    void refusesWhatIsNotATable_data();
    void refusesWhatIsNotATable();
    void loadsBesideItsHy3();
    void loadRefusesWhatIsNoFile();
};
