#pragma once
// espeak-ng's Japanese voice. espeak-ng keeps its state per process, so one synthesis runs at a time.
#include "sound/voicesettings.h"

#include <QString>

#include <functional>
#include <memory>

namespace kz::sound {

class Synthesizer {
public:
    // Null (with *error, in Japanese) when espeak-ng or its Japanese voice cannot start.
    static std::unique_ptr<Synthesizer> create(QString *error = nullptr);
    // Whether the Japanese voice's data is where espeak-ng looks, found without loading it.
    static bool voiceFound();
    int sampleRate() const { return m_rate; }
    // Speaks katakana into `sink` (blocks of mono 16-bit samples); the sink returns false to stop.
    // False when espeak-ng failed.
    using Sink = std::function<bool(const short *samples, int count)>;
    bool synthesize(const QString &kana, const VoiceSettings &settings, const Sink &sink);

private:
    explicit Synthesizer(int rate) : m_rate(rate) {}
    int m_rate;
};

} // namespace kz::sound
