#pragma once
// The real speech engine: the reader (MeCab) gives katakana, espeak-ng's Japanese voice speaks it,
// on a thread of its own, into the mixer's voice.
#include "sound/reading.h"
#include "sound/speechengine.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kz::sound {

class AudioOutput;
class Mixer;

// The voice's three settings, in espeak-ng's units.
struct VoiceSettings {
    int rate = 175;   // words a minute, 80..450
    int pitch = 50;   // 0..100
    int volume = 100; // 0..200
    VoiceSettings clamped() const;
    bool operator==(const VoiceSettings &) const = default;
};

// The voice's own small settings file beside the settings file: "<base>.voice.ini".
QString voiceSettingsFile(const QString &settingsFile);
VoiceSettings loadVoiceSettings(const QString &file);
bool saveVoiceSettings(const QString &file, const VoiceSettings &settings);

// The adjustment dialog, a port so that the engine needs no widgets.
class VoiceAdjuster {
public:
    using Trial = std::function<void(const VoiceSettings &)>;
    virtual ~VoiceAdjuster() = default;
    // True when confirmed, with the chosen values in `settings`; `trial` speaks a sample line.
    virtual bool adjust(QObject *owner, const QString &title, VoiceSettings &settings, const Trial &trial) = 0;
};

// espeak-ng's Japanese voice. espeak-ng keeps its state per process, so one synthesis runs at a time.
class Synthesizer {
public:
    // Null (with *error) when espeak-ng or its Japanese voice cannot start.
    static std::unique_ptr<Synthesizer> create(QString *error = nullptr);
    int sampleRate() const { return rate_; }
    // Speaks katakana into `sink` (blocks of mono 16-bit samples); the sink returns false to stop.
    // False when espeak-ng failed.
    using Sink = std::function<bool(const short *samples, int count)>;
    bool synthesize(const QString &kana, const VoiceSettings &settings, const Sink &sink);

private:
    explicit Synthesizer(int rate) : rate_(rate) {}
    int rate_;
};

class JapaneseVoice final : public SpeechEngine {
public:
    JapaneseVoice(std::unique_ptr<Reader> reader, std::unique_ptr<Synthesizer> synth, Mixer &mixer,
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
    Reader &reader() { return *reader_; }
    static QString sampleLine() { return QStringLiteral("次は、本町2丁目です。お降りの方はお知らせください。"); }

private:
    struct Job {
        std::uint64_t serial;
        QString text;
        VoiceSettings settings;
    };
    void run();
    void cutLocked();

    std::unique_ptr<Reader> reader_;
    std::unique_ptr<Synthesizer> synth_;
    Mixer &mixer_;
    AudioOutput &output_;
    QString settingsFile_;
    VoiceAdjuster *adjuster_;

    mutable std::mutex mutex_; // everything below, and every push into the voice
    std::condition_variable wake_;
    VoiceSettings settings_;
    std::optional<Job> pending_;
    std::uint64_t serial_ = 0; // the speech that may sound; older ones give up
    bool working_ = false;
    bool failed_ = false;
    bool quit_ = false;
    std::thread thread_;
};

// Creates the real engine on a thread of its own and hands it to the interface thread.
class JapaneseVoiceStarter final : public EngineStarter {
public:
    using Create = std::function<std::unique_ptr<SpeechEngine>()>;
    // Built on the interface thread, where the answers arrive.
    using Probe = std::function<bool()>;
    explicit JapaneseVoiceStarter(Create create, Probe probe = &JapaneseVoice::canStart);
    ~JapaneseVoiceStarter() override;
    bool available() override { return probe_(); }
    void start(Done done) override;

private:
    QObject context_;
    Create create_;
    Probe probe_;
    std::thread thread_;
};

} // namespace kz::sound
