/*
 * Runs the module database through start-up and rescan. Both entry points derive the folders from
 * the settings and register them before any library can be loaded from them. Start-up falls back
 * to a rescan when the cache cannot be loaded, and a rescan retires the old records, scans,
 * reinstates what is missing, lets the open document refresh and then writes the cache.
 */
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
    // An event the application left unset is skipped; calling an empty std::function would throw.
    if (event)
        event();
}

// Which module folders a link on the way to was refused for (named on a line already): no scan
// reads them, and none is said to be scanned.
struct RefusedFolders
{
    bool user = false;
    bool factory = false;
};

// Libraries load only from the folders the module scan reads, cached or not.
RefusedFolders trustModuleFolders(const ModuleFolders& folders)
{
    RefusedFolders refused;
    refused.user = !addScannedModuleFolder(folders.user);
    addScannedModuleFolder(folders.userMac);
    refused.factory = !addScannedModuleFolder(folders.factory);
    return refused;
}
} // namespace

ModuleFolders moduleFolders(const ModuleDatabaseSettings& settings)
{
    ModuleFolders folders;
    folders.user = settings.modulePath;
    std::wstring trimmed = settings.modulePath;
    // Trailing separators go first so that the suffix lands on the folder name: "/Mods//" becomes
    // "/Mods_mac", not "/Mods//_mac". A path made only of separators leaves userMac empty.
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
    // Must come before loadPluginCache, because cached libraries too load only from registered
    // folders.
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
    const RefusedFolders refused = trustModuleFolders(folders);

    if (shellPlugins)
    {
        // The argument separates the two passes: true here for the shell plugins, false below for
        // the other modules. Each retirement precedes the scan that fills the registry again.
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
        // A refusal suppresses only the progress line; the scan call is made either way.
        if (!refused.user)
            std::cout << "Scanning for 3rd-party WBMs in: " << printableLine(wideToUtf8(folders.user)) << std::endl;
        scanModuleFolder(folders.user, moduleFileExtensions, {}, false);
        scanModuleFolder(folders.userMac, moduleFileExtensions, {}, false);
        if (!refused.factory)
            std::cout << "Scanning for factory WBMs in: " << printableLine(wideToUtf8(folders.factory)) << std::endl;
        scanModuleFolder(folders.factory, moduleFileExtensions, {}, false);
    }
    // These steps depend on their order: missing modules come back before the document refreshes
    // its records, and the retired ones are cleared only after that refresh.
    reinstateMissingModules();
    call(events.refreshOpenDocument);
    clearRetiredModules();
    call(events.moduleListChanged);
    // Written last, so the cache holds the result of the whole rescan.
    savePluginCache();
    std::cout << "RESCAN: end." << std::endl;
}
