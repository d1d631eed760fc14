/*
 * Resolves liquid_iirdes at run time; both accessors read one shared result, so the pointer and
 * the error text come from the same attempt.
 */
#include "engine/LiquidDsp.h"

#include <dlfcn.h>

namespace liquiddsp
{
namespace
{
struct LoadedLibrary
{
    IirDesignFunction iirDesign = nullptr;
    std::string error;
};

LoadedLibrary load()
{
    LoadedLibrary loaded;
    void* handle = nullptr;
    for (const char* name : libraryFileNames)
    {
        // Never closed: the functions are used to the end of the process.
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
        const char* reason = dlerror();
        if (!loaded.error.empty())
            loaded.error += "; ";
        loaded.error += reason ? reason : name;
    }
    if (!handle)
    {
        loaded.error = "liquid-dsp cannot be loaded: " + loaded.error;
        return loaded;
    }
    loaded.iirDesign = reinterpret_cast<IirDesignFunction>(dlsym(handle, "liquid_iirdes"));
    // Drops what a failed first name left behind, so error is empty exactly when iirDesign is set.
    loaded.error = loaded.iirDesign ? std::string() : "liquid-dsp has no liquid_iirdes";
    return loaded;
}

const LoadedLibrary& loadedLibrary()
{
    // Initialised once even when threads race to the first call; a failed load is kept too and not
    // tried again.
    static const LoadedLibrary loaded = load();
    return loaded;
}
} // namespace

IirDesignFunction iirDesign()
{
    return loadedLibrary().iirDesign;
}

const std::string& loadError()
{
    return loadedLibrary().error;
}
} // namespace liquiddsp
