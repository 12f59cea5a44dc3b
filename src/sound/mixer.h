#pragma once
// The one mixer in front of the device: four slots, where a new sound cuts off the one before it,
// and the speech voice. Everything sounds together, summed and passed through a limiter.
#include "sound/audiooutput.h"
#include "sound/track.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace kz::sound {

class RateConverter;

class Mixer final : public AudioSource {
public:
    enum class Slot { S1, S2, S3, S4 };
    static constexpr int kSlotCount = 4;

    Mixer();
    ~Mixer() override;

    // Puts a new, empty track on the slot, cutting whatever the slot held; the caller feeds it.
    std::shared_ptr<Track> startTrack(Slot slot);
    // Stops and releases what the slot held.
    void close(Slot slot);
    // What the slot holds now (null when nothing).
    std::shared_ptr<Track> track(Slot slot) const;

    // The speech voice: samples of any rate, mono or stereo, fed as they are made. A push after
    // voiceEnd() or voiceCut() starts a new utterance.
    void voicePush(const float *samples, int frames, int channels, int rate);
    void voicePush(const std::int16_t *samples, int frames, int channels, int rate);
    // The utterance has been fed in full; it plays to its end.
    void voiceEnd();
    // Silences the voice at once.
    void voiceCut();
    // True while an utterance is being fed or has frames left to play.
    bool voicePlaying() const;
    std::shared_ptr<Track> voiceTrack() const;

    bool silent() const override;

    // When the device last pulled (nullopt before the first pull).
    std::optional<Track::Clock::time_point> lastPullAt() const;

    void render(float *out, int frames) override;

private:
    void limit(float *out, int frames);

    float m_gain = 1.0f; // the limiter's, on the device's thread only
    mutable std::mutex m_mutex; // the tracks the callback sees
    std::array<std::shared_ptr<Track>, kSlotCount> m_slots;
    std::shared_ptr<Track> m_voice;
    std::uint64_t m_cuts = 0;
    std::atomic<Track::Clock::rep> m_lastPull{0};

    std::mutex m_voiceMutex; // the feeding side of the voice
    std::unique_ptr<RateConverter> m_voiceConverter;
};

} // namespace kz::sound
