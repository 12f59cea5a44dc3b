#pragma once
// The libraries of sound and speech, opened when first used (see platform/dynlib.h): SDL for the
// output and rate conversion, libsndfile for WAV and MP3, FluidSynth for MIDI, espeak-ng for the
// voice and MeCab for readings. Each table's `ok` is false when its library is missing; the
// callers then fail as they do for a device or file that cannot be opened.
#include "platform/dynlib.h"

#include <SDL.h>
#include <espeak-ng/speak_lib.h>
#include <fluidsynth.h>
#include <mecab.h>
#include <sndfile.h>

namespace kz::sound::lib {

// The sonames of Debian 12's packages (the names the linker would have recorded).
inline constexpr const char *kSdlLibrary = "libSDL2-2.0.so.0";
inline constexpr const char *kSndfileLibrary = "libsndfile.so.1";
inline constexpr const char *kFluidSynthLibrary = "libfluidsynth.so.3";
inline constexpr const char *kEspeakLibrary = "libespeak-ng.so.1";
inline constexpr const char *kMecabLibrary = "libmecab.so.2";

#define KZ_SDL_FUNCTIONS(X)                                                                                            \
    X(SDL_InitSubSystem) X(SDL_QuitSubSystem) X(SDL_OpenAudioDevice) X(SDL_CloseAudioDevice) X(SDL_PauseAudioDevice)  \
    X(SDL_GetCurrentAudioDriver) X(SDL_NewAudioStream) X(SDL_FreeAudioStream) X(SDL_AudioStreamPut)                    \
    X(SDL_AudioStreamGet) X(SDL_AudioStreamFlush) X(SDL_AudioStreamAvailable)
struct Sdl {
    KZ_SDL_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};
const Sdl &sdl();

#define KZ_SNDFILE_FUNCTIONS(X) X(sf_open) X(sf_close) X(sf_readf_float)
struct Sndfile {
    KZ_SNDFILE_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};
const Sndfile &sndfile();

#define KZ_FLUIDSYNTH_FUNCTIONS(X)                                                                                     \
    X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setint)                  \
    X(fluid_settings_setstr) X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload) X(fluid_synth_system_reset) \
    X(fluid_synth_write_float) X(new_fluid_player) X(delete_fluid_player) X(fluid_player_add_mem) X(fluid_player_play) \
    X(fluid_player_stop) X(fluid_player_get_status) X(fluid_player_get_current_tick) X(fluid_player_get_total_ticks)   \
    X(fluid_set_log_function)
struct FluidSynth {
    KZ_FLUIDSYNTH_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};
const FluidSynth &fluidsynth();

#define KZ_ESPEAK_FUNCTIONS(X)                                                                                         \
    X(espeak_Initialize) X(espeak_SetSynthCallback) X(espeak_SetVoiceByName) X(espeak_SetParameter) X(espeak_Synth)
struct Espeak {
    KZ_ESPEAK_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};
const Espeak &espeak();

#define KZ_MECAB_FUNCTIONS(X) X(mecab_new2) X(mecab_destroy) X(mecab_strerror) X(mecab_sparse_tonode2)
struct MeCab {
    KZ_MECAB_FUNCTIONS(KZ_DYNLIB_MEMBER)
    bool ok = false;
};
const MeCab &mecab();

} // namespace kz::sound::lib
