/*
 * Looks up the libsndfile functions at run time with dlopen and dlsym, and hands every caller the
 * same table of them, or null if the library or one symbol is absent.
 */
#include "SoundFile.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace {
template<typename Function>
bool resolve(void *library, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const SoundFileLibrary *load()
{
    static SoundFileLibrary functions;
    void *library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!library || !resolve(library, "sf_open", functions.open) || !resolve(library, "sf_close", functions.close)
        || !resolve(library, "sf_readf_short", functions.readf) || !resolve(library, "sf_writef_short", functions.writef)
        || !resolve(library, "sf_strerror", functions.strerror)
        || !resolve(library, "sf_error_number", functions.errorNumber)) {
        qWarning("libsndfile could not be loaded; speech works cannot be written or played");
        return nullptr;
    }
    return &functions;
}
}

const SoundFileLibrary *soundFileLibrary()
{
    // The static runs load() once even when threads arrive together, and a null result is kept, so
    // a failed load is not tried again.
    static const SoundFileLibrary *library = load();
    return library;
}
