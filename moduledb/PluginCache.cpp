#include "moduledb/PluginCache.h"

#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/PluginListReader.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ScannedModuleFolders.h"
#include "moduledb/SerialisationMode.h"
#include "platform/Folder.h"
#include "platform/ReplacingFile.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Puts the module-database serialisation mode in force and leaves the ordinary one behind.
class ModuleDatabaseSerialisation
{
public:
    ModuleDatabaseSerialisation() { setSerialisationMode(serialisation::moduleDatabase); }
    ~ModuleDatabaseSerialisation() { setSerialisationMode(serialisation::ordinary); }
    ModuleDatabaseSerialisation(const ModuleDatabaseSerialisation&) = delete;
    ModuleDatabaseSerialisation& operator=(const ModuleDatabaseSerialisation&) = delete;
};

// Where the scan found each plug-in file's library, beside the path the list gives: what the next
// start checks the file against.
void writeLibraryPlaces(tinyxml2::XMLElement* root)
{
    auto* list = root->FirstChildElement("PluginList");
    for (auto* plugin = list ? list->FirstChildElement("Plugin") : nullptr; plugin;
         plugin = plugin->NextSiblingElement("Plugin"))
    {
        const auto* file = dynamic_cast<const Module_Info3*>(
            ModuleRegistry::instance().findModule(utf8ToWide(plugin->Attribute("id"))));
        const LibraryPlace place = file ? file->getLibraryPlace() : LibraryPlace();
        if (!place.known())
            continue;
        plugin->SetAttribute("libraryFolder", identityText(place.folder, false).c_str());
        plugin->SetAttribute("libraryInFolder", place.inFolder.c_str());
        plugin->SetAttribute("libraryFile", identityText(place.file, true).c_str());
    }
}

void buildCacheDocument(tinyxml2::XMLDocument& document)
{
    document.InsertFirstChild(document.NewDeclaration());
    auto* root = document.NewElement("Document");
    document.InsertEndChild(root);
    root->SetAttribute("file_format", pluginCacheFileFormat);
    root->SetAttribute("build_number", pluginCacheBuildNumber);
    writePluginList(root, pluginlistform::cache);
    writeLibraryPlaces(root);
    auto* prefabs = document.NewElement("Prefabs");
    root->InsertEndChild(prefabs);
    for (const auto& name : ModuleRegistry::instance().prefabs())
    {
        auto* prefab = document.NewElement("Prefab");
        prefab->SetAttribute("name", wideToUtf8(name).c_str());
        prefabs->InsertEndChild(prefab);
    }
}

// Whether every library the cache names in a module folder held now is still the file the scan found
// there (device, inode, size, modification time). A library replaced, moved or gone makes the
// cache stale: the folders are scanned again. One in a folder not held stays a placeholder.
bool cachedLibrariesAreThere(const tinyxml2::XMLElement* root)
{
    const auto* list = root->FirstChildElement("PluginList");
    if (!list)
        return true;
    std::set<std::string> checked;
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        const LibraryPlace place = readLibraryPlace(plugin);
        if (!place.known() || !scannedModuleFolder(place.folder).valid())
            continue;
        if (!checked.insert(identityText(place.folder, false) + "/" + place.inFolder).second)
            continue;
        std::string why;
        if (!openScannedLibrary(place, why).valid())
            return false;
    }
    return true;
}

// One line a run for a data folder that could not be made: the settings have said why too.
void sayNoCacheFolder(const ProgramDataFolder& data)
{
    static std::filesystem::path told;
    if (told == data.path)
        return;
    told = data.path;
    MessageSink::show(L"Could not create the module cache folder " + fromFileSystemPath(data.path) + L" (" +
                          utf8ToWide(data.problem) + L")",
                      messagetype::error);
}
} // namespace

uint64_t fnv1a64(std::string_view bytes)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char byte : bytes)
    {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::wstring pluginCacheFileName()
{
    std::wstring name = L"Plugin-Cache-" + std::to_wstring(pluginCacheVersion);
    const BundleInfo& bundle = BundleInfo::instance();
    if (bundle.pluginsFolderOverridden)
    {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%llx",
                      static_cast<unsigned long long>(fnv1a64(toUtf16Bytes(bundle.pluginsFolder))));
        name += L"-override-" + utf8ToWide(hex);
    }
    return name + L".xml";
}

std::wstring pluginCacheFolder()
{
    return fromFileSystemPath(programDataFolder().path);
}

std::wstring pluginCachePath()
{
    return appendPath(pluginCacheFolder(), pluginCacheFileName());
}

void savePluginCache()
{
    ModuleRegistry::instance().resetInUseFlags(false);
    const ProgramDataFolder& data = programDataFolder();
    if (!data.folder)
    {
        // A data folder another user may write or swap is said once at start-up.
        if (!data.untrusted)
            sayNoCacheFolder(data);
        return;
    }
    ModuleDatabaseSerialisation mode;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    buildCacheDocument(document);
    const std::string name = wideToUtf8(pluginCacheFileName());
    wb::platform::ReplacingFile file;
    std::string reason;
    switch (openDataFile(*data.folder, name, file, reason))
    {
    case DataFileWrite::switchedOff:
        return;
    case DataFileWrite::refused:
        break;
    case DataFileWrite::opened:
        // Written beside the file and renamed over it: readers see the old file or the new one.
        if (document.SaveFile(file.stream(), false) != tinyxml2::XML_SUCCESS)
            reason = std::strerror(errno != 0 ? errno : EIO);
        else if (!file.commit())
            reason = file.reason();
        else
            return;
        break;
    }
    MessageSink::show(L"Could not write the module cache file " + pluginCachePath() + L": " + utf8ToWide(reason),
                      messagetype::error);
}

namespace
{
// The cache as read, written again as the user's alone: an earlier release left it for the user's
// private group (umask 002). Its bytes stay; only who may write it changes.
void keepCacheToItsUser(const wb::platform::Folder& folder, const std::string& bytes)
{
    wb::platform::ReplacingFile file;
    std::string reason;
    if (openDataFile(folder, wideToUtf8(pluginCacheFileName()), file, reason) != DataFileWrite::opened)
        return; // written again with the next scan
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size() || !file.commit())
        file.abandon();
}
} // namespace

bool loadPluginCache()
{
    const ProgramDataFolder& data = programDataFolder();
    if (!data.folder)
        return false;
    std::string bytes;
    std::string reason;
    bool groupMayWrite = false;
    switch (readDataFile(*data.folder, wideToUtf8(pluginCacheFileName()), bytes, reason, UINT64_MAX, &groupMayWrite))
    {
    case DataFileRead::read:
        break;
    case DataFileRead::unreadable:
        MessageSink::show(L"The module cache " + pluginCachePath() + L" cannot be read (" + utf8ToWide(reason) +
                              L"): it counts as missing",
                          messagetype::warning);
        return false;
    case DataFileRead::missing:
    case DataFileRead::switchedOff:
        return false;
    }
    ModuleDatabaseSerialisation mode;
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return false;
    const auto* root = document.RootElement();
    if (!root || std::string_view(root->Name()) != "Document")
        return false;
    const int format = root->IntAttribute("file_format", 0);
    if (format < pluginCacheFileFormat || root->IntAttribute("build_number", 0) != pluginCacheBuildNumber)
        return false;
    if (!cachedLibrariesAreThere(root))
        return false;

    readPluginList(root, pluginlistform::cache, format);
    if (groupMayWrite)
        keepCacheToItsUser(*data.folder, bytes);

    auto& registry = ModuleRegistry::instance();
    if (registry.prefabs().empty())
        if (const auto* prefabs = root->FirstChildElement("Prefabs"))
            for (const auto* prefab = prefabs->FirstChildElement("Prefab"); prefab;
                 prefab = prefab->NextSiblingElement("Prefab"))
                registry.addPrefab(utf8ToWide(prefab->Attribute("name")));
    return true;
}

bool deletePluginCache()
{
    const ProgramDataFolder& data = programDataFolder();
    if (!data.folder)
        return true; // no cache of this user's is read in this run
    const std::string name = wideToUtf8(pluginCacheFileName());
    struct stat entry = {};
    if (!data.folder->entryStatus(name, entry))
        return errno == ENOENT;
    // In a sticky data folder another user's entry is no cache of this user's: it is left alone.
    if (entry.st_uid != ::geteuid() && entry.st_uid != 0)
        return false;
    if (S_ISDIR(entry.st_mode))
        return false;
    return ::unlinkat(data.folder->descriptor(), name.c_str(), 0) == 0 || errno == ENOENT;
}
