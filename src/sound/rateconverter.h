#pragma once
// Brings samples of any rate and one or two channels to the mix format (SDL_AudioStream does the work).
#include <vector>

struct _SDL_AudioStream;

namespace kz::sound {

class RateConverter {
public:
    RateConverter(int channels, int rate);
    ~RateConverter();
    RateConverter(const RateConverter &) = delete;
    RateConverter &operator=(const RateConverter &) = delete;

    // False when the input format cannot be converted; every call then gives nothing.
    bool ok() const { return passThrough_ || stream_ != nullptr; }
    int channels() const { return channels_; }
    int rate() const { return rate_; }

    // Interleaved input frames in, interleaved stereo at the mix rate out (possibly fewer, held back).
    std::vector<float> convert(const float *samples, int frames);
    // The frames held back, at the end of the input.
    std::vector<float> flush();

private:
    std::vector<float> drain();

    int channels_;
    int rate_;
    bool passThrough_;
    _SDL_AudioStream *stream_ = nullptr;
    static constexpr int kPadFrames = 2048;
    long long inFrames_ = 0;  // frames put in
    long long outFrames_ = 0; // frames taken out
};

} // namespace kz::sound
