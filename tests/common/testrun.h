#pragma once
// One test program per folder: each runs several QtTest classes in turn, under the application
// class given (QCoreApplication for the programs that link no widgets).
#include <QTest>

namespace kztest {

template <typename Test>
int runOne(int argc, char **argv)
{
    Test t;
    return QTest::qExec(&t, argc, argv);
}

template <typename App, typename... Tests>
int runEach(int argc, char **argv)
{
    App app(argc, argv);
    int failures = 0;
    ((failures += runOne<Tests>(argc, argv)), ...);
    return failures;
}

} // namespace kztest
