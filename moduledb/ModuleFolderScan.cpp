#include "moduledb/ModuleFolderScan.h"

#include "core/TextEncoding.h"
#include "interfaces/PluginInterfaces.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleLibrary.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/MpString.h"
#include "moduledb/PluginPtr.h"
#include "moduledb/ProgramFolders.h"
#include "platform/ElfSection.h"

#include <tinyxml2.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// More descriptions than any real library has: a factory that never says "no more" stops here.
constexpr int32_t mostTypesPerLibrary = 1000;

void reportXmlError(const std::wstring& path, const tinyxml2::XMLDocument& document)
{
    MessageSink::show(L"Module XML Error: [" + quotedPath(path) + L"]\n" + utf8ToWide(document.ErrorName()) + L"." +
                          utf8ToWide(document.ErrorStr()),
                      messagetype::error);
}

void reportScanError(const std::wstring& path, const std::string& what)
{
    MessageSink::show(L"Error scanning module folder: " + path + L"\n" + utf8ToWide(what), messagetype::error);
}

bool hasShellPlugin(const tinyxml2::XMLDocument& description)
{
    if (description.FirstChildElement("ShellPlugin"))
        return true;
    const auto* list = description.FirstChildElement("PluginList");
    return list && list->FirstChildElement("ShellPlugin");
}

// The text from the last "." of the name, unless that "." begins the name.
std::string extensionOf(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::wstring joinPrefix(const std::wstring& prefix, const std::wstring& name)
{
    return prefix.empty() ? name : prefix + L"\\" + name;
}

// Whether the extension is one of the comma-separated list, whole and case-sensitive.
bool isListedExtension(const std::string& extensionList, const std::string& extension)
{
    if (extension.empty())
        return false;
    std::string_view rest = extensionList;
    while (!rest.empty())
    {
        const auto comma = rest.find(',');
        if (rest.substr(0, comma) == extension)
            return true;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return false;
}

// Whether the path, links resolved, lies inside the folder (itself resolved).
bool isWithin(const fs::path& folder, const fs::path& resolved)
{
    auto inner = resolved.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++inner)
        if (inner == resolved.end() || *inner != *part)
            return false;
    return true;
}

bool isPrefabExtension(const std::string& extension)
{
    return extension == ".wirebench" || extension == ".wirebenchprefab";
}

// Reads one entry; anything a file system or a library throws is reported and the scan goes on.
template <typename Read> void readEntry(const std::wstring& path, Read read)
{
    try
    {
        read();
    }
    catch (const std::exception& error)
    {
        reportScanError(path, error.what());
    }
}

// A walk from descriptors: each folder is opened from the one above it, so no path is walked
// again per entry, however deep the folder.
struct FolderWalk
{
    std::string extensionList;
    bool shellPass = false;
    fs::path root; // links resolved: where links inside may lead
    std::set<std::pair<dev_t, ino_t>> visited;
};

struct ListedEntry
{
    std::string name;
    unsigned char type; // as readdir gives it
};

enum class Listing
{
    read,
    notOpened, // not read at all: `errno` says why
    broken,    // read part-way: `errno` says why
};

Listing listFolder(int folder, std::vector<ListedEntry>& entries)
{
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* opened = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!opened)
    {
        const int error = errno;
        if (listing >= 0)
            ::close(listing);
        errno = error;
        return Listing::notOpened;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(opened))
    {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            entries.push_back({entry->d_name, entry->d_type});
        errno = 0;
    }
    const int error = errno;
    ::closedir(opened);
    errno = error;
    return error == 0 ? Listing::read : Listing::broken;
}

std::string errorText(int error)
{
    return std::system_category().message(error);
}

// Scans the open folder `folder` (closed here), `depth` folders below the walk's root, reached as
// `path`. At most one descriptor per level is open.
void scanFolder(int folder, const fs::path& path, const std::wstring& prefix, int depth, FolderWalk& walk)
{
    struct stat status = {};
    if (::fstat(folder, &status) != 0 || !walk.visited.insert({status.st_dev, status.st_ino}).second)
    {
        ::close(folder);
        return;
    }
    std::vector<ListedEntry> entries;
    const Listing listed = listFolder(folder, entries);
    const int listError = errno;
    if (listed == Listing::notOpened)
    {
        ::close(folder);
        reportScanError(fromFileSystemPath(path), errorText(listError));
        return;
    }
    for (const ListedEntry& entry : entries)
    {
        const fs::path entryPath = path / entry.name;
        const std::string extension = extensionOf(entry.name);
        const bool matches = isListedExtension(walk.extensionList, extension);
        const std::wstring wpath = fromFileSystemPath(entryPath);

        bool link = entry.type == DT_LNK;
        bool isFolder = entry.type == DT_DIR;
        if (entry.type == DT_UNKNOWN)
        {
            if (::fstatat(folder, entry.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            link = S_ISLNK(status.st_mode);
            isFolder = S_ISDIR(status.st_mode);
        }
        if (link)
        {
            if (::fstatat(folder, entry.name.c_str(), &status, 0) != 0)
            {
                // A link to nothing is no module; anything else unreadable is worth a word.
                if (errno != ENOENT && errno != ENOTDIR)
                    reportScanError(wpath, errorText(errno));
                continue;
            }
            isFolder = S_ISDIR(status.st_mode);
            // Links are followed only as far as the folder goes: nothing outside it is loaded.
            std::error_code resolveError;
            const fs::path resolved = fs::canonical(entryPath, resolveError);
            if (resolveError || !isWithin(walk.root, resolved))
            {
                if (matches || isFolder)
                    MessageSink::show(L"Module folder entry leads outside the folder, not read: " + wpath,
                                      messagetype::error);
                continue;
            }
        }
        if (isFolder)
        {
            if (matches)
            {
                readEntry(wpath, [&] { scanModuleBundle(prefix, wpath, walk.shellPass); });
                continue;
            }
            if (depth >= deepestModuleFolder)
            {
                MessageSink::show(L"Folder nested too deep in the module folder, not read: " + wpath + L" (more than " +
                                      std::to_wstring(deepestModuleFolder) + L" folders below " +
                                      fromFileSystemPath(walk.root) + L")",
                                  messagetype::error);
                continue;
            }
            const int child = ::openat(folder, entry.name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (link ? 0 : O_NOFOLLOW));
            if (child >= 0)
                scanFolder(child, entryPath, joinPrefix(prefix, utf8ToWide(entry.name)), depth + 1, walk);
            else if (errno != ENOENT) // else gone meanwhile
                reportScanError(wpath, errorText(errno));
        }
        else if (matches)
        {
            if (isPrefabExtension(extension))
                ModuleRegistry::instance().addPrefab(joinPrefix(prefix, utf8ToWide(entry.name)));
            else
                readEntry(wpath, [&] { scanModuleLibrary(prefix, wpath, walk.shellPass); });
        }
    }
    ::close(folder);
    if (listed == Listing::broken)
        reportScanError(fromFileSystemPath(path), errorText(listError));
}
} // namespace

std::wstring quotedPath(const std::wstring& path)
{
    std::wstring quoted = L"\"";
    for (const wchar_t c : path)
    {
        if (c == L'"' || c == L'\\')
            quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

void scanModuleFolder(const std::wstring& folder, const std::string& extensionList, const std::wstring& relativePrefix,
                      bool shellPass)
{
    if (folder.empty())
        return;
    FolderWalk walk;
    walk.extensionList = extensionList;
    walk.shellPass = shellPass;
    std::error_code ec;
    walk.root = fs::canonical(toFileSystemPath(folder), ec);
    if (ec)
        return;
    // The folder as named (a link to it is the user's choice), then everything from its descriptor.
    const fs::path path = toFileSystemPath(folder);
    const int opened = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
    if (opened >= 0)
        scanFolder(opened, path, relativePrefix, 0, walk);
    else if (errno != ENOENT)
        reportScanError(folder, errorText(errno));
}

std::wstring findFirstFileWithExtension(const std::wstring& folder, const std::string& extension)
{
    std::error_code ec;
    fs::directory_iterator entries(toFileSystemPath(folder), ec);
    for (const fs::directory_iterator end; !ec && entries != end; entries.increment(ec))
    {
        std::error_code statusError;
        if (!entries->is_regular_file(statusError) || statusError)
            continue;
        const std::string name = entries->path().filename().string();
        if (extension.empty() || extensionOf(name) == extension)
            return fromFileSystemPath(entries->path());
    }
    return {};
}

void scanModuleBundle(const std::wstring& relativePrefix, const std::wstring& bundleFolder, bool shellPass)
{
    const std::wstring bundleName = fromFileSystemPath(toFileSystemPath(bundleFolder).filename());
    const std::string extension = extensionOf(wideToUtf8(bundleName));
    if (extension != ".wbm" && extension != ".gmpi")
        return;
    const std::wstring contents = appendPath(bundleFolder, L"Contents");
    const std::wstring library = appendPath(appendPath(bundleFolder, bundleLibraryFolder), bundleName);
    const std::wstring bundlePath =
        findFirstFileWithExtension(appendPath(contents, L"MacOS"), "").empty() ? std::wstring() : bundleFolder;
    const std::wstring descriptionFile = findFirstFileWithExtension(appendPath(contents, L"Resources"), ".xml");

    bool shellDescription = false;
    if (!descriptionFile.empty())
    {
        tinyxml2::XMLDocument description;
        if (description.LoadFile(wideToUtf8(descriptionFile).c_str()) != tinyxml2::XML_SUCCESS)
        {
            reportXmlError(bundleFolder, description);
            return;
        }
        shellDescription = hasShellPlugin(description);
        if (!shellDescription && !shellPass)
        {
            registerModuleFileXml(description, library, bundlePath, relativePrefix, false);
            return;
        }
    }
    if (shellPass != shellDescription)
        return;
    ModuleLibrary holder(library);
    holder.load();
    if (holder.isLoaded())
        queryModuleFactoryXml(holder, relativePrefix, shellDescription);
    holder.unload();
}

void scanModuleLibrary(const std::wstring& relativePrefix, const std::wstring& libraryPath, bool shellPass)
{
    if (const std::string problem = wb::platform::libraryLoadProblem(toFileSystemPath(libraryPath)); !problem.empty())
    {
        MessageSink::show(L"Module file not loaded: " + libraryPath + L" (" + utf8ToWide(problem) + L")",
                          messagetype::error);
        return;
    }
    ModuleLibrary holder(libraryPath);
    holder.load();
    if (!holder.isLoaded())
        return;

    const auto section = wb::platform::readElfSection(toFileSystemPath(libraryPath), ".gmpxml");
    switch (section.status)
    {
    case wb::platform::ElfSectionStatus::notElf:
    case wb::platform::ElfSectionStatus::absent:
        if (!shellPass)
            queryModuleFactoryXml(holder, relativePrefix, false);
        break;
    case wb::platform::ElfSectionStatus::unreadable:
        MessageSink::show(L"Module missing XML resource\n" + libraryPath, messagetype::error);
        break;
    case wb::platform::ElfSectionStatus::found:
    {
        // A section made from a C string carries its terminator.
        std::string_view text = section.bytes;
        while (!text.empty() && text.back() == '\0')
            text.remove_suffix(1);
        tinyxml2::XMLDocument description;
        if (description.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        {
            reportXmlError(libraryPath, description);
            break;
        }
        const bool shellDescription = hasShellPlugin(description);
        if (shellDescription || shellPass)
        {
            if (shellDescription && shellPass)
                queryModuleFactoryXml(holder, relativePrefix, true);
        }
        else
        {
            registerModuleFileXml(description, libraryPath, {}, relativePrefix, false);
        }
        break;
    }
    }
    holder.unload();
}

void queryModuleFactoryXml(ModuleLibrary& library, const std::wstring& relativePrefix, bool shellPass)
{
    const std::wstring libraryPath = library.getPath();
    try
    {
        gmpi_sdk::PluginPtr<gmpi::IMpUnknown> factory(library.makeFactory());
        if (!factory)
            return;
        auto source = gmpi_sdk::queryPluginInterface<gmpi::IModuleDescriptionSource>(
            factory.get(), gmpi::iid::IModuleDescriptionSource);
        auto utf8 =
            gmpi_sdk::queryPluginInterface<gmpi::IModuleFactoryUtf8>(factory.get(), gmpi::iid::IModuleFactoryUtf8);
        factory.reset();
        if (!source && !utf8)
        {
            MessageSink::show(L"Module missing XML resource, and has no factory\n" + libraryPath, messagetype::error);
            return;
        }
        for (int32_t index = 0; index < mostTypesPerLibrary; ++index)
        {
            gmpi_sdk::MpString xml;
            const int32_t result =
                utf8 ? utf8->getPluginInformation(index, &xml) : source->getPluginInformation(index, &xml);
            if (result != gmpi::result::ok)
                break;
            tinyxml2::XMLDocument description;
            if (description.Parse(xml.str().data(), xml.str().size()) != tinyxml2::XML_SUCCESS)
            {
                reportXmlError(libraryPath, description);
                return;
            }
            registerModuleFileXml(description, libraryPath, {}, relativePrefix, shellPass);
        }
    }
    catch (...)
    {
        std::cout << "EXCEPTION SCANNING MODULE: " << wideToUtf8(libraryPath) << std::endl;
    }
}

void registerModuleFileXml(const tinyxml2::XMLDocument& description, const std::wstring& libraryPath,
                           const std::wstring& bundlePath, const std::wstring& relativePrefix, bool shellPass)
{
    if (hasShellPlugin(description))
        return;
    const tinyxml2::XMLNode* list = description.FirstChildElement("PluginList");
    if (!list)
        list = &description;
    auto& registry = ModuleRegistry::instance();
    bool duplicateShown = false;
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring id = utf8ToWide(plugin->Attribute("id"));
        Module_Info* known = registry.findModule(id);
        if (!known)
        {
            auto record = std::make_unique<Module_Info3>(libraryPath, relativePrefix, bundlePath);
            record->scanXml(plugin);
            if (shellPass)
                record->setShellPlugin(true);
            record->current = true;
            registry.registerModule(std::move(record));
            continue;
        }
        auto* file = dynamic_cast<Module_Info3*>(known);
        if (!file || !known->isPluginFile())
        {
            // Built-in types outrank files.
            if (id == L"ImageJoystick")
                return;
            continue;
        }
        if (!bundlePath.empty() && file->getBundlePath().empty())
        {
            file->setBundlePath(bundlePath);
            continue;
        }
        if (duplicateShown)
            continue;
        duplicateShown = true;
        const std::wstring name = utf8ToWide(plugin->Attribute("name"));
        const std::wstring knownPath = file->getLibraryPath();
        if (knownPath == libraryPath)
            MessageSink::show(L"Module registering XML twice!  Name='" + name + L"' id='" + id + L"'\n\t" + libraryPath,
                              messagetype::error);
        else
            MessageSink::show(L"Module FOUND TWICE!, only one loaded. Please remove the oldest.  Name='" + name +
                                  L"' id='" + id + L"'\n\t" + libraryPath + L"\n\t" + knownPath,
                              messagetype::error);
    }
}
