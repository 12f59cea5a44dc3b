#pragma once
// Sound and announcements as the console calls them. The null forms below do nothing; the sound
// module fills them in.
#include <QString>

namespace kz {

class SoundPort {
public:
    virtual ~SoundPort() = default;
    // slot "S1".."S4"; sync plays to the end before returning; wait ms after a synchronous play.
    virtual void SndPlay(const QString &file, const QString &slot, bool sync, int wait) = 0;
    virtual void SndCloseAll() = 0;
};

class TapePort {
public:
    virtual ~TapePort() = default;
    virtual bool TapeInit() = 0;                                   // true: engine available
    virtual void TapeLoad(const QString &folder, const QString &route) = 0;
    virtual void TapeRelease() = 0;
    virtual bool TapeReady() const = 0;
};

class NullSound : public SoundPort {
public:
    void SndPlay(const QString &, const QString &, bool, int) override {}
    void SndCloseAll() override {}
};

class NullTape : public TapePort {
public:
    bool TapeInit() override { return false; }
    void TapeLoad(const QString &, const QString &) override {}
    void TapeRelease() override {}
    bool TapeReady() const override { return false; }
};

} // namespace kz
