// Taking plug-in-file types out of the registry before a rescan, and unloading
// and reloading the libraries of one installed file around its replacement.

#include "core/PathUtils.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"

#include <vector>

namespace
{
// The visitor runs in the middle of a walk over the registry, so it must not add or remove types.
// Records that are no Module_Info3, or that say they are no plug-in file, are passed over.
template <typename Visit> void forEachPluginFileType(Visit visit)
{
    for (const auto& [id, record] : ModuleRegistry::instance().modules())
        if (auto* file = dynamic_cast<Module_Info3*>(record.get()); file && file->isPluginFile())
            visit(*file);
}

// Compares the paths as text, part by part: two spellings that reach one file through a link count
// as different.
bool samePath(const std::wstring& a, const std::wstring& b)
{
    return toFileSystemPath(a) == toFileSystemPath(b);
}
} // namespace

// An unavailable type leaves whatever shell says; an available plug-in file leaves only if its
// kind matches.
void retireFileModules(bool shell)
{
    auto& registry = ModuleRegistry::instance();
    std::vector<std::wstring> leaving;
    for (const auto& [id, record] : registry.modules())
        if ((record->isPluginFile() && record->isShellPlugin() == shell) || !record->isAvailable())
            leaving.push_back(id);
    // Removal waits until the walk is over, since taking entries out would disturb the loop above.
    for (const auto& id : leaving)
        retireModule(registry.removeModule(id));
}

void reloadModuleFile(const std::wstring& path)
{
    forEachPluginFileType(
        [&](Module_Info3& type)
        {
            if (samePath(type.getLibraryPath(), path))
                type.library().reload();
        });
}

std::wstring unloadModuleFile(const std::wstring& fileName)
{
    std::wstring fullPath;
    forEachPluginFileType(
        [&](Module_Info3& type)
        {
            // The first match in registry order wins; a same-named file in another folder stays
            // loaded.
            if (fullPath.empty() && fileNameFromPath(type.getLibraryPath()) == fileName)
                fullPath = type.getLibraryPath();
        });
    if (fullPath.empty())
        return {};
    forEachPluginFileType(
        [&](Module_Info3& type)
        {
            if (type.getLibraryPath() == fullPath)
                type.library().unload();
        });
    return fullPath;
}
