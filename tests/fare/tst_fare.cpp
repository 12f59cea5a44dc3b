/*
 * Runs the fare data tests with a QCoreApplication and returns runEach's result as the exit
 * status.
 */
#include "testrun.h"

#include "tst_faredata.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    return kztest::runEach<QCoreApplication, TestFareData>(argc, argv);
}
