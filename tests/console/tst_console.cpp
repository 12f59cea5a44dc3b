#include "testmain.h"

#include "tst_announcements.h"
#include "tst_consolewindow.h"
#include "tst_fareoperation.h"

int main(int argc, char **argv)
{
    return kztest::runAll<TestRouteSetting, TestStopDisplay, TestBacklight, TestConsoleWindow, TestAnnouncements>(argc, argv);
}
