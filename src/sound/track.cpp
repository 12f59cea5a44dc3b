#include "sound/track.h"

#include "sound/audiooutput.h"

#include <cmath>

namespace kz::sound {

namespace {
// Below one step of 16-bit audio counts as silence.
constexpr float kSilence = 1.0f / 32768.0f;
}

void Track::push(std::vector<float> frames)
{
    if (frames.empty()) return;
    std::lock_guard lock(mutex_);
    if (cut_ || finished_) return;
    buffered_ += int(frames.size() / kMixChannels);
    blocks_.push_back(std::move(frames));
}

void Track::finish()
{
    std::lock_guard lock(mutex_);
    finished_ = true;
}

void Track::cut(std::uint64_t serial)
{
    std::lock_guard lock(mutex_);
    if (cut_) return;
    cut_ = true;
    cutSerial_ = serial;
    blocks_.clear();
    buffered_ = 0;
    if (!playedOut_) {
        playedOut_ = true;
        playedOutAt_ = Clock::now();
    }
}

bool Track::isCut() const { std::lock_guard lock(mutex_); return cut_; }
bool Track::isFinished() const { std::lock_guard lock(mutex_); return finished_; }
bool Track::playedOut() const { std::lock_guard lock(mutex_); return playedOut_; }
int Track::bufferedFrames() const { std::lock_guard lock(mutex_); return buffered_; }
std::optional<Track::Clock::time_point> Track::firstAudibleAt() const { std::lock_guard lock(mutex_); return firstAudible_; }
std::optional<Track::Clock::time_point> Track::playedOutAt() const { std::lock_guard lock(mutex_); return playedOutAt_; }
std::uint64_t Track::cutSerial() const { std::lock_guard lock(mutex_); return cutSerial_; }

void Track::mixInto(float *acc, int frames, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    if (playedOut_) return;
    std::size_t wanted = std::size_t(frames) * kMixChannels;
    std::size_t at = 0;
    bool audible = false;
    while (at < wanted && !blocks_.empty()) {
        const std::vector<float> &block = blocks_.front();
        const std::size_t n = std::min(wanted - at, block.size() - offset_);
        for (std::size_t i = 0; i < n; ++i) {
            const float s = block[offset_ + i];
            acc[at + i] += s;
            audible = audible || std::fabs(s) >= kSilence;
        }
        at += n;
        offset_ += n;
        if (offset_ == block.size()) {
            blocks_.pop_front();
            offset_ = 0;
        }
    }
    buffered_ -= int(at / kMixChannels);
    if (audible && !firstAudible_) firstAudible_ = now;
    if (finished_ && blocks_.empty()) {
        playedOut_ = true;
        playedOutAt_ = now;
    }
}

} // namespace kz::sound
