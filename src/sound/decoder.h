#pragma once
// Decoding and MIDI rendering, on a worker thread of its own: each sound is fed into its track a
// block at a time, so it starts playing as soon as the first block is ready.
#include "sound/soundformat.h"
#include "sound/soundstream.h"

#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace kz::sound {

class Track;
class SynthPool;

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Opens the file on the calling thread (cheap: headers only); null when it cannot be played.
    std::unique_ptr<SoundStream> open(Format format, const QString &path);
    // Hands the sound to the worker, which feeds `track` until the sound ends or the track is cut.
    void play(std::shared_ptr<Track> track, std::unique_ptr<SoundStream> stream);

private:
    struct Job {
        std::shared_ptr<Track> track;
        std::unique_ptr<SoundStream> stream;
    };
    void run();

    std::unique_ptr<SynthPool> m_synths; // used on the worker thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Job> m_inbox;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace kz::sound
