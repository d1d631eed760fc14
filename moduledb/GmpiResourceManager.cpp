#include "moduledb/GmpiResourceManager.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
#include "interfaces/IString.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ProtectedFile2.h"
#include "moduledb/ProtectedMemFile2.h"

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr std::string_view resourceScheme = "res://";

using wb::platform::ConfinedFile;
using wb::platform::ConfinedProblem;

// The folders one lookup opens its candidates from, each walked to once.
struct HeldFolder
{
    wb::platform::Folder folder;
    wb::platform::PathProblem problem;
};
using HeldFolders = std::map<std::wstring, HeldFolder>;

ConfinedFile openEnclosure(HeldFolders& held, const GmpiResourceManager::Enclosure& enclosure)
{
    if (enclosure.folder.empty())
    {
        // A name taken as given: the regular file at that path, walked once by the link rule.
        wb::platform::PathProblem problem;
        ConfinedFile result;
        result.file = wb::platform::openRegularFile(enclosure.relative, problem);
        return result.file.valid() ? std::move(result) : wb::platform::confinedProblem(problem);
    }
    if (enclosure.held)
        return wb::platform::openConfined(*enclosure.held, enclosure.relative, enclosure.options);
    auto [at, fresh] = held.try_emplace(enclosure.folder);
    if (fresh)
        at->second.folder = wb::platform::Folder::open(toFileSystemPath(enclosure.folder), at->second.problem);
    if (!at->second.folder.valid())
        return wb::platform::confinedProblem(at->second.problem);
    return wb::platform::openConfined(at->second.folder, enclosure.relative, enclosure.options);
}

ConfinedFile openIn(HeldFolders& held, const GmpiResourceManager::Enclosure& enclosure)
{
    ConfinedFile opened = openEnclosure(held, enclosure);
    if (opened.problem == ConfinedProblem::refused && enclosure.refusedLink && enclosure.refusedLink->error == 0)
        *enclosure.refusedLink = opened.refusal;
    if (opened.problem == ConfinedProblem::strangers)
    {
        // Lookups ask for the same file again and again: its line once a run. [main thread]
        static std::set<std::string> told;
        const std::string line = opened.refusal.describe();
        if (told.insert(line).second)
            MessageSink::show(L"Not used: " + utf8ToWide(line), messagetype::warning);
        if (enclosure.strangersFile && enclosure.strangersFile->error == 0)
            *enclosure.strangersFile = opened.refusal;
    }
    return opened;
}

// The file-system "append" rule: a separator unless the left part is empty or ends in one.
std::wstring join(const std::wstring& left, const std::wstring& right)
{
    return fromFileSystemPath(toFileSystemPath(left) / toFileSystemPath(right));
}

std::wstring withoutExtension(const std::wstring& name)
{
    return fromFileSystemPath(toFileSystemPath(name).replace_extension());
}

// A skin name names one folder of the skins folder, never a path.
bool isSafeSkinName(const std::wstring& skin)
{
    for (wchar_t c : skin)
        if (isPathSeparator(c))
            return false;
    return skin != L".." && skin != L".";
}

struct TypeRow
{
    bool replaceList = false;
    std::vector<std::wstring> extensions;
    int32_t folderKind = resourcefolder::skins;
    bool skinResource = false;
};

TypeRow typeRow(const std::string& type)
{
    if (type == "ImageMeta")
        return {false, {L".txt"}, resourcefolder::skins, true};
    if (type == "Image" || type == "png" || type == "svg")
        return {true, {L".png", L".bmp", L".jpg", L".svg"}, resourcefolder::skins, true};
    if (type == "Audio" || type == "wav")
        return {false, {L".wav"}, resourcefolder::audio, false};
    if (type == "Instrument" || type == "sfz" || type == "sf2")
        return {true, {L".sf2", L".sfz"}, resourcefolder::instrument, false};
    if (type == "MIDI" || type == "mid")
        return {false, {L".mid"}, resourcefolder::midi, false};
    return {};
}

std::wstring replaceAll(std::wstring text, std::wstring_view from, std::wstring_view to)
{
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Folder separators of an absolute name become "__", colons "_": the flat names
// the plug-in exporter gives to files it bundles.
std::wstring flatName(const std::wstring& name)
{
    return replaceAll(replaceAll(replaceAll(name, L"/", L"__"), L"\\", L"__"), L":", L"_");
}

// Reports a file-system error as one line; the caller goes on without the file.
void reportFileSystemError(const std::wstring& path, const std::error_code& ec)
{
    MessageSink::show(L"Error: cannot read " + path + L": " + utf8ToWide(ec.message()), messagetype::warning);
}
} // namespace

GmpiResourceManager::LookupPlan GmpiResourceManager::planLookup(const std::string& skinName,
                                                                const std::string& resourceName,
                                                                const std::string& resourceType)
{
    LookupPlan plan;
    const std::wstring name = utf8ToWide(resourceName);
    std::vector<std::wstring> extensions;
    bool skinResource = false;
    std::wstring base = resourceFolder(resourcefolder::skins);

    if (IsEditor())
    {
        if (resourceName == "__fontMetrics" || resourceName == "global")
        {
            extensions = {L".txt"};
            skinResource = true;
        }
    }
    else if (resourceName == "__nativePresetsFolder")
    {
        plan.immediate = BundleInfo::instance().nativePresetsFolder;
        return plan;
    }

    const TypeRow row = typeRow(resourceType);
    // Candidates joined to an unset folder are relative to the working folder.
    const auto folderOf = [](const std::wstring& folder) { return folder.empty() ? std::wstring(L".") : folder; };
    if (row.replaceList)
        extensions = row.extensions;
    else
        extensions.insert(extensions.end(), row.extensions.begin(), row.extensions.end());
    if (row.folderKind != resourcefolder::skins)
        base = resourceFolder(row.folderKind);
    skinResource = skinResource || row.skinResource;

    const auto addWithExtensions = [&](const std::wstring& candidate, const Enclosure& enclosure)
    {
        plan.candidates.push_back(candidate);
        plan.enclosures.push_back(enclosure);
        for (const std::wstring& extension : extensions)
        {
            const std::wstring dotted =
                (!extension.empty() && extension.front() == L'.') ? extension : L"." + extension;
            plan.candidates.push_back(withoutExtension(candidate) + dotted);
            Enclosure withExtension = enclosure;
            withExtension.relative.replace_extension();
            withExtension.relative += toFileSystemPath(dotted);
            plan.enclosures.push_back(std::move(withExtension));
        }
    };
    const auto inFolder = [&](const std::wstring& folder, const std::wstring& inside) {
        return Enclosure{folderOf(folder), toFileSystemPath(inside), {}, {}};
    };

    if (name.empty())
        return plan;
    const bool absolute = toFileSystemPath(name).is_absolute();
    if (!absolute)
    {
        // Relative names stay inside the folders they are joined to.
        if (climbsOut(name))
            return plan;
        const std::wstring stem = withoutExtension(name);
        const std::wstring skin = utf8ToWide(skinName);
        const bool skinUsable = isSafeSkinName(skin) && !climbsOut(skin);
        if (skinResource && IsEditor())
        {
            const std::wstring documentSkin = GetDocumentSkinFolder();
            const fs::path inSkin = toFileSystemPath(stem);
            if (!documentSkin.empty())
                addWithExtensions(join(documentSkin, stem), documentSkinEnclosure(inSkin));
            if (skinUsable)
                addWithExtensions(join(join(base, skin), stem), skinEnclosure(base, toFileSystemPath(skin), inSkin));
            addWithExtensions(join(join(base, L"default"), stem), skinEnclosure(base, "default", inSkin));
            addWithExtensions(join(join(base, L"_fallback"), stem), skinEnclosure(base, "_fallback", inSkin));
        }
        else if (skinResource)
        {
            // The exporter bundles skin files flat, "PSS" standing for the document's own skin folder.
            std::vector<std::wstring> prefixes = {L"PSS"};
            if (skinUsable)
                prefixes.push_back(skin);
            prefixes.push_back(L"default");
            prefixes.push_back(L"_fallback");
            for (const std::wstring& prefix : prefixes)
                addWithExtensions(join(base, prefix + L"__" + stem), inFolder(base, prefix + L"__" + stem));
        }
        else
        {
            addWithExtensions(join(base, stem), inFolder(base, stem));
        }
        return plan;
    }

    if (!IsEditor())
    {
        addWithExtensions(join(base, flatName(name)), inFolder(base, flatName(name)));
        if (skinResource)
        {
            const std::wstring marker = name.find(L"\\skins\\") != std::wstring::npos ? L"\\skins\\" : L"/skins/";
            const std::size_t at = name.find(marker);
            if (at != std::wstring::npos)
            {
                const std::wstring rest = name.substr(at + marker.size());
                const std::wstring flat = replaceAll(replaceAll(rest, L"\\", L"__"), L"/", L"__");
                addWithExtensions(join(base, flat), inFolder(base, flat));
            }
        }
    }
    // An absolute name is taken as given.
    addWithExtensions(name, Enclosure{{}, toFileSystemPath(name), {}, {}});
    return plan;
}

int32_t GmpiResourceManager::ResolveResource(int32_t moduleHandle, const std::string& skinName,
                                             const std::string& resourceName, const std::string& resourceType,
                                             gmpi::IMpUnknown* returnString, bool record)
{
    gmpi::IString* text = nullptr;
    if (!returnString ||
        returnString->queryInterface(gmpi::iid::IString, reinterpret_cast<void**>(&text)) != gmpi::result::ok || !text)
        return gmpi::result::notSupported;

    const LookupPlan plan = planLookup(skinName, resourceName, resourceType);
    std::wstring found = plan.immediate;
    HeldFolders held;
    ConfinedFile opened;
    for (std::size_t i = 0; found.empty() && i < plan.candidates.size(); ++i)
    {
        // The program's own resources are served by OpenUri but never found by
        // a lookup: only files on disk are candidates.
        opened = openIn(held, plan.enclosures[i]);
        if (opened.ok())
            found = plan.candidates[i];
    }

    const std::string uri = wideToUtf8(found);
    if (opened.ok() && opened.file.valid())
        keepFound(uri, std::move(opened.file));
    text->setData(uri.data(), static_cast<int32_t>(uri.size()));
    text->release();
    if (uri.empty())
        return gmpi::result::fail;
    if (record && IsEditor())
        resourceUris.emplace(moduleHandle, uri);
    return gmpi::result::ok;
}

int32_t GmpiResourceManager::FindResourceUri(int32_t moduleHandle, const std::string& skinName,
                                             const std::string& resourceName, const std::string& resourceType,
                                             gmpi::IMpUnknown* returnString)
{
    return ResolveResource(moduleHandle, skinName, resourceName, resourceType, returnString, false);
}

int32_t GmpiResourceManager::RegisterResourceUri(int32_t moduleHandle, const std::string& uri)
{
    if (IsEditor())
        resourceUris.emplace(moduleHandle, uri);
    return gmpi::result::ok;
}

void GmpiResourceManager::ClearResourceUris(int32_t moduleHandle)
{
    resourceUris.erase(moduleHandle);
}

void GmpiResourceManager::ClearAllResourceUris()
{
    resourceUris.clear();
}

void GmpiResourceManager::keepFound(const std::string& uri, wb::platform::Descriptor file)
{
    std::erase_if(found_, [&](const auto& kept) { return kept.first == uri; });
    if (found_.size() >= keptFiles)
        found_.erase(found_.begin());
    found_.emplace_back(uri, std::make_shared<const wb::platform::Descriptor>(std::move(file)));
}

std::shared_ptr<const wb::platform::Descriptor> GmpiResourceManager::foundFile(const std::string& uri) const
{
    for (const auto& [kept, file] : found_)
        if (kept == uri)
            return file;
    return nullptr;
}

namespace
{
GmpiResourceManager* guiResources = nullptr;
} // namespace

void GmpiResourceManager::setGuiResources(GmpiResourceManager* manager)
{
    guiResources = manager;
}

std::shared_ptr<const wb::platform::Descriptor> GmpiResourceManager::keptForGui(const std::string& uri)
{
    return guiResources ? guiResources->foundFile(uri) : nullptr;
}

void GmpiResourceManager::setDocumentFolder(const wb::platform::Folder& folder)
{
    documentFolder_ = folder.valid() ? std::make_shared<const wb::platform::Folder>(folder.duplicate()) : nullptr;
    found_.clear();
    forgetRefusedSkinLink();
}

void GmpiResourceManager::setDocumentBasePath(const std::wstring& path)
{
    documentBasePath = path;
    found_.clear();
}

int32_t GmpiResourceManager::OpenUri(const char* uri, gmpi::IProtectedFile2** returnFile)
{
    if (!returnFile)
        return gmpi::result::fail;
    *returnFile = nullptr;
    const std::string text = uri ? uri : "";
    if (text.compare(0, resourceScheme.size(), resourceScheme) == 0)
    {
        // findResourceData never reads outside the resource folder.
        auto bytes = BundleInfo::instance().findResourceData(text.substr(resourceScheme.size()));
        if (!bytes)
            return gmpi::result::fail;
        *returnFile = new ProtectedMemFile2(std::move(*bytes));
        return gmpi::result::ok;
    }
    if (text.empty())
        return gmpi::result::fail;
    // What the lookup judged is what is read; a URI no lookup answered is judged as one would.
    std::shared_ptr<const wb::platform::Descriptor> kept = foundFile(text);
    if (!kept)
    {
        ConfinedFile opened = openEnclosed(enclosureOf(utf8ToWide(text)));
        if (!opened.ok())
            return gmpi::result::fail;
        kept = std::make_shared<const wb::platform::Descriptor>(std::move(opened.file));
    }
    ProtectedFile2* file = ProtectedFile2::over(std::move(kept), text);
    if (!file)
        return gmpi::result::fail;
    *returnFile = file;
    return gmpi::result::ok;
}

std::wstring GmpiResourceManager::GetDocumentSkinFolder() const
{
    if (documentBasePath.empty())
        return {};
    const fs::path base = toFileSystemPath(documentBasePath);
    fs::path folder = base.parent_path() / base.filename().replace_extension();
    folder += ".skin";
    return fromFileSystemPath(folder);
}

std::wstring GmpiResourceManager::documentFolder() const
{
    if (documentBasePath.empty())
        return {};
    const fs::path folder = toFileSystemPath(documentBasePath).parent_path();
    return folder.empty() ? std::wstring(L".") : fromFileSystemPath(folder);
}

std::wstring GmpiResourceManager::FindSkinFile(const std::wstring& fileName, const std::wstring& skinName)
{
    if (toFileSystemPath(fileName).is_absolute())
        return fileName;
    if (climbsOut(fileName))
        return {};
    const std::wstring skins = resourceFolder(resourcefolder::skins);
    const fs::path name = toFileSystemPath(fileName);
    std::vector<std::pair<std::wstring, Enclosure>> candidates;
    const std::wstring documentSkin = GetDocumentSkinFolder();
    if (!documentSkin.empty())
        candidates.emplace_back(join(documentSkin, fileName), documentSkinEnclosure(name));
    if (isSafeSkinName(skinName))
        candidates.emplace_back(join(join(skins, skinName), fileName),
                                skinEnclosure(skins, toFileSystemPath(skinName), name));
    const std::wstring inDefault = join(join(skins, L"default"), fileName);
    candidates.emplace_back(inDefault, skinEnclosure(skins, "default", name));
    candidates.emplace_back(join(join(skins, L"_fallback"), fileName), skinEnclosure(skins, "_fallback", name));
    HeldFolders held;
    for (const auto& [candidate, enclosure] : candidates)
    {
        ConfinedFile opened = openIn(held, enclosure);
        if (opened.ok())
        {
            keepFound(wideToUtf8(candidate), std::move(opened.file));
            return candidate;
        }
        // A missing file or folder is the ordinary miss, a refused link is named by the walk;
        // what the system refused is reported.
        if (opened.problem == ConfinedProblem::unreadable)
            reportFileSystemError(candidate, std::error_code(opened.error, std::generic_category()));
    }
    return inDefault;
}

ConfinedFile GmpiResourceManager::openEnclosed(const Enclosure& enclosure)
{
    HeldFolders held;
    return openIn(held, enclosure);
}

GmpiResourceManager::Enclosure GmpiResourceManager::enclosureOf(const std::wstring& path)
{
    const fs::path given = toFileSystemPath(path);
    const std::wstring documentSkin = GetDocumentSkinFolder();
    if (!documentSkin.empty())
    {
        const fs::path inSkin = writtenBelow(toFileSystemPath(documentSkin), given);
        if (!inSkin.empty())
            return documentSkinEnclosure(inSkin);
    }
    const std::wstring skins = resourceFolder(resourcefolder::skins);
    const fs::path relative = skins.empty() ? fs::path() : writtenBelow(toFileSystemPath(skins), given);
    if (relative.empty())
        return Enclosure{{}, given, {}, {}};
    // A file directly in the skins folder belongs to no skin.
    if (std::next(relative.begin()) == relative.end())
        return skinEnclosure(skins, {}, relative);
    return skinEnclosure(skins, *relative.begin(), componentsAfter(*relative.begin(), relative));
}

GmpiResourceManager::Enclosure GmpiResourceManager::documentSkinEnclosure(const fs::path& relative) const
{
    // The document's folder may be anything, the home folder too: only the skin folder beside the
    // document is the document's. It is reached as the link rule reaches a folder (the user's own
    // link there may keep the skin elsewhere), and what is taken lies inside where it leads; as
    // with everything an export takes from the document's folder, nothing hidden counts.
    Enclosure enclosure{documentFolder(), toFileSystemPath(GetDocumentSkinFolder()).filename() / relative, {}, {}};
    enclosure.held = documentFolder_;
    enclosure.options.enclosureDepth = 1;
    enclosure.options.enclosureByLinkRule = true;
    enclosure.options.refuseHidden = true;
    enclosure.refusedLink = &refusedSkinLink_;
    return enclosure;
}

GmpiResourceManager::Enclosure GmpiResourceManager::skinEnclosure(const std::wstring& skinsFolder, const fs::path& skin,
                                                                  const fs::path& inSkin) const
{
    // Candidates joined to an unset folder are relative to the working folder. The skin's folder
    // is a link only while it stays inside the skins folder; without a skin, the file is one of
    // the skins folder itself.
    Enclosure enclosure{skinsFolder.empty() ? std::wstring(L".") : skinsFolder, skin / inSkin, {}, {}};
    enclosure.options.enclosureDepth = skin.empty() ? 0 : 1;
    // What start-up installs there is the program's: another user's file at one of its names is
    // never taken for it.
    enclosure.options.refuseStrangers = true;
    enclosure.strangersFile = &strangersSkinFile_;
    return enclosure;
}

std::string GmpiResourceManager::GetRelativeResourcePath(const std::string& path)
{
    if (!IsEditor())
        return path;
    const std::wstring wide = utf8ToWide(path);
    const std::wstring documentSkin = GetDocumentSkinFolder();
    if (!documentSkin.empty() && wide.compare(0, documentSkin.size(), documentSkin) == 0 &&
        wide.size() > documentSkin.size() && isPathSeparator(wide[documentSkin.size()]))
        return wideToUtf8(fileNameFromPath(wide));

    const std::wstring skins = resourceFolder(resourcefolder::skins);
    if (skins.empty())
        return path;
    // A name, not a file opened: compared as written.
    const fs::path relative = writtenBelow(toFileSystemPath(skins), toFileSystemPath(wide));
    if (relative.empty())
        return path;
    // The first component is the skin's own folder; a file directly in the
    // skins folder has nothing after it and keeps its path, and so does one
    // that climbs out of its skin (no lookup would find it by that name).
    fs::path inSkin;
    for (auto it = std::next(relative.begin()); it != relative.end(); ++it)
        inSkin /= *it;
    if (inSkin.empty() || climbsOut(fromFileSystemPath(inSkin)))
        return path;
    return wideToUtf8(fromFileSystemPath(inSkin));
}
