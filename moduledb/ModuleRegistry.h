#pragma once
// The process-wide map from module id to module type record. Filled before main
// by the built-in registrations, later by the folder scan, the module cache and
// the module lists of documents; changed only on the main thread afterwards.

#include "moduledb/DspFactory.h"
#include "moduledb/ModulePropertiesRecord.h"
#include "moduledb/Module_Info.h"
#include "moduledb/StaticModuleRecord.h"
#include "moduledb/Utf16Order.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class Module_Info3_internal;

// What happened to a record handed to ModuleRegistry::registerModule.
enum class RegisterOutcome
{
    inserted,
    duplicate, // the id was taken: the first record stays, the new one is deleted
    emptyId,   // deleted without a message
};

class ModuleRegistry
{
public:
    using ModuleMap = std::map<std::wstring, std::unique_ptr<Module_Info>, Utf16Less>;
    using DescribeFunction = void (*)(ModulePropertiesRecord& record);
    using PinLister = bool (*)(int index, StaticPinRecord& record);

    // The process-wide registry, made on first use.
    static ModuleRegistry& instance();

    ModuleRegistry();
    ~ModuleRegistry();
    ModuleRegistry(const ModuleRegistry&) = delete;
    ModuleRegistry& operator=(const ModuleRegistry&) = delete;

    // Takes ownership; a duplicate id is reported through the message service.
    RegisterOutcome registerModule(std::unique_ptr<Module_Info> record);
    Module_Info* findModule(const std::wstring& id) const;
    Module_Info* getOrCreateModule(const std::wstring& id);
    // Null for an empty id, and (with a message) for an id held by a record of another kind.
    Module_Info3_internal* getOrCreateInternalModule(const std::wstring& id);
    // Takes the record of the id out of the registry (null when absent).
    std::unique_ptr<Module_Info> removeModule(const std::wstring& id);

    void* createInstance(int subType, const std::wstring& id);

    // Built-in SDK type described by the first Plugin of the text, with the factory
    // of one sub-type (a null factory attaches none). 0, or -1 on failure.
    int registerPluginWithXml(int subType, const char* xml, SdkFactory factory);
    // Every Plugin of the PluginList text; no factories.
    void registerXml(const char* xml);
    // 0, or -1 when the sub-type already has a factory or the id is held by another kind.
    int registerFactory(int subType, const std::wstring& id, SdkFactory factory);
    bool registerStaticModule(const StaticModuleRecord& record);
    // Gives the type of the id the engine class that makes its DSP modules. Works in
    // either order with the type's own registration (static initialisers run in
    // any order): a factory for an id not yet registered waits for it. A type that
    // has a factory keeps it; then false.
    bool attachDspFactory(const std::wstring& id, DspFactory factory);
    bool registerModuleProperties(DescribeFunction describe, PinLister lister);

    const ModuleMap& modules() const { return modules_; }

    const std::vector<std::wstring>& prefabs() const { return prefabs_; }
    void addPrefab(std::wstring path) { prefabs_.push_back(std::move(path)); }
    void clearPrefabs() { prefabs_.clear(); }

    // Clears every inUse flag; with alwaysExport, types with flag 0x2000000 are marked in use.
    void resetInUseFlags(bool alwaysExport);

private:
    void takePendingFactory(Module_Info& record);

    std::vector<std::wstring> prefabs_;
    std::map<std::wstring, DspFactory, Utf16Less> pendingFactories_;
    ModuleMap modules_;
};
