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
    bool ok() const { return m_passThrough || m_stream != nullptr; }
    int channels() const { return m_channels; }
    int rate() const { return m_rate; }

    // Interleaved input frames in, interleaved stereo at the mix rate out (possibly fewer, held back).
    std::vector<float> convert(const float *samples, int frames);
    // The frames held back, at the end of the input.
    std::vector<float> flush();

private:
    std::vector<float> drain();

    int m_channels;
    int m_rate;
    bool m_passThrough;
    _SDL_AudioStream *m_stream = nullptr;
    static constexpr int kPadFrames = 2048;
    long long m_inFrames = 0;  // frames put in
    long long m_outFrames = 0; // frames taken out
};

} // namespace kz::sound
