#pragma once
// Start-up and rescan of the module database, as the application runs them:
// load the module cache or scan the module folders, then tell the application.
// The application owns the settings and the open document; it passes what the
// module database needs of them. Main thread only.

#include <functional>
#include <string>

struct ModuleDatabaseSettings
{
    std::wstring modulePath;   // the "ModulePath" folder setting: the user's module folder
    std::wstring prefabFolder; // the default folder of the prefab file kind
};

struct ModuleDatabaseEvents
{
    std::function<void()> installFactoryPrefabs;
    // Only when a document with a main container is open: listener code 58, then
    // the main container refreshes the module records of itself and its modules.
    std::function<void()> refreshOpenDocument;
    std::function<void()> moduleListChanged;
};

// The three module folders in scan order: the user's folder, its "_mac" sibling
// and the factory module folder. An empty "ModulePath" gives neither of the
// first two, so nothing relative to the current folder is ever scanned.
struct ModuleFolders
{
    std::wstring user;
    std::wstring userMac;
    std::wstring factory;
};
ModuleFolders moduleFolders(const ModuleDatabaseSettings& settings);

// Installs the factory prefabs, loads the module cache or else rescans
// (modules and prefabs), then announces the module list. Always true.
bool initialiseModuleDatabase(const ModuleDatabaseSettings& settings, const ModuleDatabaseEvents& events);

// The rescan, with its progress lines on standard output; ends by writing the cache.
void rescanModuleDatabase(const ModuleDatabaseSettings& settings, const ModuleDatabaseEvents& events, bool modules,
                          bool shellPlugins, bool prefabs);
