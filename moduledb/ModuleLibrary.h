#pragma once
// The library of a module plug-in file: its path, where the module scan found
// it and, once loaded, its handle. Loaded on first need, from the main thread or
// from the thread that builds the engine's graph, so the handle is guarded. A
// library is never unloaded while an engine exists: its code may be running.

#include "interfaces/FactoryExport.h"
#include "interfaces/IMpUnknown.h"
#include "moduledb/ScannedModuleFolders.h"
#include "platform/Descriptor.h"
#include "platform/SharedLibrary.h"

#include <mutex>
#include <string>

class ModuleLibrary
{
public:
    explicit ModuleLibrary(std::wstring path = {});
    // Frees the library; while an engine exists, only once the last one is gone.
    ~ModuleLibrary();
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;

    // [any thread] Nothing when loaded already, when the path is empty, or when
    // the library lies outside the scanned module folders. A library the scan
    // found loads from its place, and only while it is still the file found
    // there. One named only by its path loads from its folder, walked to once:
    // a relative path is joined to the factory module folder first and replaces
    // the stored path; a bundle folder loads its Contents/x86_64-linux/<bundle name>.
    void load();
    // [main thread] Loads the file the scan opened and checked, whatever its path
    // leads to by now. False when it does not load, and `why` in the system
    // loader's own words (a symbol it found in no library, a library it needs
    // that it cannot find), the file named by the library's path.
    bool loadFrom(wb::platform::Descriptor file, std::string& why);
    // [main thread] Takes the file at the library's place now (an install replaced
    // it) as the library, and loads it; one named only by its path loads as load() does.
    void reload();
    // [any thread] The library file opened again as load() opens it (from the held module folder
    // where the scan found it, else from its folder by its path), for a copy of it. Invalid, with
    // `why`, when it is no longer the file this run loaded (device and inode), or, while none is
    // loaded, no longer the file the scan found.
    wb::platform::Descriptor openLoadedFile(std::string& why) const;
    // [any thread]
    bool isLoaded() const;
    // [any thread] The "MP_GetFactory" export, null when not loaded or missing.
    gmpi::GetFactoryFunction getFactoryFunction() const;
    // [any thread] A new reference on the library's factory object, null when there is none.
    gmpi::IMpUnknown* makeFactory() const;
    // [main thread] Frees the library. False, and the library stays, while an engine exists.
    bool unload();

    // [any thread]
    std::wstring getPath() const;
    // The path a library of that path loads from: relative paths lie in the factory module folder.
    static std::wstring resolvedPath(const std::wstring& path);
    // [main thread]
    void setPath(std::wstring path);
    // [any thread] Where the scan found the library; unknown for one named only by its path.
    LibraryPlace place() const;
    // [main thread]
    void setPlace(LibraryPlace place);

    // Held by every engine while it exists: libraries are not freed meanwhile.
    class EngineScope
    {
    public:
        EngineScope();
        ~EngineScope();
        EngineScope(const EngineScope&) = delete;
        EngineScope& operator=(const EngineScope&) = delete;
    };

private:
    bool loadLocked(wb::platform::Descriptor file, std::string& why);
    void loadByPathLocked();

    mutable std::mutex mutex_;
    std::wstring path_;
    LibraryPlace place_;
    wb::platform::LibraryHandle handle_ = nullptr;
    FileIdentity loaded_; // device and inode of the file loaded, while handle_ is set
};
