#include "sound/decoder.h"

#include "platform/inputfile.h"

#include "sound/audiooutput.h"
#include "sound/midistream.h"
#include "sound/sndfilestream.h"
#include "sound/soundstream.h"
#include "sound/track.h"

#include <QFile>

#include <chrono>

namespace kz::sound {
namespace {

// The worker keeps each track this far ahead of the device, and no further (a long file is not
// decoded into memory all at once).
constexpr int kAheadFrames = kMixRate / 4;

} // namespace

Decoder::Decoder() : m_synths(std::make_unique<SynthPool>()), m_thread([this] { run(); }) {}

Decoder::~Decoder()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

std::unique_ptr<SoundStream> Decoder::open(Format format, const QString &path)
{
    // Never waited on: a pipe or a device given as a sound is no sound.
    QFile file;
    if (!openInputFile(path, file).ok() || !looksLike(format, file.peek(12))) return nullptr;
    if (format == Format::Midi) return makeMidiStream(*m_synths, file.readAll());
    file.close();
    return openSndfileStream(path);
}

void Decoder::play(std::shared_ptr<Track> track, std::unique_ptr<SoundStream> stream)
{
    {
        std::lock_guard lock(m_mutex);
        m_inbox.push_back(Job{std::move(track), std::move(stream)});
    }
    m_wake.notify_one();
}

void Decoder::run()
{
    std::vector<Job> jobs;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_quit) break;
            for (Job &j : m_inbox) jobs.push_back(std::move(j));
            m_inbox.clear();
        }
        bool busy = false;
        for (auto it = jobs.begin(); it != jobs.end();) {
            Track &track = *it->track;
            if (track.isCut()) {
                it = jobs.erase(it);
                continue;
            }
            if (track.bufferedFrames() >= kAheadFrames) {
                ++it;
                continue;
            }
            std::vector<float> block;
            const bool more = it->stream->decodeBlock(block);
            track.push(std::move(block));
            busy = true;
            if (!more) {
                track.finish();
                it = jobs.erase(it);
            } else {
                ++it;
            }
        }
        if (!busy) {
            std::unique_lock lock(m_mutex);
            // Idle, or every track far enough ahead: look again a little later or on a new sound.
            m_wake.wait_for(lock, std::chrono::milliseconds(jobs.empty() ? 1000 : 5),
                           [this] { return m_quit || !m_inbox.empty(); });
        }
    }
    jobs.clear(); // streams go back to the pool on this thread, before the pool goes
}

} // namespace kz::sound
