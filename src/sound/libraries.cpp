#include "sound/libraries.h"

namespace kz::sound::lib {

// Each table is made once, on whichever thread first needs it (static initialisation is thread-safe).

const Sdl &sdl()
{
    static const Sdl api = DynamicLibrary::bind<Sdl>(kSdlLibrary, [](DynamicLibrary &lib, Sdl &a) {
        KZ_SDL_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const Sndfile &sndfile()
{
    static const Sndfile api = DynamicLibrary::bind<Sndfile>(kSndfileLibrary, [](DynamicLibrary &lib, Sndfile &a) {
        KZ_SNDFILE_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const FluidSynth &fluidsynth()
{
    static const FluidSynth api = DynamicLibrary::bind<FluidSynth>(kFluidSynthLibrary, [](DynamicLibrary &lib, FluidSynth &a) {
        KZ_FLUIDSYNTH_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const Espeak &espeak()
{
    static const Espeak api = DynamicLibrary::bind<Espeak>(kEspeakLibrary, [](DynamicLibrary &lib, Espeak &a) {
        KZ_ESPEAK_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const MeCab &mecab()
{
    static const MeCab api = DynamicLibrary::bind<MeCab>(kMecabLibrary, [](DynamicLibrary &lib, MeCab &a) {
        KZ_MECAB_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

} // namespace kz::sound::lib
