#pragma once
// The real speech engine: the reader (MeCab) gives katakana, espeak-ng's Japanese voice speaks it,
// on a thread of its own, into the mixer's voice.
#include "sound/mecabreader.h"
#include "sound/speechengine.h"
#include "sound/synthesizer.h"
#include "sound/voicesettings.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kz::sound {

class AudioOutput;
class Mixer;

class JapaneseVoice final : public SpeechEngine {
public:
    JapaneseVoice(std::unique_ptr<MecabReader> reader, std::unique_ptr<Synthesizer> synth, Mixer &mixer,
                  AudioOutput &output, VoiceSettings settings, QString settingsFile, VoiceAdjuster *adjuster);
    ~JapaneseVoice() override;

    // Reader and voice; null (with *error) when either cannot start. Slow: call it off the
    // interface thread.
    static std::unique_ptr<JapaneseVoice> create(Mixer &mixer, AudioOutput &output, const QString &settingsFile,
                                                 VoiceAdjuster *adjuster, QString *error = nullptr);

    // Whether create() can be expected to succeed, found without loading anything: both
    // libraries where the loader looks, the Japanese voice's data and a MeCab dictionary.
    static bool canStart();

    int speak(const QString &text) override;
    int stop() override;
    int status(qint32 &out) override;
    int adjust(QObject *owner, const QString &title) override;

    int speakWith(const QString &text, const VoiceSettings &settings);
    VoiceSettings settings() const;
    MecabReader &reader() { return *m_reader; }
    static QString sampleLine() { return QStringLiteral("次は、本町2丁目です。お降りの方はお知らせください。"); }

private:
    struct Job {
        std::uint64_t serial;
        QString text;
        VoiceSettings settings;
    };
    void run();
    void cutLocked();

    std::unique_ptr<MecabReader> m_reader;
    std::unique_ptr<Synthesizer> m_synth;
    Mixer &m_mixer;
    AudioOutput &m_output;
    QString m_settingsFile;
    VoiceAdjuster *m_adjuster;

    mutable std::mutex m_mutex; // everything below, and every push into the voice
    std::condition_variable m_wake;
    VoiceSettings m_settings;
    std::optional<Job> m_pending;
    std::uint64_t m_serial = 0; // the speech that may sound; older ones give up
    bool m_working = false;
    bool m_failed = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace kz::sound
