#include "sound/mixer.h"

#include "sound/rateconverter.h"

#include <algorithm>

namespace kz::sound {

Mixer::Mixer() = default;
Mixer::~Mixer() = default;

std::shared_ptr<Track> Mixer::startTrack(Slot slot)
{
    auto fresh = std::make_shared<Track>();
    std::shared_ptr<Track> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(slots_[std::size_t(slot)], fresh);
        if (old) old->cut(++cuts_);
    }
    return fresh;
}

void Mixer::close(Slot slot)
{
    std::shared_ptr<Track> old;
    std::lock_guard lock(mutex_);
    old = std::exchange(slots_[std::size_t(slot)], nullptr);
    if (old) old->cut(++cuts_);
}

std::shared_ptr<Track> Mixer::track(Slot slot) const
{
    std::lock_guard lock(mutex_);
    return slots_[std::size_t(slot)];
}

void Mixer::voicePush(const float *samples, int frames, int channels, int rate)
{
    if (frames <= 0) return;
    std::lock_guard feed(voiceMutex_);
    std::shared_ptr<Track> voice = voiceTrack();
    const bool fresh = !voice || voice->isFinished() || voice->isCut();
    if (fresh || !voiceConverter_ || voiceConverter_->channels() != channels || voiceConverter_->rate() != rate) {
        // A format change mid-utterance flushes what the old converter held back.
        if (!fresh && voiceConverter_) voice->push(voiceConverter_->flush());
        voiceConverter_ = std::make_unique<RateConverter>(channels, rate);
    }
    if (fresh) {
        voice = std::make_shared<Track>();
        std::lock_guard lock(mutex_);
        if (voice_) voice_->cut(++cuts_);
        voice_ = voice;
    }
    voice->push(voiceConverter_->convert(samples, frames));
}

void Mixer::voicePush(const std::int16_t *samples, int frames, int channels, int rate)
{
    if (frames <= 0 || channels <= 0) return;
    std::vector<float> f(std::size_t(frames) * std::size_t(channels));
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = float(samples[i]) / 32768.0f;
    voicePush(f.data(), frames, channels, rate);
}

void Mixer::voiceEnd()
{
    std::lock_guard feed(voiceMutex_);
    std::shared_ptr<Track> voice = voiceTrack();
    if (!voice) return;
    if (voiceConverter_) voice->push(voiceConverter_->flush());
    voiceConverter_.reset();
    voice->finish();
}

void Mixer::voiceCut()
{
    std::lock_guard feed(voiceMutex_);
    voiceConverter_.reset();
    std::lock_guard lock(mutex_);
    if (voice_) voice_->cut(++cuts_);
    voice_.reset();
}

bool Mixer::voicePlaying() const
{
    std::shared_ptr<Track> voice = voiceTrack();
    return voice && !voice->playedOut();
}

std::shared_ptr<Track> Mixer::voiceTrack() const
{
    std::lock_guard lock(mutex_);
    return voice_;
}

std::optional<Track::Clock::time_point> Mixer::lastPullAt() const
{
    const Track::Clock::rep ticks = lastPull_.load();
    if (ticks == 0) return std::nullopt;
    return Track::Clock::time_point(Track::Clock::duration(ticks));
}

bool Mixer::silent() const
{
    std::lock_guard lock(mutex_);
    const auto quiet = [](const std::shared_ptr<Track> &t) { return !t || t->playedOut(); };
    return std::all_of(slots_.begin(), slots_.end(), quiet) && quiet(voice_);
}

void Mixer::render(float *out, int frames)
{
    const auto now = Track::Clock::now();
    const std::size_t n = std::size_t(frames) * kMixChannels;
    std::fill(out, out + n, 0.0f);
    {
        std::lock_guard lock(mutex_);
        for (const auto &t : slots_)
            if (t) t->mixInto(out, frames, now);
        if (voice_) voice_->mixInto(out, frames, now);
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
    lastPull_.store(now.time_since_epoch().count());
}

} // namespace kz::sound
