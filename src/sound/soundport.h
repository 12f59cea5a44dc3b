#pragma once
// Sound and announcements as the console calls them. The null forms below do nothing; the sound
// module fills them in.
#include <QString>

#include <array>

class QObject;

namespace kz {

class SoundPort {
public:
    virtual ~SoundPort() = default;
    // slot "S1".."S4"; sync plays to the end before returning; wait ms after a synchronous play.
    virtual void SndPlay(const QString &file, const QString &slot, bool sync, int wait) = 0;
    virtual void SndCloseAll() = 0;
};

// The console's announcement group grpM_Tape as the announcements switch it.
class TapeGroup {
public:
    virtual ~TapeGroup() = default;
    virtual void tapeGroupEnable(bool on) = 0;         // the frame
    virtual void tapeButtonsEnable(bool on) = 0;       // its four buttons
    virtual void tapeCaption(const QString &caption) = 0;
};

// The sounds before an announcement, as the options set them: the caller hands them over, so that
// the announcements need not know the options.
struct AnnouncementSounds {
    QString always;              // before every "送り" when `alwaysFirst` (sound box 3)
    bool alwaysFirst = false;    // the box 3 sound replaces the rows' own
    std::array<QString, 3> byFlag; // a row's SndFlag 1, 2, 3 (sound boxes 4, 5, 6)
    bool wait = false;           // played to the end before the speech starts
    bool operator==(const AnnouncementSounds &) const = default;
};

class TapePort {
public:
    virtual ~TapePort() = default;
    // What plays before the rows from now on.
    virtual void setSounds(const AnnouncementSounds &) {}
    // The group the announcements switch (null: none).
    virtual void setGroup(TapeGroup *group) = 0;
    // Console start-up. The engine may come ready later; the group follows when it does.
    virtual void TapeInit() = 0;
    virtual void TapeLoad(const QString &folder, const QString &route) = 0;
    virtual void TapeNext() = 0;
    virtual void TapeBack() = 0;
    virtual void TapeSpeak(qint32 row) = 0;
    virtual void TapeStop() = 0;
    // The voice adjustment dialog, owned by `owner` (the console window).
    virtual void TapeAdjust(QObject *owner) = 0;
    virtual void TapeRelease() = 0;
    virtual bool TapeReady() const = 0;
    virtual qint32 TapeGetCount() const = 0;
    virtual qint32 TapeGetIndex() const = 0;
    // 0 for a row outside 1..TapeGetCount().
    virtual qint16 TapeGetDataFlag(qint32 row) const = 0;
    // The row's text (empty for a row outside 1..TapeGetCount()).
    virtual QString TapeGetText(qint32) const { return QString(); }
    virtual qint16 TapeGetSndFlag(qint32 row) const = 0;
};

class NullTape : public TapePort {
public:
    void setGroup(TapeGroup *) override {}
    void TapeInit() override {}
    void TapeLoad(const QString &, const QString &) override {}
    void TapeNext() override {}
    void TapeBack() override {}
    void TapeSpeak(qint32) override {}
    void TapeStop() override {}
    void TapeAdjust(QObject *) override {}
    void TapeRelease() override {}
    bool TapeReady() const override { return false; }
    qint32 TapeGetCount() const override { return 0; }
    qint32 TapeGetIndex() const override { return 0; }
    qint16 TapeGetDataFlag(qint32) const override { return 0; }
    qint16 TapeGetSndFlag(qint32) const override { return 0; }
};

} // namespace kz
