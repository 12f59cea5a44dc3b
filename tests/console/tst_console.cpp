/*
 * Runs the backlight, console window and announcement test classes in one program.
 */
#include "testmain.h"

#include "tst_announcements.h"
#include "tst_consolewindow.h"

int main(int argc, char **argv)
{
    return kztest::runAll<TestBacklight, TestConsoleWindow, TestAnnouncements>(argc, argv);
}
