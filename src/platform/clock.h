#pragma once
// The time as the program reads it: the system clock in the program, a set clock in tests.
#include <QDateTime>

namespace kz {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace kz
