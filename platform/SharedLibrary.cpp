#include "platform/SharedLibrary.h"

#include "platform/ElfSection.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

namespace wb::platform
{
int loadLibraryInto(const std::filesystem::path& path, LibraryHandle& handle)
{
    std::string why;
    return loadLibraryInto(path, handle, why);
}

int loadLibraryInto(const std::filesystem::path& path, LibraryHandle& handle, std::string& why)
{
    handle = nullptr;
    why.clear();
    if (path.empty())
    {
        why = "no library path";
        return -1;
    }
    // A name without a "/" would be searched for in the system folders.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(path, ec);
    if (ec)
    {
        why = path.string() + ": " + ec.message();
        return -1;
    }
    // The loader would block on a FIFO and crash on a truncated file: look first.
    if (const std::string problem = libraryLoadProblem(absolute); !problem.empty())
    {
        why = absolute.string() + ": " + problem;
        return -1;
    }
    handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* message = dlerror();
        why = message ? message : absolute.string() + ": cannot be loaded";
        return -1;
    }
    return 0;
}

int getLibrarySymbol(LibraryHandle handle, const char* name, void*& symbol)
{
    symbol = nullptr;
    if (!handle || !name)
        return -1;
    symbol = dlsym(handle, name);
    return symbol ? 0 : -1;
}

int freeLibraryHandle(LibraryHandle handle)
{
    if (!handle)
        return -1;
    return dlclose(handle) == 0 ? 0 : -1;
}
} // namespace wb::platform
