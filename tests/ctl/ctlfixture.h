#pragma once
// What the kazami-ctl tests stand in: a clock whose waits take no time, and a board without the bus.
#include "boardclient.h"
#include "drive.h"
#include "interrupt.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

namespace kztest {

using namespace kz::ctl;

// The drive's clock: waits take no time, and each one is recorded from the first reading.
struct SetTime final : DriveTime {
    QDateTime t{QDate(2025, 4, 1), QTime(12, 0), Qt::UTC};
    QDateTime first;
    QList<qint64> waits; // milliseconds from the first reading
    int interruptAtWait = -1;
    Interrupt *interrupt = nullptr;
    QDateTime now() const override
    {
        auto *self = const_cast<SetTime *>(this);
        if (!self->first.isValid()) self->first = t;
        return t;
    }
    bool waitUntil(const QDateTime &when) override
    {
        waits << first.msecsTo(when);
        if (waits.size() == interruptAtWait) {
            interrupt->raise();
            return false;
        }
        if (when > t) t = when.addMSecs(7); // the board takes a moment
        return true;
    }
};

// A board without the D-Bus: what the drive calls and sees.
struct FakeBoard final : Board {
    BoardState s;
    QStringList names;
    QStringList calls;
    bool tapeSteps = true;
    int holdsStops = -1; // the board's route has this many stops (-1: the trip's)
    Answer call(const QString &method, const QVariantList &args) override
    {
        calls << (method + (args.isEmpty() ? QString() : QLatin1Char(' ') + args.value(0).toString()));
        if (method == QLatin1String("SetRoute")) {
            s.route = args.value(0).toString();
            s.stop = 1;
            s.stopCount = holdsStops >= 0 ? holdsStops : int(names.size());
        } else if (method == QLatin1String("Forward") || (method == QLatin1String("TapeNext") && tapeSteps)) {
            if (s.stop < s.stopCount) ++s.stop;
        }
        return {};
    }
    Answer state(BoardState *out) override
    {
        *out = s;
        out->stopName = names.value(s.stop - 1);
        return {};
    }
    Answer waitForStop(int, int) override { return {}; }
};

} // namespace kztest
