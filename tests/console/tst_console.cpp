#include "testmain.h"

#include "tst_consolewindow.h"
#include "tst_faredata.h"
#include "tst_fareoperation.h"

int main(int argc, char **argv)
{
    return kztest::runAll<TestFareData, TestRouteSetting, TestStopDisplay, TestBacklight, TestConsoleWindow>(argc, argv);
}
