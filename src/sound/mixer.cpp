/*
 * Mixes the slot tracks and the speech voice into the device's buffer. Feeders push samples into
 * Track objects, and render() sums the tracks installed at that moment, then limits the sum.
 * m_mutex guards which tracks are installed and the cut counter, while m_voiceMutex serialises the
 * feeding of the voice and guards its converter. Code that needs both takes m_voiceMutex first;
 * the opposite order could deadlock.
 */
#include "sound/mixer.h"

#include "sound/rateconverter.h"

#include <algorithm>
#include <cmath>

namespace kz::sound {

// Defined here because the header only forward-declares RateConverter, and unique_ptr needs the
// complete type to destroy it.
Mixer::Mixer() = default;
Mixer::~Mixer() = default;

std::shared_ptr<Track> Mixer::startTrack(Slot slot)
{
    auto fresh = std::make_shared<Track>();
    // Declared outside the locked block, so a last reference is dropped only after m_mutex is free
    // again.
    std::shared_ptr<Track> old;
    {
        std::lock_guard lock(m_mutex);
        old = std::exchange(m_slots[std::size_t(slot)], fresh);
        if (old) old->cut(++m_cuts);
    }
    return fresh;
}

void Mixer::close(Slot slot)
{
    // Declared before the lock and so destroyed after it: the track is released with m_mutex
    // already unlocked.
    std::shared_ptr<Track> old;
    std::lock_guard lock(m_mutex);
    old = std::exchange(m_slots[std::size_t(slot)], nullptr);
    if (old) old->cut(++m_cuts);
}

std::shared_ptr<Track> Mixer::track(Slot slot) const
{
    std::lock_guard lock(m_mutex);
    return m_slots[std::size_t(slot)];
}

void Mixer::voicePush(const float *samples, int frames, int channels, int rate)
{
    if (frames <= 0) return;
    std::lock_guard feed(m_voiceMutex);
    std::shared_ptr<Track> voice = voiceTrack();
    // A finished voice counts as fresh even if it still has frames to play; the new utterance then
    // cuts it off below.
    const bool fresh = !voice || voice->isFinished() || voice->isCut();
    if (fresh || !m_voiceConverter || m_voiceConverter->channels() != channels || m_voiceConverter->rate() != rate) {
        // A format change mid-utterance flushes what the old converter held back.
        if (!fresh && m_voiceConverter) voice->push(m_voiceConverter->flush());
        m_voiceConverter = std::make_unique<RateConverter>(channels, rate);
    }
    if (fresh) {
        voice = std::make_shared<Track>();
        std::lock_guard lock(m_mutex);
        if (m_voice) m_voice->cut(++m_cuts);
        m_voice = voice;
    }
    voice->push(m_voiceConverter->convert(samples, frames));
}

void Mixer::voicePush(const std::int16_t *samples, int frames, int channels, int rate)
{
    if (frames <= 0 || channels <= 0) return;
    std::vector<float> f(std::size_t(frames) * std::size_t(channels));
    // Maps -32768 to -1.0 and 32767 to just under 1.0.
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = float(samples[i]) / 32768.0f;
    voicePush(f.data(), frames, channels, rate);
}

void Mixer::voiceEnd()
{
    std::lock_guard feed(m_voiceMutex);
    std::shared_ptr<Track> voice = voiceTrack();
    if (!voice) return;
    // The held-back tail must go in before finish() marks the end of the utterance.
    if (m_voiceConverter) voice->push(m_voiceConverter->flush());
    m_voiceConverter.reset();
    voice->finish();
}

void Mixer::voiceCut()
{
    std::lock_guard feed(m_voiceMutex);
    m_voiceConverter.reset();
    std::lock_guard lock(m_mutex);
    if (m_voice) m_voice->cut(++m_cuts);
    m_voice.reset();
}

bool Mixer::voicePlaying() const
{
    std::shared_ptr<Track> voice = voiceTrack();
    return voice && !voice->playedOut();
}

std::shared_ptr<Track> Mixer::voiceTrack() const
{
    std::lock_guard lock(m_mutex);
    return m_voice;
}

std::optional<Track::Clock::time_point> Mixer::lastPullAt() const
{
    const Track::Clock::rep ticks = m_lastPull.load();
    // Zero is the initial value of m_lastPull and stands for no pull yet.
    if (ticks == 0) return std::nullopt;
    return Track::Clock::time_point(Track::Clock::duration(ticks));
}

void Mixer::limit(float *out, int frames)
{
    // A peak limiter on both channels together: the gain falls at once to what keeps the loudest
    // sample of the frame at the ceiling, and comes back over 100 ms, so a sum over full scale is
    // turned down as a whole instead of having its crests cut flat. Quieter sums pass untouched.
    constexpr float kCeiling = 0.98f;
    // Per-frame share of the way back to 1: after 0.1 * kMixRate frames about 37% of the gap is
    // left.
    static const float release = 1.0f - std::exp(-1.0f / (0.1f * float(kMixRate)));
    for (int f = 0; f < frames; ++f) {
        float *frame = out + std::size_t(f) * kMixChannels;
        float peak = 0.0f;
        for (int c = 0; c < kMixChannels; ++c) peak = std::max(peak, std::fabs(frame[c]));
        m_gain += (1.0f - m_gain) * release;
        // Tested after the release step, so recovery cannot lift this frame over the ceiling. A
        // peak of 1.96 sets the gain to 0.5.
        if (peak * m_gain > kCeiling) m_gain = kCeiling / peak;
        // Not a number (a broken decoder) must not stay in the gain.
        if (!(m_gain > 0.0f && m_gain <= 1.0f)) m_gain = 1.0f;
        for (int c = 0; c < kMixChannels; ++c) frame[c] = std::clamp(frame[c] * m_gain, -1.0f, 1.0f);
    }
}

bool Mixer::silent() const
{
    std::lock_guard lock(m_mutex);
    const auto quiet = [](const std::shared_ptr<Track> &t) { return !t || t->playedOut(); };
    return std::all_of(m_slots.begin(), m_slots.end(), quiet) && quiet(m_voice);
}

void Mixer::render(float *out, int frames)
{
    // One timestamp serves every track in the block and the last-pull record.
    const auto now = Track::Clock::now();
    const std::size_t n = std::size_t(frames) * kMixChannels;
    std::fill(out, out + n, 0.0f);
    {
        std::lock_guard lock(m_mutex);
        for (const auto &t : m_slots)
            if (t) t->mixInto(out, frames, now);
        if (m_voice) m_voice->mixInto(out, frames, now);
    }
    // Needs no lock, since m_gain belongs to the device's thread.
    limit(out, frames);
    m_lastPull.store(now.time_since_epoch().count());
}

} // namespace kz::sound
