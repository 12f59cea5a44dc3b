#pragma once
// One test program per folder: each runs several QtTest classes in turn.
#include "platform/fonts.h"

#include <QApplication>
#include <QTest>

#include <memory>
#include <vector>

namespace kztest {

template <typename... Tests>
int runAll(int argc, char **argv)
{
    QApplication app(argc, argv);
    kz::installFontSubstitutions();
    int failures = 0;
    (void)std::initializer_list<int>{([&] {
        Tests t;
        failures += QTest::qExec(&t, argc, argv);
    }(), 0)...};
    return failures;
}

} // namespace kztest
