#pragma once
// One sound as the mixer plays it: blocks of frames fed by one producer (a decoder, the speech
// voice) and drained by the audio callback.
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace kz::sound {

class Track {
public:
    using Clock = std::chrono::steady_clock;

    // Appends interleaved stereo frames at the mix rate.
    void push(std::vector<float> frames);
    // The producer has nothing more: once the buffer runs dry the track has played out.
    void finish();
    // Stops the track at once; the producer sees it and gives up.
    void cut(std::uint64_t serial = 0);

    bool isCut() const;
    bool isFinished() const;
    // True once every frame has been handed to the device, or the track was cut.
    bool playedOut() const;
    int bufferedFrames() const;

    // When the device was handed the first sample that is not silence, and the last frame.
    std::optional<Clock::time_point> firstAudibleAt() const;
    std::optional<Clock::time_point> playedOutAt() const;
    // Order of cuts across the mixer (0: never cut).
    std::uint64_t cutSerial() const;

    // Audio thread: adds up to `frames` frames into `acc` and notes what was handed out at `now`.
    void mixInto(float *acc, int frames, Clock::time_point now);

private:
    mutable std::mutex m_mutex;
    std::deque<std::vector<float>> m_blocks;
    std::size_t m_offset = 0; // samples already taken from the front block
    int m_buffered = 0;       // frames
    bool m_finished = false;
    bool m_cut = false;
    bool m_playedOut = false;
    std::uint64_t m_cutSerial = 0;
    std::optional<Clock::time_point> m_firstAudible;
    std::optional<Clock::time_point> m_playedOutAt;
};

} // namespace kz::sound
