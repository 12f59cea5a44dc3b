#pragma once
// Recording stand-ins for the sound and speech edges, and a message-box recorder.
#include "fakeports.h"
#include "sound/soundport.h"

#include <QStringList>

#include <functional>

namespace kztest {

struct EventLog {
    QStringList entries;
    void add(const QString &e) { entries << e; }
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
    bool ready = false;
    std::function<void()> onLoad;
    explicit RecordingTape(EventLog &l) : log(l) {}
    bool TapeInit() override { log.add(QStringLiteral("tapeinit")); return ready; }
    void TapeLoad(const QString &folder, const QString &route) override
    {
        log.add(QStringLiteral("tapeload %1|%2").arg(folder, route));
        if (onLoad) onLoad();
    }
    void TapeRelease() override { log.add(QStringLiteral("taperelease")); }
    bool TapeReady() const override { return ready; }
};

} // namespace kztest
