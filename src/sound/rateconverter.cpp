/*
 * Converts one continuous input to the mix format through an SDL audio stream, or copies it when
 * it already has that format. convert() feeds the stream and drains what is ready, and flush()
 * ends the input, using the running frame counts to trim its padding. The counts are not reset, so
 * a new input needs a new converter.
 */
#include "sound/rateconverter.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"

#include <algorithm>

namespace kz::sound {

RateConverter::RateConverter(int channels, int rate)
    : m_channels(channels), m_rate(rate), m_passThrough(channels == kMixChannels && rate == kMixRate)
{
    // For an unsupported format, or without SDL, m_stream stays null and ok() reports false.
    if (!m_passThrough && channels >= 1 && channels <= 2 && rate > 0 && lib::sdl().ok)
        m_stream = lib::sdl().SDL_NewAudioStream(AUDIO_F32SYS, Uint8(channels), rate, AUDIO_F32SYS, kMixChannels, kMixRate);
}

RateConverter::~RateConverter()
{
    if (m_stream) lib::sdl().SDL_FreeAudioStream(m_stream);
}

std::vector<float> RateConverter::convert(const float *samples, int frames)
{
    if (frames <= 0 || !ok()) return {};
    // Frames are not counted here: with no stream, flush() returns before using the counts.
    if (m_passThrough) return std::vector<float>(samples, samples + std::size_t(frames) * kMixChannels);
    if (lib::sdl().SDL_AudioStreamPut(m_stream, samples, int(sizeof(float)) * m_channels * frames) != 0) return {};
    m_inFrames += frames;
    return drain();
}

std::vector<float> RateConverter::flush()
{
    if (!m_stream) return {};
    // SDL 2.26 keeps about 512 input frames back even through a flush at ratios such as
    // 44.1 -> 48 kHz, so the end of a sound would be lost: push silence after it and keep
    // only as many frames as the input makes.
    const std::vector<float> silence(std::size_t(kPadFrames) * std::size_t(m_channels), 0.0f);
    // The padding is left out of m_inFrames, so the expected length covers real input only.
    lib::sdl().SDL_AudioStreamPut(m_stream, silence.data(), int(sizeof(float) * silence.size()));
    lib::sdl().SDL_AudioStreamFlush(m_stream);
    std::vector<float> out = drain();
    const long long expected = (m_inFrames * kMixRate + m_rate / 2) / m_rate;
    // drain() has already added this batch to m_outFrames, so it is subtracted again. With 2000
    // expected, 1900 delivered earlier and 600 drained now, 100 are kept.
    const long long keep = std::max(0LL, expected - (m_outFrames - (long long)(out.size() / kMixChannels)));
    if ((long long)(out.size() / kMixChannels) > keep) out.resize(std::size_t(keep) * kMixChannels);
    return out;
}

std::vector<float> RateConverter::drain()
{
    const int bytes = lib::sdl().SDL_AudioStreamAvailable(m_stream);
    if (bytes <= 0) return {};
    std::vector<float> out(std::size_t(bytes) / sizeof(float));
    const int got = lib::sdl().SDL_AudioStreamGet(m_stream, out.data(), bytes);
    out.resize(got > 0 ? std::size_t(got) / sizeof(float) : 0);
    // Drops a trailing partial frame so that the channels stay aligned.
    out.resize(out.size() - out.size() % kMixChannels);
    m_outFrames += (long long)(out.size() / kMixChannels);
    return out;
}

} // namespace kz::sound
