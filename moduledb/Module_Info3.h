#pragma once
// A module type from a module plug-in file (.wbm, .gmpi). Its objects come from
// the factory the library exports; the library loads on first need.

#include "moduledb/ModuleLibrary.h"
#include "moduledb/Module_Info3_base.h"

#include <atomic>
#include <mutex>
#include <string>

class Module_Info3 : public Module_Info3_base
{
public:
    // The fallbacks stand when the description names no category or bundle path
    // (the sub-folder the file was found in, the bundle folder it came from).
    explicit Module_Info3(std::wstring libraryPath, std::wstring fallbackCategory = {},
                          std::wstring fallbackBundlePath = {});

    int getClassType() const override;
    void scanXml(const tinyxml2::XMLElement* plugin) override;
    std::wstring getFilename() const override;
    // [main thread, or the engine's graph build for DSP objects]
    void* createInstance(int subType, bool quiet) override;
    ug_base* createDspModule() override;
    int getSdkVersion() const override;
    // [any thread] Loads the library; a shell plug-in's type also fetches its
    // description. Once that description failed, every later call fails too.
    bool ensureLoaded() override;
    bool isPluginFile() const override;
    bool isDescriptionEmpty() const override;

    // [any thread] The library's factory object with one reference, or null.
    gmpi::IMpUnknown* getFactory();

    std::wstring getLibraryPath() const { return library_.getPath(); }
    void setLibraryPath(std::wstring path) { library_.setPath(std::move(path)); }
    // Where the module scan found the library (unknown for a type only a document describes).
    LibraryPlace getLibraryPlace() const { return library_.place(); }
    void setLibraryPlace(LibraryPlace place) { library_.setPlace(std::move(place)); }
    const std::wstring& getBundlePath() const { return bundlePath_; }
    void setBundlePath(std::wstring path) { bundlePath_ = std::move(path); }
    ModuleLibrary& library() { return library_; }

private:
    bool readShellDescription();

    ModuleLibrary library_;
    std::wstring bundlePath_;
    std::wstring fallbackCategory_;
    std::mutex loadMutex_;
    std::atomic<bool> shellDescriptionFailed_{false};
};
