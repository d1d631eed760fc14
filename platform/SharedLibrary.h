#pragma once
// Loading libraries (ELF shared objects: module libraries, the drawing back end) with dlopen, dlsym
// and dlclose. A library is loaded from a file already opened (from a folder held open) and checked
// on that descriptor; the loader is handed /proc/self/fd/N, so what loads is the very file that was
// checked, whatever its path leads to meanwhile, and no name is ever looked up in the system's
// library search path. Each call reports failure as a non-zero result.

#include "platform/Descriptor.h"

#include <filesystem>
#include <string>

namespace wb::platform
{
using LibraryHandle = void*;

// [any thread] 0 and the handle; non-zero, a null handle and why (the file's problem or the
// loader's message, the file named as `shown`) when it does not load. The descriptor is kept while
// the library stays loaded: the loader knows a library by the name it was loaded under, so no other
// file may take that name meanwhile.
int loadLibraryFrom(Descriptor file, const std::filesystem::path& shown, LibraryHandle& handle, std::string& why);

// 0 and the symbol's address; non-zero and null when the library lacks it.
// [any thread]
int getLibrarySymbol(LibraryHandle handle, const char* name, void*& symbol);

// 0 when the handle was closed.
// [any thread]
int freeLibraryHandle(LibraryHandle handle);

// Tests only: called once the file passed its checks, just before the loader is handed it; null for
// none. [main thread, while no library loads]
using LibraryLoadHook = void (*)(const std::filesystem::path& shown);
void setBeforeLibraryLoadForTests(LibraryLoadHook hook);

} // namespace wb::platform
