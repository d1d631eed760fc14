#pragma once
// The test module plug-ins (tests/moduledb/plugins): where they are built, and their two test
// entries, read from a copy the process has mapped (never loading one that is not).

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace wbtest
{
inline std::filesystem::path builtTestPlugin(const std::string& name)
{
    return std::filesystem::path(WB_TEST_PLUGIN_DIR) / name;
}

namespace detail
{
template <class Function> Function mappedEntry(const std::filesystem::path& library, const char* name, void*& handle)
{
    handle = dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Function>(dlsym(handle, name)) : nullptr;
}
} // namespace detail

// How many of the library's objects are alive; -1 when the library is not mapped.
inline int32_t liveObjectsIn(const std::filesystem::path& library)
{
    void* handle = nullptr;
    auto entry = detail::mappedEntry<int32_t (*)()>(library, "testPluginLiveObjects", handle);
    const int32_t count = entry ? entry() : -1;
    if (handle)
        dlclose(handle);
    return count;
}

// The calls the library's objects logged since the last read, one per line.
inline std::string takeCallLog(const std::filesystem::path& library)
{
    void* handle = nullptr;
    auto entry = detail::mappedEntry<const char* (*)()>(library, "testPluginTakeCallLog", handle);
    std::string log = entry ? entry() : "";
    if (handle)
        dlclose(handle);
    return log;
}
} // namespace wbtest
