/*
 * Stands in for the sound and tape ports with recorders that both write to one EventLog, so a test
 * can check the order of calls across the two. The recorders hold the log by reference, so it must
 * be built before them and outlive them. Each hook runs after its entry is logged, which lets a
 * test look at the rest of the program at the moment of that call.
 */
#pragma once
// Recording stand-ins for the sound and speech edges, and a message-box recorder.
#include "coreports.h"
#include "sound/soundport.h"

#include <QStringList>

#include <functional>

namespace kztest {

struct EventLog {
    QStringList entries;
    void add(const QString &e) { entries << e; }
    // Gives the position of the first entry that begins with the prefix, or -1 when there is none.
    qsizetype indexOf(const QString &prefix) const
    {
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].startsWith(prefix)) return i;
        return -1;
    }
};

struct RecordingSound : kz::SoundPort {
    EventLog &log;
    std::function<void()> onPlay;
    std::function<void()> onCloseAll;
    explicit RecordingSound(EventLog &l) : log(l) {}
    void SndPlay(const QString &file, const QString &slot, bool sync, int wait) override
    {
        // The slot is written before the file, the reverse of the parameters: key.wav in slot S1,
        // not sync, wait 0 gives "play S1 key.wav async 0".
        log.add(QStringLiteral("play %1 %2 %3 %4").arg(slot, file).arg(sync ? "sync" : "async").arg(wait));
        if (onPlay) onPlay();
    }
    void SndCloseAll() override
    {
        log.add(QStringLiteral("closeall"));
        if (onCloseAll) onCloseAll();
    }
};

struct RecordingTape : kz::TapePort {
    EventLog &log;
    // Changed by the test alone: TapeInit and TapeLoad only log and leave it as it is.
    bool ready = false;
    std::function<void()> onLoad;
    kz::TapeGroup *group = nullptr;
    explicit RecordingTape(EventLog &l) : log(l) {}
    void setGroup(kz::TapeGroup *g) override { group = g; }
    void TapeInit() override { log.add(QStringLiteral("tapeinit")); }
    void TapeLoad(const QString &folder, const QString &route) override
    {
        log.add(QStringLiteral("tapeload %1|%2").arg(folder, route));
        if (onLoad) onLoad();
    }
    void TapeNext() override { log.add(QStringLiteral("tapenext")); }
    void TapeBack() override { log.add(QStringLiteral("tapeback")); }
    void TapeSpeak(qint32 row) override { log.add(QStringLiteral("tapespeak %1").arg(row)); }
    void TapeStop() override { log.add(QStringLiteral("tapestop")); }
    void TapeAdjust(QObject *) override { log.add(QStringLiteral("tapeadjust")); }
    void TapeRelease() override { log.add(QStringLiteral("taperelease")); }
    bool TapeReady() const override { return ready; }
    qint32 TapeGetCount() const override { return 0; }
    qint32 TapeGetIndex() const override { return 0; }
    qint16 TapeGetDataFlag(qint32) const override { return 0; }
    qint16 TapeGetSndFlag(qint32) const override { return 0; }
};

} // namespace kztest
