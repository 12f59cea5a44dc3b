#pragma once
// The voice's three settings and the small file beside the settings file that keeps them.
#include <QObject>
#include <QString>

#include <functional>

namespace kz::sound {

// In espeak-ng's units.
struct VoiceSettings {
    int rate = 175;   // words a minute, 80..450
    int pitch = 50;   // 0..100
    int volume = 100; // 0..200
    VoiceSettings clamped() const;
    bool operator==(const VoiceSettings &) const = default;
};

// "<base>.voice.ini" beside the settings file.
QString voiceSettingsFile(const QString &settingsFile);
// The defaults for a missing, unreadable or oversized file; values out of range are clamped.
VoiceSettings loadVoiceSettings(const QString &file);
// An INI file of one group, "[voice]" with rate, pitch and volume. False (the old file kept) when
// it cannot be written.
bool saveVoiceSettings(const QString &file, const VoiceSettings &settings);

// The adjustment dialog, a port so that the engine needs no widgets.
class VoiceAdjuster {
public:
    using Trial = std::function<void(const VoiceSettings &)>;
    // The reading the voice would be given for a text, shown before it is heard.
    using Preview = std::function<QString(const QString &text)>;
    // Speaks a text of the user's with the values being tried.
    using Say = std::function<void(const QString &text, const VoiceSettings &)>;
    virtual ~VoiceAdjuster() = default;
    // True when confirmed, with the chosen values in `settings`; `trial` speaks a sample line.
    virtual bool adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial,
                        const Preview &preview = {}, const Say &say = {}) = 0;
};

} // namespace kz::sound
