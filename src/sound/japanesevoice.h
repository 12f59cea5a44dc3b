#pragma once
// The real speech engine: our reader (MeCab) decides what is said; Open JTalk says it with its accent
// (a process per sentence), or espeak-ng where Open JTalk cannot. It works on a thread of its own,
// into the mixer's voice, and makes the next announcement ahead of time when told what it will be.
#include "sound/jtalktext.h"
#include "sound/mecabreader.h"
#include "sound/openjtalk.h"
#include "sound/speechcache.h"
#include "sound/speechengine.h"
#include "sound/synthesizer.h"
#include "sound/voicesettings.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kz::sound {

class AudioOutput;
class Mixer;

class JapaneseVoice final : public SpeechEngine {
public:
    // `synth` (espeak-ng) may be null when Open JTalk speaks.
    JapaneseVoice(std::unique_ptr<MecabReader> reader, std::unique_ptr<Synthesizer> synth, Mixer &mixer,
                  AudioOutput &output, VoiceSettings settings, QString settingsFile, VoiceAdjuster *adjuster);
    ~JapaneseVoice() override;

    // Reader and a voice; null (with *error) when the reader or both voices cannot start. Slow:
    // call it off the interface thread. Says once on standard error when Open JTalk was chosen and
    // espeak-ng stands in, and why.
    static std::unique_ptr<JapaneseVoice> create(Mixer &mixer, AudioOutput &output, const QString &settingsFile,
                                                 VoiceAdjuster *adjuster, QString *error = nullptr);

    // Whether create() can be expected to succeed, found without loading anything: MeCab and its
    // dictionary, and espeak-ng with its Japanese voice or Open JTalk with a voice.
    static bool canStart();

    int speak(const QString &text) override;
    int stop() override;
    int status(qint32 &out) override;
    int adjust(QObject *owner, const QString &title) override;
    void prepare(const QString &text) override;
    void setNameHabits(const NameHabits &habits) override { m_reader->setNameHabits(habits); }

    int speakWith(const QString &text, const VoiceSettings &settings);
    VoiceSettings settings() const;
    // The values in use from now on (the dialog's OK sets them too).
    void setSettings(const VoiceSettings &settings);
    // Which voice speaks with the settings in use, and why when it is not the one chosen.
    QString voiceInUse() const;
    VoiceChoice choice(const VoiceSettings &settings) const;
    // Whether every sentence of the text is made for the settings in use (asked by the tests).
    bool isPrepared(const QString &text);
    MecabReader &reader() { return *m_reader; }
    // The text Open JTalk is given for a sentence: our reading where its own differs.
    QString jtalkText(const QString &sentence, QString *reading = nullptr);
    static QString sampleLine() { return QStringLiteral("次は、本町2丁目です。お降りの方はお知らせください。"); }

    // Renders a whole text with these settings, for a file (blocks; the calling thread).
    bool render(const QString &text, const VoiceSettings &settings, Rendering &out, QString *error);

private:
    struct Job {
        std::uint64_t serial;
        QString text;
        VoiceSettings settings;
    };
    struct Prepared {
        QString text;
        VoiceSettings settings;
    };
    void run();
    void cutLocked();
    bool ensureThreadLocked();
    bool speakJTalk(const Job &job, const JTalkSetup &setup);
    bool speakEspeak(const Job &job);
    // The rendering of one sentence, from the cache or made now; null when cancelled or failed.
    std::shared_ptr<const Rendering> sentence(const QString &text, const VoiceSettings &settings, const JTalkSetup &setup,
                                              const OpenJTalk::Cancelled &cancelled, QString *error);
    JTalkWords *words();

    std::unique_ptr<MecabReader> m_reader;
    std::unique_ptr<Synthesizer> m_synth;
    Mixer &m_mixer;
    AudioOutput &m_output;
    QString m_settingsFile;
    VoiceAdjuster *m_adjuster;

    std::mutex m_wordsMutex;
    std::unique_ptr<JTalkWords> m_words;
    bool m_wordsTried = false;

    mutable std::mutex m_mutex; // everything below, and every push into the voice
    std::condition_variable m_wake;
    VoiceSettings m_settings;
    std::optional<Job> m_pending;
    std::deque<Prepared> m_toPrepare;
    SpeechCache m_cache;
    std::uint64_t m_serial = 0; // the speech that may sound; older ones give up
    bool m_working = false;
    std::uint64_t m_workingSerial = 0;
    bool m_failed = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace kz::sound
