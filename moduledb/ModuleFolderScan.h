#pragma once
// Finds module plug-in files, module bundles and prefab documents in folders and
// enters them into the module registry: every "Plugin" of a module file's
// description becomes a plug-in-file type, every prefab document an entry of the
// registry's prefab list. Scanning never stops the program: a file or folder
// that cannot be read is reported through the message service and the scan
// goes on. Main thread only.

#include "moduledb/ScannedModuleFolders.h"

#include <string>

namespace tinyxml2
{
class XMLDocument;
}
namespace wb::platform
{
class Folder;
}
class ModuleLibrary;

// Extension lists: narrow text, extensions with their dot, separated by commas;
// an entry matches when its extension occurs anywhere in the list (case-sensitive).
inline constexpr const char* moduleFileExtensions = ".wbm,.gmpi";
inline constexpr const char* prefabFileExtensions = ".wirebench,.wirebenchprefab";

// Folders deeper than this below a scanned folder are not read: a line names each
// folder at which the scan stops.
inline constexpr int deepestModuleFolder = 64;

// Walks to the folder once and scans it and its sub-folders from there (each real
// folder once, so linked folders never loop), each opened from the one above it,
// so the walk's work grows with the entries, not with their depth. A link is
// followed by the one link rule, and only while what it reaches lies inside the
// folder. A sub-folder with a listed extension is a module bundle. The relative
// prefix grows by "\" and the sub-folder's name per level. Folders more than
// deepestModuleFolder below the folder are not read, each named on a line. A
// folder that does not exist contributes nothing and reports nothing. Libraries
// load only inside a folder held with addScannedModuleFolder, each from the
// descriptor its checks were made on.
void scanModuleFolder(const std::wstring& folder, const std::string& extensionList, const std::wstring& relativePrefix,
                      bool shellPass);

// A module file just put into a folder held open (a staged install), scanned as
// the folder scan scans one; it loads only when the folder is a scanned module folder.
void scanModuleFileIn(const wb::platform::Folder& folder, const std::string& name, bool shellPass);

// Asks the loaded library's factory for the descriptions of the types it makes.
void queryModuleFactoryXml(ModuleLibrary& library, const std::wstring& relativePrefix, bool shellPass);

// Registers every "Plugin" of one description; the first registration of an id wins.
// The types take the library's place, when the scan found it.
void registerModuleFileXml(const tinyxml2::XMLDocument& description, const std::wstring& libraryPath,
                           const std::wstring& bundlePath, const std::wstring& relativePrefix, bool shellPass,
                           const LibraryPlace& place = {});

// Moves plug-in-file types of that shell-plug-in kind, and every unavailable
// placeholder, out of the registry into the retired set.
void retireFileModules(bool shell);

// Takes the file now at the library's place as the library of every plug-in-file
// type of that library path, and loads it.
void reloadModuleFile(const std::wstring& path);

// Unloads the library of every plug-in-file type loaded from the installed file of
// that name and gives its full path; empty when no type comes from such a file.
// While an engine exists the libraries stay loaded.
std::wstring unloadModuleFile(const std::wstring& fileName);

// "\"" + the path with every double quote and backslash escaped + "\"".
std::wstring quotedPath(const std::wstring& path);
