#include "sound/rateconverter.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"

#include <algorithm>

namespace kz::sound {

RateConverter::RateConverter(int channels, int rate)
    : channels_(channels), rate_(rate), passThrough_(channels == kMixChannels && rate == kMixRate)
{
    if (!passThrough_ && channels >= 1 && channels <= 2 && rate > 0 && lib::sdl().ok)
        stream_ = lib::sdl().SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), rate, AUDIO_F32SYS, kMixChannels, kMixRate);
}

RateConverter::~RateConverter()
{
    if (stream_) lib::sdl().SDL_FreeAudioStream(stream_);
}

std::vector<float> RateConverter::convert(const float *samples, int frames)
{
    if (frames <= 0 || !ok()) return {};
    if (passThrough_) return std::vector<float>(samples, samples + std::size_t(frames) * kMixChannels);
    if (lib::sdl().SDL_AudioStreamPut(stream_, samples, int(sizeof(float)) * channels_ * frames) != 0) return {};
    inFrames_ += frames;
    return drain();
}

std::vector<float> RateConverter::flush()
{
    if (!stream_) return {};
    // SDL 2.26 keeps about 512 input frames back even through a flush at ratios such as
    // 44.1 -> 48 kHz, so the end of a sound would be lost: push silence after it and keep
    // only as many frames as the input makes.
    const std::vector<float> silence(std::size_t(kPadFrames) * std::size_t(channels_), 0.0f);
    lib::sdl().SDL_AudioStreamPut(stream_, silence.data(), int(sizeof(float) * silence.size()));
    lib::sdl().SDL_AudioStreamFlush(stream_);
    std::vector<float> out = drain();
    const long long expected = (inFrames_ * kMixRate + rate_ / 2) / rate_;
    const long long keep = std::max(0LL, expected - (outFrames_ - (long long)(out.size() / kMixChannels)));
    if ((long long)(out.size() / kMixChannels) > keep) out.resize(std::size_t(keep) * kMixChannels);
    return out;
}

std::vector<float> RateConverter::drain()
{
    const int bytes = lib::sdl().SDL_AudioStreamAvailable(stream_);
    if (bytes <= 0) return {};
    std::vector<float> out(std::size_t(bytes) / sizeof(float));
    const int got = lib::sdl().SDL_AudioStreamGet(stream_, out.data(), bytes);
    out.resize(got > 0 ? std::size_t(got) / sizeof(float) : 0);
    out.resize(out.size() - out.size() % kMixChannels);
    outFrames_ += (long long)(out.size() / kMixChannels);
    return out;
}

} // namespace kz::sound
