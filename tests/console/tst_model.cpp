// The fare operation alone, on a recording board: this program links no widget library.
#include "testrun.h"

#include "tst_fareoperation.h"

#include <QGuiApplication>

int main(int argc, char **argv)
{
    return kztest::runEach<QGuiApplication, TestRouteSetting, TestStopDisplay>(argc, argv);
}
