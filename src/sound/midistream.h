#pragma once
// MIDI rendered by FluidSynth with the General MIDI SoundFont.
#include "sound/soundstream.h"

#include <QByteArray>

#include <memory>
#include <vector>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;

namespace kz::sound {

// Synthesisers with the SoundFont loaded (loading takes tens of milliseconds), reused from one
// MIDI sound to the next; one per sound playing at a time, since sounds on two slots must stop apart.
class SynthPool {
public:
    ~SynthPool();
    // Null when FluidSynth or the SoundFont cannot be loaded.
    fluid_synth_t *acquire();
    void release(fluid_synth_t *synth);

private:
    fluid_settings_t *m_settings = nullptr;
    std::vector<fluid_synth_t *> m_free;
};

// The whole file is held (MIDI files are small); the synthesiser is taken from the pool with the
// first block, on the worker.
std::unique_ptr<SoundStream> makeMidiStream(SynthPool &pool, QByteArray data);

} // namespace kz::sound
