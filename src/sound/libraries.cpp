#include "sound/libraries.h"

namespace kz::sound::lib {

// The sonames of Debian 12's packages (the names the linker would have recorded). Each table
// is made once, on whichever thread first needs it (static initialisation is thread-safe).

const Sdl &sdl()
{
    static const Sdl api = DynamicLibrary::bind<Sdl>("libSDL2-2.0.so.0", [](DynamicLibrary &lib, Sdl &a) {
        KZ_SDL_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const Sndfile &sndfile()
{
    static const Sndfile api = DynamicLibrary::bind<Sndfile>("libsndfile.so.1", [](DynamicLibrary &lib, Sndfile &a) {
        KZ_SNDFILE_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const FluidSynth &fluidsynth()
{
    static const FluidSynth api = DynamicLibrary::bind<FluidSynth>("libfluidsynth.so.3", [](DynamicLibrary &lib, FluidSynth &a) {
        KZ_FLUIDSYNTH_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const Espeak &espeak()
{
    static const Espeak api = DynamicLibrary::bind<Espeak>("libespeak-ng.so.1", [](DynamicLibrary &lib, Espeak &a) {
        KZ_ESPEAK_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

const MeCab &mecab()
{
    static const MeCab api = DynamicLibrary::bind<MeCab>("libmecab.so.2", [](DynamicLibrary &lib, MeCab &a) {
        KZ_MECAB_FUNCTIONS(KZ_DYNLIB_BIND)
    });
    return api;
}

} // namespace kz::sound::lib
