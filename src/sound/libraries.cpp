/*
 * Defines the accessors declared in the header, pairing each function table with the soname and
 * the function list it is filled from.
 */
#include "sound/libraries.h"

namespace kz::sound::lib {

KZ_DYNLIB_ACCESSOR(Sdl, sdl, kSdlLibrary, KZ_SDL_FUNCTIONS)
KZ_DYNLIB_ACCESSOR(Sndfile, sndfile, kSndfileLibrary, KZ_SNDFILE_FUNCTIONS)
KZ_DYNLIB_ACCESSOR(FluidSynth, fluidsynth, kFluidSynthLibrary, KZ_FLUIDSYNTH_FUNCTIONS)
KZ_DYNLIB_ACCESSOR(Espeak, espeak, kEspeakLibrary, KZ_ESPEAK_FUNCTIONS)
KZ_DYNLIB_ACCESSOR(MeCab, mecab, kMecabLibrary, KZ_MECAB_FUNCTIONS)

} // namespace kz::sound::lib
