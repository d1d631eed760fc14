#include "drawing/DrawingLibrary.h"

#include "drawing/UniversalFactory.h"
#include "platform/Folders.h"

#include <dlfcn.h>

// Defined only where the back end is linked into the program itself.
extern "C" DrawingLibrary* wbDrawingLibrary() __attribute__((weak));

namespace
{
struct LoadedLibrary
{
    DrawingLibrary* library = nullptr;
    std::string error;
};

LoadedLibrary load()
{
    LoadedLibrary loaded;
    if (wbDrawingLibrary)
    {
        loaded.library = wbDrawingLibrary();
        return loaded;
    }
    const std::filesystem::path path = wb::platform::programFolder() / drawingLibraryFileName;
    // Never unloaded: fonts and objects of the back end live to the end of the process.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* reason = dlerror();
        loaded.error = "the drawing library cannot be loaded: " + std::string(reason ? reason : path.string());
        return loaded;
    }
    using Entry = DrawingLibrary* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, drawingLibraryEntryName));
    loaded.library = entry ? entry() : nullptr;
    if (!loaded.library)
        loaded.error = "the drawing library " + path.string() + " has no entry " + drawingLibraryEntryName;
    return loaded;
}

LoadedLibrary& loadedLibrary()
{
    static LoadedLibrary loaded = load();
    return loaded;
}
} // namespace

DrawingLibrary* drawingLibrary()
{
    return loadedLibrary().library;
}

const std::string& drawingLibraryError()
{
    return loadedLibrary().error;
}

UniversalFactory* createUniversalFactory()
{
    DrawingLibrary* library = drawingLibrary();
    return library ? library->createUniversalFactory() : nullptr;
}

void destroyUniversalFactory(UniversalFactory* factory)
{
    if (factory)
        drawingLibrary()->destroyUniversalFactory(factory);
}

int32_t initComApartment()
{
    return 0;
}
