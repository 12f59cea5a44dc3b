#pragma once
// The audio device side. The device pulls: it asks its source for frames whenever it needs more.
#include <QString>

#include <memory>

namespace kz::sound {

// Everything behind the device speaks one format: interleaved stereo float at this rate.
inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;

class AudioSource {
public:
    virtual ~AudioSource() = default;
    // Fills `frames` frames of interleaved stereo; called on the device's own thread.
    virtual void render(float *out, int frames) = 0;
    // True when nothing is playing or waiting to play (the device may then rest).
    virtual bool silent() const { return false; }
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens the device on the first call and starts pulling; later calls report the result, and
    // wake a device that rests after a while of silence. Every play calls it first.
    virtual bool start() = 0;
    // Which back end is pulling, for the logs and the bench ("SDL dummy", "null", ...).
    virtual QString name() const = 0;
};

// The SDL2 back end; start() fails when SDL finds no usable driver.
std::unique_ptr<AudioOutput> createSdlOutput(AudioSource &source);
// Pulls from a thread in real time and throws the frames away, so time passes without a device.
std::unique_ptr<AudioOutput> createNullOutput(AudioSource &source);
// The one the program uses: SDL, swapped for the null output when SDL cannot start.
std::unique_ptr<AudioOutput> createAudioOutput(AudioSource &source);

} // namespace kz::sound
