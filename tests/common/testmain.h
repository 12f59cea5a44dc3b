#pragma once
// One test program per folder: each runs several QtTest classes in turn.
#include "platform/fonts.h"

#include <QApplication>
#include <QTest>

namespace kztest {

template <typename Test>
int runOne(int argc, char **argv)
{
    Test t;
    return QTest::qExec(&t, argc, argv);
}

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
