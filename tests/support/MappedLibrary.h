#pragma once
// Whether the process has a shared library mapped, asked without loading it.

#include <dlfcn.h>

#include <filesystem>

namespace wbtest
{
inline bool isMapped(const std::filesystem::path& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}
} // namespace wbtest
