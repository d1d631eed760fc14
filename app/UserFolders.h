#pragma once
// Where the user's own material lives (the project folder under the documents
// folder) and where the factory material ships (the "Resources" folder beside
// the program), and the one-time copy of the factory prefabs into the user's
// prefab folder.

#include <cstddef>
#include <filesystem>
#include <string>

// The folder of the running program: no trailing separator unless it is the
// root. Worked out once; every caller gets the same text.
// [any thread]
std::wstring GetApplicationFolder();

// The user's documents folder, ending in a separator.
std::wstring documentsFolder();

struct PrefabFolders
{
    // <documents>/Wirebench Projects: holds the user's prefab folder "Prefabs" and the resource
    // version file (skins/ProjectFolder.h).
    std::filesystem::path projectFolder;
    std::filesystem::path factoryPrefabs; // <program folder>/Resources/Prefabs
    // How many of projectFolder's last names the program picks ("Wirebench Projects", and a
    // "Documents" no setting names).
    std::size_t pickedNames = 1;
};
// The user's prefab folder in the project folder, and the factory prefab whose presence there
// tells that the factory prefabs were copied.
inline constexpr const char* userPrefabFolderName = "Prefabs";
inline constexpr const char* markerPrefab = "Controls/Detuner.wirebenchprefab";
PrefabFolders prefabFolders();
std::wstring userPrefabFolder();

// The build whose factory material was installed last (the skins set-up records it).
inline constexpr int factoryResourceVersion = 109;

// Copies the factory prefabs into the user's prefab folder unless the version
// file names this build and the marker prefab is there. Only files the user
// does not have are copied: the user's own edits are never overwritten. Each
// folder is walked to once and copied into from its descriptor; links on the way
// are judged by the one link rule (skins/ProjectFolder.h), and what the copy
// passes over is said on a line. Other errors end the copy quietly; start-up
// goes on.
void InstallFactoryPrefabs(const PrefabFolders& folders);
void InstallFactoryPrefabs();
