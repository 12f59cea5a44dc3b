/*
 * Hands the four test classes and the command line to one runner.
 */
#include "testmain.h"

#include "tst_settings.h"

int main(int argc, char **argv)
{
    return kztest::runAll<TestLayout, TestSettingsFile, TestOptionsDialog, TestApplying>(argc, argv);
}
