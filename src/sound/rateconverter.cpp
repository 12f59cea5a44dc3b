#include "sound/rateconverter.h"

#include "sound/audiooutput.h"

#include <SDL.h>

namespace kz::sound {

RateConverter::RateConverter(int channels, int rate)
    : channels_(channels), rate_(rate), passThrough_(channels == kMixChannels && rate == kMixRate)
{
    if (!passThrough_ && channels >= 1 && channels <= 2 && rate > 0)
        stream_ = SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), rate, AUDIO_F32SYS, kMixChannels, kMixRate);
}

RateConverter::~RateConverter()
{
    if (stream_) SDL_FreeAudioStream(stream_);
}

std::vector<float> RateConverter::convert(const float *samples, int frames)
{
    if (frames <= 0 || !ok()) return {};
    if (passThrough_) return std::vector<float>(samples, samples + std::size_t(frames) * kMixChannels);
    if (SDL_AudioStreamPut(stream_, samples, int(sizeof(float)) * channels_ * frames) != 0) return {};
    return drain();
}

std::vector<float> RateConverter::flush()
{
    if (!stream_) return {};
    SDL_AudioStreamFlush(stream_);
    return drain();
}

std::vector<float> RateConverter::drain()
{
    const int bytes = SDL_AudioStreamAvailable(stream_);
    if (bytes <= 0) return {};
    std::vector<float> out(std::size_t(bytes) / sizeof(float));
    const int got = SDL_AudioStreamGet(stream_, out.data(), bytes);
    out.resize(got > 0 ? std::size_t(got) / sizeof(float) : 0);
    out.resize(out.size() - out.size() % kMixChannels);
    return out;
}

} // namespace kz::sound
