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

template <typename... Tests>
int runAll(int argc, char **argv)
{
    QApplication app(argc, argv);
    kz::installFontSubstitutions();
    int failures = 0;
    ((failures += runOne<Tests>(argc, argv)), ...);
    return failures;
}

} // namespace kztest
