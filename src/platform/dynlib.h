#pragma once
// Libraries the program needs only for some of its work (sound output, decoding, MIDI, speech)
// are opened when that work first needs them, not before the first window: each brings a tree of
// further libraries (SDL and FluidSynth some fifty each) whose loading and relocation would
// otherwise come first at every start, and stay resident in a run that never uses them.
//
// A library's functions are listed once with an X-macro, and the table and its accessor are
// made from that list:
//
//   #define SDL_FUNCTIONS(X) X(SDL_InitSubSystem) X(SDL_QuitSubSystem)
//   struct SdlApi { SDL_FUNCTIONS(KZ_DYNLIB_MEMBER) bool ok = false; };
//   KZ_DYNLIB_ACCESSOR(SdlApi, sdl, "libSDL2-2.0.so.0", SDL_FUNCTIONS)
//
// and called as sdl().SDL_InitSubSystem(...) once sdl().ok is known.
#include <QString>
#include <QStringList>

namespace kz {

class DynamicLibrary {
public:
    // Opens the library of this file name (its soname, as the linker would record it).
    explicit DynamicLibrary(const char *fileName);
    // The library stays loaded: its threads and callbacks may outlive whoever opened it.
    ~DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary &) = delete;
    DynamicLibrary &operator=(const DynamicLibrary &) = delete;

    bool ok() const { return m_handle != nullptr && m_missing.isEmpty(); }
    // Why the library or one of its functions could not be had (empty when ok).
    QString error() const;

    // Whether a library of this file name is where the loader would look for it (LD_LIBRARY_PATH,
    // the system's library folders), without loading it.
    static bool findable(const char *fileName);
    // The system's library folders, the multiarch one first.
    static QStringList libraryFolders();

    // The function of that name, or null (and remembered as missing).
    void *symbol(const char *name);

    template <typename F> void bindTo(F &fn, const char *name) { fn = reinterpret_cast<F>(symbol(name)); }

    // Opens the library once and fills an API table with every function it lists; the table's
    // `ok` says whether all were found.
    template <typename Api, typename Binder> static Api bind(const char *fileName, Binder binder)
    {
        DynamicLibrary lib(fileName);
        Api api;
        if (lib.m_handle) binder(lib, api);
        api.ok = lib.ok();
        if (!api.ok) reportUnavailable(fileName, lib.error());
        return api;
    }

private:
    static void reportUnavailable(const char *fileName, const QString &error);
    void *m_handle = nullptr;
    QString m_openError;
    QString m_missing;
};

} // namespace kz

#define KZ_DYNLIB_MEMBER(fn) decltype(&::fn) fn = nullptr;
#define KZ_DYNLIB_BIND(fn) lib.bindTo(a.fn, #fn);
// The accessor of a table: the library is opened once, on whichever thread first needs it (static
// initialisation is thread-safe).
#define KZ_DYNLIB_ACCESSOR(Api, name, fileName, FUNCTIONS)                                                   \
    const Api &name()                                                                                          \
    {                                                                                                          \
        static const Api api = kz::DynamicLibrary::bind<Api>(fileName, [](kz::DynamicLibrary &lib, Api &a) {   \
            FUNCTIONS(KZ_DYNLIB_BIND)                                                                          \
        });                                                                                                    \
        return api;                                                                                            \
    }
