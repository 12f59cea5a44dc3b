#pragma once
// Test programs with windows: the classes run under a QApplication with the program's fonts.
#include "testrun.h"

#include "platform/fonts.h"

#include <QApplication>

namespace kztest {

// App is the application class the tests run under (the program's own where that matters).
template <typename App, typename... Tests>
int runAllIn(int argc, char **argv)
{
    App app(argc, argv);
    kz::installFontSubstitutions();
    int failures = 0;
    ((failures += runOne<Tests>(argc, argv)), ...);
    return failures;
}

template <typename... Tests>
int runAll(int argc, char **argv)
{
    return runAllIn<QApplication, Tests...>(argc, argv);
}

} // namespace kztest
