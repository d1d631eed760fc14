#include "moduledb/PluginCache.h"

#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PluginListReader.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/SerialisationMode.h"
#include "platform/FileBytes.h"
#include "platform/ReplacingFile.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
bool existsAt(const fs::path& path)
{
    std::error_code ec;
    return fs::exists(path, ec) && !ec;
}

// A cache linked to /dev/null is switched off, which needs no word.
bool isCharacterDevice(const std::string& path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

// Puts the module-database serialisation mode in force and leaves the ordinary one behind.
class ModuleDatabaseSerialisation
{
public:
    ModuleDatabaseSerialisation() { setSerialisationMode(serialisation::moduleDatabase); }
    ~ModuleDatabaseSerialisation() { setSerialisationMode(serialisation::ordinary); }
    ModuleDatabaseSerialisation(const ModuleDatabaseSerialisation&) = delete;
    ModuleDatabaseSerialisation& operator=(const ModuleDatabaseSerialisation&) = delete;
};

void buildCacheDocument(tinyxml2::XMLDocument& document)
{
    document.InsertFirstChild(document.NewDeclaration());
    auto* root = document.NewElement("Document");
    document.InsertEndChild(root);
    root->SetAttribute("file_format", pluginCacheFileFormat);
    root->SetAttribute("build_number", pluginCacheBuildNumber);
    writePluginList(root, pluginlistform::cache);
    auto* prefabs = document.NewElement("Prefabs");
    root->InsertEndChild(prefabs);
    for (const auto& name : ModuleRegistry::instance().prefabs())
    {
        auto* prefab = document.NewElement("Prefab");
        prefab->SetAttribute("name", wideToUtf8(name).c_str());
        prefabs->InsertEndChild(prefab);
    }
}

// Writes beside the target and renames over it: readers see the old file or the new one.
bool writeWhole(tinyxml2::XMLDocument& document, const fs::path& target)
{
    wb::platform::ReplacingFile file;
    if (!file.open(target))
        return false;
    if (document.SaveFile(file.stream(), false) != tinyxml2::XML_SUCCESS)
        return false;
    return file.commit();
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
    return appendPath(utf8ToWide(getCommonAppDataFolder()), L"Wirebench");
}

std::wstring pluginCachePath()
{
    return appendPath(pluginCacheFolder(), pluginCacheFileName());
}

void savePluginCache()
{
    ModuleRegistry::instance().resetInUseFlags(false);
    ModuleDatabaseSerialisation mode;

    const std::wstring folder = pluginCacheFolder();
    std::error_code ec;
    fs::create_directories(toFileSystemPath(folder), ec);
    if (ec)
    {
        MessageSink::show(L"Could not create the module cache folder: " + folder + L"\n" + utf8ToWide(ec.message()),
                          messagetype::error);
        return;
    }
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    buildCacheDocument(document);
    const std::wstring path = pluginCachePath();
    if (!writeWhole(document, toFileSystemPath(path)))
        MessageSink::show(L"Could not write the module cache file: " + path, messagetype::error);
}

bool loadPluginCache()
{
    const std::string path = wideToUtf8(pluginCachePath());
    std::string bytes;
    if (int error = 0; !wb::platform::readFileBytes(path, bytes, error))
    {
        if (error != ENOENT && error != ENOTDIR && !isCharacterDevice(path))
            MessageSink::show(L"The module cache " + utf8ToWide(path) + L" cannot be read (" +
                                  (error == EINVAL
                                       ? std::wstring(L"not a regular file")
                                       : utf8ToWide(std::error_code(error, std::generic_category()).message())) +
                                  L"): it counts as missing",
                              messagetype::warning);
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

    readPluginList(root, pluginlistform::cache, format);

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
    const fs::path path = toFileSystemPath(pluginCachePath());
    if (!existsAt(path))
        return true;
    std::error_code ec;
    fs::remove(path, ec);
    return !existsAt(path);
}
