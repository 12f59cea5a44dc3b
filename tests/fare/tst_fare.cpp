/*
 * Runs the fare data and full fare table tests in one program.
 */
#include "testrun.h"

#include "tst_faredata.h"
#include "tst_fullfaretable.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    return kztest::runEach<QCoreApplication, TestFareData, TestFullFareTable>(argc, argv);
}
