#pragma once
// Loading libraries (ELF shared objects: module libraries, the drawing back end) with dlopen, dlsym and dlclose.
// Each call reports failure as a non-zero result, and a path is always opened
// as a file path, never looked up in the system's library search path.

#include <filesystem>
#include <string>

namespace wb::platform
{
using LibraryHandle = void*;

// 0 and the handle; non-zero and a null handle when the library does not load.
// [any thread]
int loadLibraryInto(const std::filesystem::path& path, LibraryHandle& handle);
// The same, and when it does not load, why: the file's problem or the loader's message.
// [any thread]
int loadLibraryInto(const std::filesystem::path& path, LibraryHandle& handle, std::string& why);

// 0 and the symbol's address; non-zero and null when the library lacks it.
// [any thread]
int getLibrarySymbol(LibraryHandle handle, const char* name, void*& symbol);

// 0 when the handle was closed.
// [any thread]
int freeLibraryHandle(LibraryHandle handle);

} // namespace wb::platform
