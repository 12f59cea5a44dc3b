#pragma once
// The voice's settings and the small file beside the settings file that keeps them.
#include "platform/safefile.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kz::sound {

enum class VoiceEngine { OpenJTalk, Espeak };

struct VoiceSettings {
    // espeak-ng's units.
    int rate = 175;   // words a minute, 80..450
    int pitch = 50;   // 0..100
    int volume = 100; // 0..200
    // Which engine speaks; Open JTalk falls back to espeak-ng where it cannot run.
    VoiceEngine engine = VoiceEngine::OpenJTalk;
    QString htsVoice = QString(); // a .htsvoice of the user's; empty: the one installed with the program
    // Open JTalk's own controls: speed in percent (-r), pitch in half-tones (-fm), volume in dB (-g).
    int jtalkSpeed = 100; // 50..200
    int jtalkPitch = 0;   // -12..12
    int jtalkVolume = 0;  // -20..10
    VoiceSettings clamped() const;
    bool operator==(const VoiceSettings &) const = default;
};

// "<base>.voice.ini" beside the settings file.
QString voiceSettingsFile(const QString &settingsFile);
// The defaults for a missing, unreadable or oversized file; values out of range are clamped.
VoiceSettings loadVoiceSettings(const QString &file);
// An INI file with the group "[voice]": rate, pitch and volume always, the other keys when they are
// not their defaults or the file had them. Lines of the user's (comments, other groups and keys)
// are kept where they were. A failure keeps the old file and says why.
WriteResult saveVoiceSettings(const QString &file, const VoiceSettings &settings);
// The values a file's bytes give (pure; loadVoiceSettings reads the file).
VoiceSettings parseVoiceSettings(const QByteArray &bytes);
// The new content of the file (pure, for the tests): `old` is its present bytes, empty when none.
QByteArray voiceSettingsText(const QByteArray &old, const VoiceSettings &settings);

// The adjustment dialog, a port so that the engine needs no widgets.
class VoiceAdjuster {
public:
    using Trial = std::function<void(const VoiceSettings &)>;
    // The reading the voice would be given for a text, shown before it is heard.
    using Preview = std::function<QString(const QString &text)>;
    // Speaks a text of the user's with the values being tried.
    using Say = std::function<void(const QString &text, const VoiceSettings &)>;
    // Which voice the values would speak with, and why when it is not the one chosen.
    using VoiceInUse = std::function<QString(const VoiceSettings &)>;
    // Whether the speech last asked for is still being made or heard (the trial buttons show it).
    using Busy = std::function<bool()>;
    struct Extras {
        VoiceInUse voiceInUse;
        Busy busy;
    };
    virtual ~VoiceAdjuster() = default;
    // True when confirmed, with the chosen values in `settings`; `trial` speaks a sample line.
    virtual bool adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial,
                        const Preview &preview = {}, const Say &say = {}, const Extras &extras = {}) = 0;
    // Tells the user something went wrong (the values could not be kept).
    virtual void tell(QObject *owner, const QString &title, const QString &message)
    {
        (void)owner;
        (void)title;
        (void)message;
    }
};

} // namespace kz::sound
