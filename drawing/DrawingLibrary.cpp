#include "drawing/DrawingLibrary.h"

#include "drawing/UniversalFactory.h"
#include "platform/Descriptor.h"
#include "platform/Folder.h"
#include "platform/Folders.h"
#include "platform/SharedLibrary.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>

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
    // Only ever the file beside the program: a bare name would go through the library search path,
    // whose empty elements are the working folder.
    const std::filesystem::path folder = wb::platform::programFolder();
    if (folder.empty() || !folder.is_absolute())
    {
        loaded.error = "the drawing library cannot be loaded: the program's own folder is unknown (" +
                       wb::platform::programPathProblem() + ")";
        return loaded;
    }
    const std::filesystem::path path = folder / drawingLibraryFileName;
    // Opened once from the program's folder, checked and loaded from that descriptor. Never unloaded:
    // fonts and objects of the back end live to the end of the process.
    wb::platform::PathProblem problem;
    const wb::platform::Folder beside = wb::platform::Folder::open(folder, problem);
    wb::platform::Descriptor file =
        beside.valid() ? beside.openRegularFile(drawingLibraryFileName, problem) : wb::platform::Descriptor();
    if (!file.valid())
    {
        // A FIFO or device is never opened for ever: the layer refuses what is no regular file.
        loaded.error = "the drawing library cannot be loaded: " +
                       (problem.error == EINVAL ? path.string() + ": not a regular file" : problem.describe());
        return loaded;
    }
    wb::platform::LibraryHandle handle = nullptr;
    std::string why;
    if (wb::platform::loadLibraryFrom(std::move(file), path, handle, why) != 0)
    {
        loaded.error = "the drawing library cannot be loaded: " + why;
        return loaded;
    }
    void* symbol = nullptr;
    wb::platform::getLibrarySymbol(handle, drawingLibraryEntryName, symbol);
    using Entry = DrawingLibrary* (*)();
    loaded.library = symbol ? reinterpret_cast<Entry>(symbol)() : nullptr;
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
