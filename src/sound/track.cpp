/*
 * Holds one sound between a producer, which pushes blocks of samples, and the audio callback,
 * which adds them into its mix buffer. Both sides take the same mutex. A track ends either by
 * finish(), once the queue has drained, or by cut(), which drops what is queued; after that
 * mixInto() adds nothing.
 */
#include "sound/track.h"

#include "sound/audiooutput.h"

#include <cmath>

namespace kz::sound {

namespace {
// Below -50 dBFS counts as silence: a synthesiser's lead-in breath (Open JTalk's is faint noise of
// some tens of 16-bit steps) is not yet the sound heard.
constexpr float kSilence = 0.00316f;
}

void Track::push(std::vector<float> frames)
{
    if (frames.empty()) return;
    std::lock_guard lock(m_mutex);
    if (m_cut || m_finished) return;
    m_buffered += int(frames.size() / kMixChannels);
    m_blocks.push_back(std::move(frames));
}

void Track::finish()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

// The first cut wins: a second one returns early, so its serial is ignored. A track that had
// already played out keeps its earlier end time. m_offset may stay stale, because mixInto()
// returns before using it.
void Track::cut(std::uint64_t serial)
{
    std::lock_guard lock(m_mutex);
    if (m_cut) return;
    m_cut = true;
    m_cutSerial = serial;
    m_blocks.clear();
    m_buffered = 0;
    if (!m_playedOut) {
        m_playedOut = true;
        m_playedOutAt = Clock::now();
    }
}

bool Track::isCut() const { std::lock_guard lock(m_mutex); return m_cut; }
bool Track::isFinished() const { std::lock_guard lock(m_mutex); return m_finished; }
bool Track::playedOut() const { std::lock_guard lock(m_mutex); return m_playedOut; }
int Track::bufferedFrames() const { std::lock_guard lock(m_mutex); return m_buffered; }
std::optional<Track::Clock::time_point> Track::firstAudibleAt() const { std::lock_guard lock(m_mutex); return m_firstAudible; }
std::optional<Track::Clock::time_point> Track::playedOutAt() const { std::lock_guard lock(m_mutex); return m_playedOutAt; }
std::uint64_t Track::cutSerial() const { std::lock_guard lock(m_mutex); return m_cutSerial; }

// Adds to `acc` without clearing it, so the caller prepares the buffer. When 960 samples are
// wanted and the front block has 600 left, that block is popped and 360 come from the next.
void Track::mixInto(float *acc, int frames, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    if (m_playedOut) return;
    std::size_t wanted = std::size_t(frames) * kMixChannels;
    std::size_t at = 0;
    bool audible = false;
    while (at < wanted && !m_blocks.empty()) {
        const std::vector<float> &block = m_blocks.front();
        const std::size_t n = std::min(wanted - at, block.size() - m_offset);
        for (std::size_t i = 0; i < n; ++i) {
            const float s = block[m_offset + i];
            acc[at + i] += s;
            audible = audible || std::fabs(s) >= kSilence;
        }
        at += n;
        m_offset += n;
        if (m_offset == block.size()) {
            m_blocks.pop_front();
            m_offset = 0;
        }
    }
    m_buffered -= int(at / kMixChannels);
    if (audible && !m_firstAudible) m_firstAudible = now;
    // An empty queue alone is only an underrun; the track ends here only after finish().
    if (m_finished && m_blocks.empty()) {
        m_playedOut = true;
        m_playedOutAt = now;
    }
}

} // namespace kz::sound
