#include "sound/midistream.h"

#include "sound/audiooutput.h"
#include "sound/libraries.h"

#include <algorithm>
#include <cmath>

namespace kz::sound {
namespace {

constexpr const char *kSoundFont = "/usr/share/sounds/sf2/default-GM.sf2";

} // namespace

// Loading the SoundFont takes tens of milliseconds: synthesisers are kept for the next MIDI sound.
SynthPool::~SynthPool()
{
    for (fluid_synth_t *s : m_free) lib::fluidsynth().delete_fluid_synth(s);
    if (m_settings) lib::fluidsynth().delete_fluid_settings(m_settings);
}

fluid_synth_t *SynthPool::acquire()
{
    if (!m_free.empty()) {
        fluid_synth_t *s = m_free.back();
        m_free.pop_back();
        return s;
    }
    if (!m_settings) {
        // FluidSynth is opened with the first MIDI sound.
        if (!lib::fluidsynth().ok) return nullptr;
        // It writes its warnings to stderr; a missing instrument is not the user's business.
        for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
            lib::fluidsynth().fluid_set_log_function(level, nullptr, nullptr);
        m_settings = lib::fluidsynth().new_fluid_settings();
        if (!m_settings) return nullptr;
        lib::fluidsynth().fluid_settings_setnum(m_settings, "synth.sample-rate", kMixRate);
        lib::fluidsynth().fluid_settings_setnum(m_settings, "synth.gain", 0.6);
        lib::fluidsynth().fluid_settings_setint(m_settings, "synth.cpu-cores", 1);
        // The player must follow the rendered samples, not the wall clock.
        lib::fluidsynth().fluid_settings_setstr(m_settings, "player.timing-source", "sample");
    }
    fluid_synth_t *s = lib::fluidsynth().new_fluid_synth(m_settings);
    if (!s) return nullptr;
    if (lib::fluidsynth().fluid_synth_sfload(s, kSoundFont, 1) == FLUID_FAILED) {
        lib::fluidsynth().delete_fluid_synth(s);
        return nullptr;
    }
    return s;
}

void SynthPool::release(fluid_synth_t *s)
{
    lib::fluidsynth().fluid_synth_system_reset(s);
    m_free.push_back(s);
}

namespace {

class MidiStream final : public SoundStream {
public:
    MidiStream(SynthPool &pool, QByteArray data) : m_pool(pool), m_data(std::move(data)) {}
    ~MidiStream() override
    {
        if (m_player) {
            lib::fluidsynth().fluid_player_stop(m_player);
            lib::fluidsynth().delete_fluid_player(m_player);
        }
        if (m_synth) m_pool.release(m_synth);
    }

    bool decodeBlock(std::vector<float> &out) override
    {
        if (!m_synth) {
            if (m_failed) return false;
            m_synth = m_pool.acquire();
            m_player = m_synth ? lib::fluidsynth().new_fluid_player(m_synth) : nullptr;
            if (!m_player || lib::fluidsynth().fluid_player_add_mem(m_player, m_data.constData(), std::size_t(m_data.size())) != FLUID_OK
                || lib::fluidsynth().fluid_player_play(m_player) != FLUID_OK) {
                m_failed = true;
                return false;
            }
        }
        const std::size_t at = out.size();
        out.resize(at + std::size_t(kBlockFrames) * kMixChannels);
        float *p = out.data() + at;
        lib::fluidsynth().fluid_synth_write_float(m_synth, kBlockFrames, p, 0, 2, p, 1, 2);
        // FluidSynth reports its player busy for seconds after the last event, so the ticks decide.
        if (lib::fluidsynth().fluid_player_get_status(m_player) == FLUID_PLAYER_PLAYING
            && lib::fluidsynth().fluid_player_get_current_tick(m_player) < lib::fluidsynth().fluid_player_get_total_ticks(m_player))
            return true;
        // The notes are over: the release and the reverb ring out down to -60 dB, then the sound
        // has ended (a file that held no notes ends without a sample).
        float peak = 0;
        for (std::size_t i = 0; i < std::size_t(kBlockFrames) * kMixChannels; ++i) peak = std::max(peak, std::fabs(p[i]));
        m_tailFrames += kBlockFrames;
        if (peak < 1e-3f || m_tailFrames > 2 * kMixRate) {
            out.resize(at);
            return false;
        }
        return true;
    }

private:
    SynthPool &m_pool;
    QByteArray m_data;
    fluid_synth_t *m_synth = nullptr;
    fluid_player_t *m_player = nullptr;
    bool m_failed = false;
    int m_tailFrames = 0;
};

} // namespace

std::unique_ptr<SoundStream> makeMidiStream(SynthPool &pool, QByteArray data)
{
    return std::make_unique<MidiStream>(pool, std::move(data));
}

} // namespace kz::sound
