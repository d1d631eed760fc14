#include "moduledb/ModuleDatabaseStartup.h"

#include "core/PathUtils.h"
#include "core/PrintableText.h"
#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PluginCache.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"

#include <iostream>

namespace
{
void call(const std::function<void()>& event)
{
    if (event)
        event();
}

// Libraries load only from the folders the module scan reads, cached or not.
void trustModuleFolders(const ModuleFolders& folders)
{
    addScannedModuleFolder(folders.user);
    addScannedModuleFolder(folders.userMac);
    addScannedModuleFolder(folders.factory);
}
} // namespace

ModuleFolders moduleFolders(const ModuleDatabaseSettings& settings)
{
    ModuleFolders folders;
    folders.user = settings.modulePath;
    std::wstring trimmed = settings.modulePath;
    while (!trimmed.empty() && isPathSeparator(trimmed.back()))
        trimmed.pop_back();
    if (!trimmed.empty())
        folders.userMac = trimmed + L"_mac";
    folders.factory = BundleInfo::instance().getPluginsFolder();
    return folders;
}

bool initialiseModuleDatabase(const ModuleDatabaseSettings& settings, const ModuleDatabaseEvents& events)
{
    call(events.installFactoryPrefabs);
    trustModuleFolders(moduleFolders(settings));
    if (!loadPluginCache())
        rescanModuleDatabase(settings, events, true, false, true);
    call(events.moduleListChanged);
    return true;
}

void rescanModuleDatabase(const ModuleDatabaseSettings& settings, const ModuleDatabaseEvents& events, bool modules,
                          bool shellPlugins, bool prefabs)
{
    std::cout << "RESCAN: start..." << std::endl;
    const ModuleFolders folders = moduleFolders(settings);
    trustModuleFolders(folders);

    if (shellPlugins)
    {
        retireFileModules(true);
        scanModuleFolder(folders.user, moduleFileExtensions, {}, true);
    }
    if (prefabs)
    {
        ModuleRegistry::instance().clearPrefabs();
        scanModuleFolder(settings.prefabFolder, prefabFileExtensions, {}, false);
    }
    if (modules)
    {
        retireFileModules(false);
        std::cout << "Scanning for 3rd-party WBMs in: " << printableLine(wideToUtf8(folders.user)) << std::endl;
        scanModuleFolder(folders.user, moduleFileExtensions, {}, false);
        scanModuleFolder(folders.userMac, moduleFileExtensions, {}, false);
        std::cout << "Scanning for factory WBMs in: " << printableLine(wideToUtf8(folders.factory)) << std::endl;
        scanModuleFolder(folders.factory, moduleFileExtensions, {}, false);
    }
    reinstateMissingModules();
    call(events.refreshOpenDocument);
    clearRetiredModules();
    call(events.moduleListChanged);
    savePluginCache();
    std::cout << "RESCAN: end." << std::endl;
}
