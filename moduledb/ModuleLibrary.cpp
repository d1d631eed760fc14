/*
 * Loads a plug-in library from an already opened file, remembers which file that was, and puts off
 * freeing it while an engine exists. load, loadFrom and reload differ in how the file is opened,
 * then meet in loadLocked, which sets handle_ and loaded_ together. Each object guards its fields
 * with its own mutex_, while the engine count and the waiting handles are process-wide under a
 * second mutex. unload takes mutex_ first and the process-wide one second, so new code must keep
 * that order.
 */
#include "moduledb/ModuleLibrary.h"

#include "core/PathUtils.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ScannedModuleFolders.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{
struct EngineState
{
    std::mutex mutex;
    int engines = 0;
    std::vector<wb::platform::LibraryHandle> deferred; // freed when the last engine goes
};

EngineState& engineState()
{
    static EngineState state;
    return state;
}

// Frees now, or after the last engine; false when it had to wait.
bool freeWhenNoEngine(wb::platform::LibraryHandle handle, bool mayDefer)
{
    // The mutex stays held through the check and the free, so no EngineScope can start between
    // finding the count at 0 and freeing the library.
    auto& state = engineState();
    std::lock_guard lock(state.mutex);
    if (state.engines > 0)
    {
        if (mayDefer)
            state.deferred.push_back(handle);
        return false;
    }
    wb::platform::freeLibraryHandle(handle);
    return true;
}

} // namespace

ModuleLibrary::ModuleLibrary(std::wstring path) : path_(std::move(path)) {}

ModuleLibrary::~ModuleLibrary()
{
    // The object is going away and cannot try again later, so a handle still needed by an engine
    // passes to the deferred list, which then owns it.
    if (handle_)
        freeWhenNoEngine(handle_, true);
}

void ModuleLibrary::load()
{
    std::lock_guard lock(mutex_);
    if (handle_ || (path_.empty() && !place_.known()))
        return;
    std::string why;
    if (place_.known())
        loadLocked(openScannedLibrary(place_, why), why);
    else
        loadByPathLocked();
}

bool ModuleLibrary::loadFrom(wb::platform::Descriptor file, std::string& why)
{
    std::lock_guard lock(mutex_);
    why.clear();
    return handle_ || loadLocked(std::move(file), why);
}

void ModuleLibrary::reload()
{
    std::lock_guard lock(mutex_);
    // A library that is still loaded is left alone, so a replaced file is picked up only after
    // unload has succeeded.
    if (handle_ || (path_.empty() && !place_.known()))
        return;
    std::string why;
    if (place_.known())
        loadLocked(reopenScannedLibrary(place_, why), why);
    else
        loadByPathLocked();
}

void ModuleLibrary::loadByPathLocked()
{
    path_ = resolvedPath(path_);
    std::string why;
    loadLocked(openLibraryAtPath(path_, why), why);
}

bool ModuleLibrary::loadLocked(wb::platform::Descriptor file, std::string& why)
{
    if (!file.valid())
        return false;
    // The identity is read before the load because the descriptor is moved into the loader. It is
    // stored only on success, so a failed load leaves loaded_ as it was.
    struct stat status = {};
    const FileIdentity identity = ::fstat(file.get(), &status) == 0 ? folderIdentityOf(status) : FileIdentity{};
    if (wb::platform::loadLibraryFrom(std::move(file), toFileSystemPath(path_), handle_, why) != 0)
        return false;
    loaded_ = identity;
    return true;
}

wb::platform::Descriptor ModuleLibrary::openLoadedFile(std::string& why) const
{
    std::lock_guard lock(mutex_);
    why.clear();
    if (!handle_)
        return place_.known() ? openScannedLibrary(place_, why) : openLibraryAtPath(resolvedPath(path_), why);
    wb::platform::Descriptor file;
    if (place_.known())
    {
        // Reopens through a copy, so place_ keeps its value whatever the call does to its
        // argument.
        LibraryPlace now = place_;
        file = reopenScannedLibrary(now, why);
    }
    else
        file = openLibraryAtPath(resolvedPath(path_), why);
    struct stat status = {};
    if (!file.valid())
        return {};
    if (::fstat(file.get(), &status) != 0)
    {
        why = std::strerror(errno);
        return {};
    }
    // The same path or place can lead to another file by now, so the device and inode are compared
    // with those noted at load time.
    if (folderIdentityOf(status) != loaded_)
    {
        why = "it is no longer the library this run loaded";
        return {};
    }
    return file;
}

bool ModuleLibrary::isLoaded() const
{
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

gmpi::GetFactoryFunction ModuleLibrary::getFactoryFunction() const
{
    std::lock_guard lock(mutex_);
    void* symbol = nullptr;
    if (!handle_ || wb::platform::getLibrarySymbol(handle_, gmpi::getFactoryExportName, symbol) != 0)
        return nullptr;
    return reinterpret_cast<gmpi::GetFactoryFunction>(symbol);
}

gmpi::IMpUnknown* ModuleLibrary::makeFactory() const
{
    // getFactoryFunction takes and releases mutex_ itself. Holding it here would deadlock, as
    // std::mutex is not recursive.
    const auto getFactory = getFactoryFunction();
    void* factory = nullptr;
    if (!getFactory || getFactory(&factory) != gmpi::result::ok)
        return nullptr;
    return static_cast<gmpi::IMpUnknown*>(factory);
}

bool ModuleLibrary::unload()
{
    std::lock_guard lock(mutex_);
    if (!handle_)
        return true;
    // Passes false so that nothing is queued: on refusal this object keeps its handle, and the
    // caller may try again once the engines are gone.
    if (!freeWhenNoEngine(handle_, false))
        return false;
    handle_ = nullptr;
    loaded_ = {};
    return true;
}

std::wstring ModuleLibrary::resolvedPath(const std::wstring& path)
{
    if (path.empty() || toFileSystemPath(path).is_absolute())
        return path;
    return appendPath(BundleInfo::instance().getPluginsFolder(), path);
}

std::wstring ModuleLibrary::getPath() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

void ModuleLibrary::setPath(std::wstring path)
{
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

LibraryPlace ModuleLibrary::place() const
{
    std::lock_guard lock(mutex_);
    return place_;
}

void ModuleLibrary::setPlace(LibraryPlace place)
{
    std::lock_guard lock(mutex_);
    place_ = std::move(place);
}

ModuleLibrary::EngineScope::EngineScope()
{
    auto& state = engineState();
    std::lock_guard lock(state.mutex);
    ++state.engines;
}

ModuleLibrary::EngineScope::~EngineScope()
{
    // With two engines, the first to go lowers the count to 1 and frees nothing; the second
    // reaches 0 and takes the whole list. The handles are freed after the lock is released,
    // because unloading runs the libraries' own teardown code.
    std::vector<wb::platform::LibraryHandle> toFree;
    {
        auto& state = engineState();
        std::lock_guard lock(state.mutex);
        if (--state.engines == 0)
            toFree.swap(state.deferred);
    }
    for (auto handle : toFree)
        wb::platform::freeLibraryHandle(handle);
}
