#pragma once
// Reads a "PluginList" of module descriptions (from a document, a prefab, the
// clipboard or the module cache) into the module database, type by type:
// unknown types are registered from the description, known ones keep their
// record and the description waits in the retired set (documents) or is
// dropped (the cache).

#include "moduledb/ScannedModuleFolders.h"

#include <functional>
#include <string>

namespace tinyxml2
{
class XMLElement;
}

// Called in document mode for every type the installation lacks.
using MissingModuleHandler = std::function<void(const std::wstring& id)>;

// The document format from which on every description names its class.
inline constexpr int describedClassFormat = 150000;

// [main thread] Reads the "Plugin" children of the element's "PluginList", or of the
// element itself when it has none. Mode 8 (documents) or 9 (cache); the format is
// the file's "file_format". A plug-in-file type whose library lies outside the
// scanned module folders is registered as an unavailable placeholder: in the cache,
// one whose place names a module folder that is not held (by device and inode);
// in a document, one whose path leads to no folder inside a held one.
// Throws std::runtime_error for an old document naming a type nobody describes.
void readPluginList(const tinyxml2::XMLElement* element, int mode, int documentFormat,
                    const MissingModuleHandler& onMissingModule = {});

// [any thread] The library place a cache's "Plugin" element records; unknown when it records none
// or one that does not read.
LibraryPlace readLibraryPlace(const tinyxml2::XMLElement* plugin);
