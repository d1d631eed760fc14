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
#include "platform/ConfinedWalk.h"
#include "platform/Descriptor.h"
#include "platform/ElfSection.h"
#include "platform/EntryIdentity.h"
#include "platform/Folder.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReadBounds.h"
#include "platform/UtfConversion.h"

#include <tinyxml2.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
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
using wb::platform::Descriptor;
using wb::platform::Folder;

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

void reportNotLoaded(const std::wstring& path, const std::string& why)
{
    MessageSink::show(L"Module file not loaded: " + path + L" (" + utf8ToWide(why) + L")", messagetype::error);
}

// The system loader refused the library: its reason, without the library's path it begins with.
void reportLoaderRefused(const std::wstring& path, std::string why)
{
    const std::string named = wideToUtf8(path) + ": ";
    if (why.compare(0, named.size(), named) == 0)
        why.erase(0, named.size());
    reportNotLoaded(path, why.empty() ? "the system's loader refused it" : why);
}

std::string errorText(int error)
{
    return std::system_category().message(error);
}

std::wstring shown(const fs::path& path)
{
    return fromFileSystemPath(path);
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

std::string joinNames(const std::string& inFolder, const std::string& name)
{
    return inFolder.empty() ? name : inFolder + "/" + name;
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

bool isPrefabExtension(const std::string& extension)
{
    return extension == ".wirebench" || extension == ".wirebenchprefab";
}

// Reads one entry; anything a library throws is reported and the scan goes on.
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

// One scan of a module folder, held open: every folder below it is opened from the one above it.
struct FolderWalk
{
    std::string extensionList;
    bool shellPass = false;
    const Folder* folder = nullptr; // the module folder: the floor of every link met below it
    struct stat root = {};
    std::wstring rootShown;
    bool mayLoad = false; // the folder is a scanned module folder: its libraries may load
    std::set<std::pair<dev_t, ino_t>> visited;
};

// What an entry of a held folder leads to.
struct Reached
{
    enum class Kind
    {
        gone,    // nothing there (any more), a link to nothing: no module, nothing to say
        folder,  // `folder`
        file,    // `file`, opened for reading, never waited on
        other,   // a FIFO, socket or device: never opened
        outside, // a link that leads out of the module folder
        refused, // a link the link rule does not follow (named on a line)
        failed,  // `error`
    };
    Kind kind = Kind::gone;
    Folder folder;
    Descriptor file;
    struct stat status = {};
    int error = 0;
};

Reached failedWith(int error)
{
    Reached reached;
    reached.kind = error == ENOENT || error == ENOTDIR ? Reached::Kind::gone : Reached::Kind::failed;
    reached.error = error;
    return reached;
}

// The regular file `name` of the folder, as the entry `listed` the folder showed (not a link).
Reached openFileEntry(int folder, const std::string& name, const struct stat& listed)
{
    Reached reached;
    reached.file.reset(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
    if (!reached.file.valid())
        return failedWith(errno == ELOOP ? ENOENT : errno); // swapped for a link meanwhile: gone
    if (::fstat(reached.file.get(), &reached.status) != 0)
        return failedWith(errno);
    if (!S_ISREG(reached.status.st_mode) || !wb::platform::sameEntry(reached.status, listed))
        return failedWith(ENOENT); // not the file that was listed
    reached.kind = Reached::Kind::file;
    return reached;
}

// A walk that stopped, as the scan tells it.
Reached stoppedAt(const wb::platform::PathProblem& problem)
{
    Reached reached;
    if (problem.outside)
        reached.kind = Reached::Kind::outside;
    else if (problem.refused)
        reached.kind = Reached::Kind::refused; // the walker has named it
    else
        return failedWith(problem.error);
    return reached;
}

// Where the link at `names` below the module folder leads: walked from the module folder, its floor,
// as a library there loads (platform/ConfinedWalk.h), so the scan lists what the load finds and
// nothing the load refuses. The system never follows the link itself.
Reached followLink(const std::string& names, const FolderWalk& walk)
{
    using wb::platform::ConfinedProblem;
    wb::platform::ConfinedFile opened = wb::platform::openConfined(*walk.folder, names);
    Reached reached;
    switch (opened.problem)
    {
    case ConfinedProblem::none:
        if (::fstat(opened.file.get(), &reached.status) != 0)
            return failedWith(errno);
        reached.file = std::move(opened.file);
        reached.kind = Reached::Kind::file;
        return reached;
    case ConfinedProblem::notRegular:
        if (opened.error != EISDIR)
        {
            reached.kind = Reached::Kind::other;
            return reached;
        }
        break;
    case ConfinedProblem::outside:
        // Unless it leads to the module folder itself, which a walk to a file finds outside
        // (in the folder above it) and a walk to a folder finds where it stands.
        break;
    case ConfinedProblem::refused:
        reached.kind = Reached::Kind::refused;
        return reached;
    case ConfinedProblem::hidden:
    case ConfinedProblem::missing:
        return failedWith(ENOENT);
    case ConfinedProblem::strangers: // not asked for here
    case ConfinedProblem::unreadable:
        return failedWith(opened.error);
    }
    wb::platform::WalkOptions beneath;
    beneath.beneath = true;
    wb::platform::PathProblem problem;
    reached.folder = walk.folder->openFolder(names, problem, beneath);
    if (!reached.folder.valid())
        return stoppedAt(problem);
    if (!reached.folder.status(reached.status))
        return failedWith(errno);
    reached.kind = Reached::Kind::folder;
    return reached;
}

// What the entry `name` of the held folder `at`, reached by the names `atNames` below the module
// folder (seen as `entry`, not followed), leads to.
Reached reachEntry(const Folder& at, const std::string& atNames, const std::string& name, const struct stat& entry,
                   const FolderWalk& walk)
{
    if (S_ISLNK(entry.st_mode))
        return followLink(joinNames(atNames, name), walk);
    if (S_ISREG(entry.st_mode))
        return openFileEntry(at.descriptor(), name, entry);
    Reached reached;
    if (!S_ISDIR(entry.st_mode))
    {
        reached.kind = Reached::Kind::other;
        return reached;
    }
    reached.folder = Folder::adopt(
        ::openat(at.descriptor(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY),
        at.pathOf(name));
    if (!reached.folder.valid())
        return failedWith(errno == ELOOP ? ENOENT : errno);
    reached.folder.status(reached.status);
    reached.kind = Reached::Kind::folder;
    return reached;
}

// The entry at the names below the held folder (itself at `fromNames`), each reached as the walk
// reaches an entry.
Reached reachNames(const Folder& from, const std::string& fromNames, std::initializer_list<std::string> names,
                   const FolderWalk& walk)
{
    Reached reached;
    const Folder* at = &from;
    std::string atNames = fromNames;
    Folder holder;
    for (const std::string& name : names)
    {
        struct stat entry = {};
        if (!at->entryStatus(name, entry))
            return failedWith(errno);
        reached = reachEntry(*at, atNames, name, entry, walk);
        if (&name != names.end() - 1)
        {
            if (reached.kind != Reached::Kind::folder)
                return failedWith(ENOENT);
            holder = std::move(reached.folder);
            at = &holder;
            atNames = joinNames(atNames, name);
        }
    }
    return reached;
}

// The first entry of the held folder (at `folderNames`) whose extension (with its dot) equals the
// given one (any entry for an empty extension) that leads to a regular file, in the order the file
// system lists the folder; its name, empty when none.
std::string firstFileWithExtension(const Folder& folder, const std::string& folderNames, const std::string& extension,
                                   const FolderWalk& walk, Descriptor* opened = nullptr)
{
    std::vector<std::string> names;
    int error = 0;
    folder.list(names, error, wb::platform::ListOrder::asListed);
    for (const std::string& name : names)
    {
        if (!extension.empty() && extensionOf(name) != extension)
            continue;
        struct stat entry = {};
        if (!folder.entryStatus(name, entry))
            continue;
        Reached reached = reachEntry(folder, folderNames, name, entry, walk);
        if (reached.kind != Reached::Kind::file)
            continue;
        if (opened)
            *opened = std::move(reached.file);
        return name;
    }
    return {};
}

// A module library opened and checked by the walk: its description is its ".gmpxml" section, else
// its factory's. It loads from the very descriptor that was checked.
void scanLibrary(Descriptor file, const std::wstring& libraryPath, const LibraryPlace& place,
                 const std::wstring& relativePrefix, const FolderWalk& walk)
{
    if (!wb::platform::isValidUtf8(place.inFolder))
    {
        reportNotLoaded(libraryPath, "cannot be read: its name is not valid UTF-8");
        return;
    }
    if (const std::string problem = wb::platform::libraryLoadProblem(file.get()); !problem.empty())
    {
        reportNotLoaded(libraryPath, problem);
        return;
    }
    if (!walk.mayLoad)
        return;
    const auto section = wb::platform::readElfSection(file.get(), ".gmpxml");
    if (section.status == wb::platform::ElfSectionStatus::pastBound)
    {
        reportNotLoaded(libraryPath,
                        "its description section: " +
                            wb::platform::pastBoundReason(section.size, wb::platform::moduleDescriptionBound));
        return;
    }
    ModuleLibrary holder(libraryPath);
    holder.setPlace(place);
    if (std::string why; !holder.loadFrom(std::move(file), why))
    {
        reportLoaderRefused(libraryPath, why);
        return;
    }

    switch (section.status)
    {
    case wb::platform::ElfSectionStatus::notElf:
    case wb::platform::ElfSectionStatus::absent:
        if (!walk.shellPass)
            queryModuleFactoryXml(holder, relativePrefix, false);
        break;
    case wb::platform::ElfSectionStatus::unreadable:
    case wb::platform::ElfSectionStatus::pastBound: // refused above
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
        if (shellDescription || walk.shellPass)
        {
            if (shellDescription && walk.shellPass)
                queryModuleFactoryXml(holder, relativePrefix, true);
        }
        else
        {
            registerModuleFileXml(description, libraryPath, {}, relativePrefix, false, place);
        }
        break;
    }
    }
    holder.unload();
}

// A bundle folder X.wbm or X.gmpi, held: its library is Contents/x86_64-linux/X.wbm (X.gmpi), its
// description the first ".xml" file in Contents/Resources.
void scanBundle(const Folder& bundle, const std::string& name, const std::string& inFolder,
                const std::wstring& relativePrefix, const FolderWalk& walk)
{
    const std::string extension = extensionOf(name);
    if (extension != ".wbm" && extension != ".gmpi")
        return;
    const std::wstring bundleFolder = shown(bundle.path());
    const std::wstring bundleName = utf8ToWide(name);
    const std::wstring library = appendPath(appendPath(bundleFolder, bundleLibraryFolder), bundleName);

    Reached macOs = reachNames(bundle, inFolder, {"Contents", "MacOS"}, walk);
    const bool hasMacOs =
        macOs.kind == Reached::Kind::folder &&
        !firstFileWithExtension(macOs.folder, joinNames(inFolder, "Contents/MacOS"), "", walk).empty();
    const std::wstring bundlePath = hasMacOs ? bundleFolder : std::wstring();

    bool shellDescription = false;
    Reached resources = reachNames(bundle, inFolder, {"Contents", "Resources"}, walk);
    Descriptor descriptionFile;
    const std::string descriptionName =
        resources.kind == Reached::Kind::folder
            ? firstFileWithExtension(resources.folder, joinNames(inFolder, "Contents/Resources"), ".xml", walk,
                                     &descriptionFile)
            : std::string();
    if (!descriptionName.empty())
    {
        std::string bytes;
        int error = 0;
        if (!wb::platform::readOpenFile(descriptionFile.get(), resources.folder.pathOf(descriptionName).string(), bytes,
                                        error, wb::platform::moduleDescriptionBound.bytes))
        {
            reportScanError(bundleFolder, errorText(error));
            return;
        }
        tinyxml2::XMLDocument description;
        if (description.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        {
            reportXmlError(bundleFolder, description);
            return;
        }
        shellDescription = hasShellPlugin(description);
        if (!shellDescription && !walk.shellPass)
        {
            LibraryPlace place{
                folderIdentityOf(walk.root), joinNames(inFolder, wideToUtf8(bundleLibraryFolder) + "/" + name), {}};
            Reached file = reachNames(bundle, inFolder, {"Contents", "x86_64-linux", name}, walk);
            if (file.kind == Reached::Kind::file)
                place.file = fileIdentityOf(file.status);
            else
                place = {};
            registerModuleFileXml(description, library, bundlePath, relativePrefix, false, place);
            return;
        }
    }
    if (walk.shellPass != shellDescription || !walk.mayLoad)
        return;
    Reached file = reachNames(bundle, inFolder, {"Contents", "x86_64-linux", name}, walk);
    if (file.kind != Reached::Kind::file || !wb::platform::isValidUtf8(inFolder))
        return;
    ModuleLibrary holder(library);
    holder.setPlace(LibraryPlace{folderIdentityOf(walk.root),
                                 joinNames(inFolder, wideToUtf8(bundleLibraryFolder) + "/" + name),
                                 fileIdentityOf(file.status)});
    if (std::string why; holder.loadFrom(std::move(file.file), why))
        queryModuleFactoryXml(holder, relativePrefix, shellDescription);
    else
        reportLoaderRefused(library, why);
    holder.unload();
}

// Scans the held folder, `depth` folders below the walk's root, reached by the names `inFolder`.
// At most one descriptor per level is open.
void scanFolder(const Folder& folder, const std::string& inFolder, const std::wstring& prefix, int depth,
                FolderWalk& walk)
{
    struct stat status = {};
    if (!folder.status(status) || !walk.visited.insert({status.st_dev, status.st_ino}).second)
        return;
    // In the order the file system lists them: of two libraries with one id, the first listed is kept.
    std::vector<std::string> names;
    int listError = 0;
    const bool listed = folder.list(names, listError, wb::platform::ListOrder::asListed);
    if (!listed && names.empty())
    {
        reportScanError(shown(folder.path()), errorText(listError));
        return;
    }
    for (const std::string& name : names)
    {
        struct stat entry = {};
        if (!folder.entryStatus(name, entry))
            continue; // gone meanwhile
        const std::string extension = extensionOf(name);
        const bool matches = isListedExtension(walk.extensionList, extension);
        const std::wstring wpath = shown(folder.pathOf(name));
        // A link may lead to a folder to enter: only the walk tells.
        if (!S_ISDIR(entry.st_mode) && !S_ISLNK(entry.st_mode) && !matches)
            continue;
        if (!S_ISDIR(entry.st_mode) && !S_ISLNK(entry.st_mode) && isPrefabExtension(extension))
        {
            ModuleRegistry::instance().addPrefab(joinPrefix(prefix, utf8ToWide(name)));
            continue;
        }
        Reached reached = reachEntry(folder, inFolder, name, entry, walk);
        switch (reached.kind)
        {
        case Reached::Kind::gone:
        case Reached::Kind::refused:
            continue;
        case Reached::Kind::failed:
            reportScanError(wpath, errorText(reached.error));
            continue;
        case Reached::Kind::outside:
            // Links are followed only as far as the folder goes: nothing outside it is loaded.
            MessageSink::show(L"Module folder entry leads outside the folder, not read: " + wpath, messagetype::error);
            continue;
        case Reached::Kind::other:
            if (matches && !isPrefabExtension(extension))
                reportNotLoaded(wpath, "not a regular file");
            continue;
        case Reached::Kind::file:
            if (!matches)
                continue;
            if (isPrefabExtension(extension))
                ModuleRegistry::instance().addPrefab(joinPrefix(prefix, utf8ToWide(name)));
            else
                readEntry(wpath,
                          [&]
                          {
                              const LibraryPlace place{folderIdentityOf(walk.root), joinNames(inFolder, name),
                                                       fileIdentityOf(reached.status)};
                              scanLibrary(std::move(reached.file), wpath, place, prefix, walk);
                          });
            continue;
        case Reached::Kind::folder:
            break;
        }
        if (matches)
        {
            readEntry(wpath, [&] { scanBundle(reached.folder, name, joinNames(inFolder, name), prefix, walk); });
            continue;
        }
        if (depth >= deepestModuleFolder)
        {
            MessageSink::show(L"Folder nested too deep in the module folder, not read: " + wpath + L" (more than " +
                                  std::to_wstring(deepestModuleFolder) + L" folders below " + walk.rootShown + L")",
                              messagetype::error);
            continue;
        }
        scanFolder(reached.folder, joinNames(inFolder, name), joinPrefix(prefix, utf8ToWide(name)), depth + 1, walk);
    }
    if (!listed)
        reportScanError(shown(folder.path()), errorText(listError));
}

// A walk over the held folder: its libraries load when it is a scanned module folder.
bool startWalk(const Folder& folder, const std::string& extensionList, bool shellPass, FolderWalk& walk)
{
    walk.extensionList = extensionList;
    walk.shellPass = shellPass;
    walk.folder = &folder;
    if (!folder.status(walk.root))
        return false;
    walk.rootShown = shown(folder.path());
    walk.mayLoad = scannedModuleFolder(folderIdentityOf(walk.root)).valid();
    return true;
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
    // Walked to once (links on the way by the one link rule), then everything from its descriptor.
    wb::platform::PathProblem problem;
    const Folder root = Folder::open(toFileSystemPath(folder), problem);
    if (!root.valid())
    {
        // A link refused on the way has been named already.
        if (problem.error != ENOENT && !problem.refused)
            reportScanError(folder, errorText(problem.error));
        return;
    }
    FolderWalk walk;
    if (startWalk(root, extensionList, shellPass, walk))
        scanFolder(root, {}, relativePrefix, 0, walk);
}

void scanModuleFileIn(const Folder& folder, const std::string& name, bool shellPass)
{
    FolderWalk walk;
    struct stat entry = {};
    if (!startWalk(folder, moduleFileExtensions, shellPass, walk) || !folder.entryStatus(name, entry))
        return;
    const std::wstring path = shown(folder.pathOf(name));
    Reached reached = reachEntry(folder, {}, name, entry, walk);
    if (reached.kind == Reached::Kind::file)
        scanLibrary(std::move(reached.file), path,
                    LibraryPlace{folderIdentityOf(walk.root), name, fileIdentityOf(reached.status)}, {}, walk);
    else if (reached.kind == Reached::Kind::other)
        reportNotLoaded(path, "not a regular file");
}

void queryModuleFactoryXml(ModuleLibrary& library, const std::wstring& relativePrefix, bool shellPass)
{
    const std::wstring libraryPath = library.getPath();
    const LibraryPlace place = library.place();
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
            registerModuleFileXml(description, libraryPath, {}, relativePrefix, shellPass, place);
        }
    }
    catch (...)
    {
        std::cout << "EXCEPTION SCANNING MODULE: " << wideToUtf8(libraryPath) << std::endl;
    }
}

void registerModuleFileXml(const tinyxml2::XMLDocument& description, const std::wstring& libraryPath,
                           const std::wstring& bundlePath, const std::wstring& relativePrefix, bool shellPass,
                           const LibraryPlace& place)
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
            record->setLibraryPlace(place);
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
