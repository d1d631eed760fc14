#include "moduledb/ModuleLibrary.h"

#include "core/PathUtils.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ScannedModuleFolders.h"

#include <filesystem>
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

std::wstring lastComponent(std::wstring path)
{
    while (!path.empty() && isPathSeparator(path.back()))
        path.pop_back();
    return fileNameFromPath(path);
}
} // namespace

ModuleLibrary::ModuleLibrary(std::wstring path) : path_(std::move(path)) {}

ModuleLibrary::~ModuleLibrary()
{
    if (handle_)
        freeWhenNoEngine(handle_, true);
}

void ModuleLibrary::load()
{
    std::lock_guard lock(mutex_);
    if (handle_ || path_.empty())
        return;
    path_ = resolvedPath(path_);
    if (!isInsideScannedModuleFolder(path_))
        return;
    if (wb::platform::loadLibraryInto(toFileSystemPath(path_), handle_) == 0)
        return;
    const std::wstring inBundle = appendPath(appendPath(path_, bundleLibraryFolder), lastComponent(path_));
    wb::platform::loadLibraryInto(toFileSystemPath(inBundle), handle_);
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
    if (!freeWhenNoEngine(handle_, false))
        return false;
    handle_ = nullptr;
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

ModuleLibrary::EngineScope::EngineScope()
{
    auto& state = engineState();
    std::lock_guard lock(state.mutex);
    ++state.engines;
}

ModuleLibrary::EngineScope::~EngineScope()
{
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
