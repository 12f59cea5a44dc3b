#pragma once
// Decoding and MIDI rendering, on a worker thread of its own: each sound is fed into its track a
// block at a time, so it starts playing as soon as the first block is ready.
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

enum class Format { Wave, Mp3, Midi };

// The type a path plays as: its last three characters, blanks trimmed, upper-cased.
std::optional<Format> formatOfPath(const QString &path);

// An opened sound, ready to be decoded block by block on the worker.
class Source {
public:
    virtual ~Source() = default;
    // Appends the next frames (interleaved stereo, mix rate) to `out`; false once the sound has ended.
    virtual bool decodeBlock(std::vector<float> &out) = 0;
};

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // Opens the file on the calling thread (cheap: headers only); null when it cannot be played.
    std::unique_ptr<Source> open(Format format, const QString &path);
    // Hands the sound to the worker, which feeds `track` until the sound ends or the track is cut.
    void play(std::shared_ptr<Track> track, std::unique_ptr<Source> source);

private:
    struct Job {
        std::shared_ptr<Track> track;
        std::unique_ptr<Source> source;
    };
    void run();

    std::unique_ptr<SynthPool> synths_; // used on the worker thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Job> inbox_;
    bool quit_ = false;
    std::thread thread_;
};

} // namespace kz::sound
