#include "moduledb/GmpiResourceManager.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "interfaces/IString.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/ProtectedFile2.h"
#include "moduledb/ProtectedMemFile2.h"
#include "platform/PathInside.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr std::string_view resourceScheme = "res://";

// A regular file inside its enclosure that opens for reading. Folders never match: fopen opens
// them on Linux.
bool isReadableFile(const std::wstring& candidate, const GmpiResourceManager::Enclosure& enclosure)
{
    std::error_code ec;
    if (!fs::is_regular_file(toFileSystemPath(candidate), ec))
        return false;
    if (!GmpiResourceManager::encloses(enclosure, candidate))
        return false;
    std::FILE* file = std::fopen(wideToUtf8(candidate).c_str(), "rb");
    if (!file)
        return false;
    std::fclose(file);
    return true;
}

// True when the path, compared component by component, is written inside the folder.
bool writtenInside(const fs::path& folder, const fs::path& path)
{
    const fs::path relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The path made absolute against the working folder: a document loaded by a relative path has a
// relative skin folder, while a module may name a file in it by its absolute path.
fs::path absoluteForm(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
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
            plan.enclosures.push_back(enclosure);
        }
    };
    const auto inFolder = [&](const std::wstring& folder) { return Enclosure{folderOf(folder), {}, false}; };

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
            if (!documentSkin.empty())
                addWithExtensions(join(documentSkin, stem), documentSkinEnclosure());
            if (skinUsable)
                addWithExtensions(join(join(base, skin), stem), skinEnclosure(base, skin));
            addWithExtensions(join(join(base, L"default"), stem), skinEnclosure(base, L"default"));
            addWithExtensions(join(join(base, L"_fallback"), stem), skinEnclosure(base, L"_fallback"));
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
                addWithExtensions(join(base, prefix + L"__" + stem), inFolder(base));
        }
        else
        {
            addWithExtensions(join(base, stem), inFolder(base));
        }
        return plan;
    }

    if (!IsEditor())
    {
        addWithExtensions(join(base, flatName(name)), inFolder(base));
        if (skinResource)
        {
            const std::wstring marker = name.find(L"\\skins\\") != std::wstring::npos ? L"\\skins\\" : L"/skins/";
            const std::size_t at = name.find(marker);
            if (at != std::wstring::npos)
            {
                const std::wstring rest = name.substr(at + marker.size());
                addWithExtensions(join(base, replaceAll(replaceAll(rest, L"\\", L"__"), L"/", L"__")), inFolder(base));
            }
        }
    }
    // An absolute name is taken as given.
    addWithExtensions(name, Enclosure{});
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
    for (std::size_t i = 0; found.empty() && i < plan.candidates.size(); ++i)
    {
        // The program's own resources are served by OpenUri but never found by
        // a lookup: only files on disk are candidates.
        if (isReadableFile(plan.candidates[i], plan.enclosures[i]))
            found = plan.candidates[i];
    }

    const std::string uri = wideToUtf8(found);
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
    ProtectedFile2* file = ProtectedFile2::open(text);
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
    std::vector<std::pair<std::wstring, Enclosure>> candidates;
    const std::wstring documentSkin = GetDocumentSkinFolder();
    if (!documentSkin.empty())
        candidates.emplace_back(join(documentSkin, fileName), documentSkinEnclosure());
    if (isSafeSkinName(skinName))
        candidates.emplace_back(join(join(skins, skinName), fileName), skinEnclosure(skins, skinName));
    const std::wstring inDefault = join(join(skins, L"default"), fileName);
    candidates.emplace_back(inDefault, skinEnclosure(skins, L"default"));
    candidates.emplace_back(join(join(skins, L"_fallback"), fileName), skinEnclosure(skins, L"_fallback"));
    for (const auto& [candidate, enclosure] : candidates)
    {
        std::error_code ec;
        const fs::file_status status = fs::status(toFileSystemPath(candidate), ec);
        // A missing file or folder is the ordinary miss; anything else is reported.
        if (status.type() == fs::file_type::none)
            reportFileSystemError(candidate, ec);
        if (fs::is_regular_file(status) && encloses(enclosure, candidate))
            return candidate;
    }
    return inDefault;
}

bool GmpiResourceManager::encloses(const Enclosure& enclosure, const std::wstring& path)
{
    if (enclosure.folder.empty())
        return true;
    const fs::path folder = toFileSystemPath(enclosure.folder);
    const fs::path file = toFileSystemPath(path);
    if (enclosure.folderAsWritten)
    {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(folder, ec)))
            return false;
    }
    if (!wb::platform::liesInside(folder, file))
        return false;
    return enclosure.outer.empty() || wb::platform::liesInside(toFileSystemPath(enclosure.outer), file);
}

GmpiResourceManager::Enclosure GmpiResourceManager::enclosureOf(const std::wstring& path)
{
    const fs::path file = absoluteForm(toFileSystemPath(path));
    const std::wstring documentSkin = GetDocumentSkinFolder();
    if (!documentSkin.empty() && writtenInside(absoluteForm(toFileSystemPath(documentSkin)), file))
        return documentSkinEnclosure();
    const std::wstring skins = resourceFolder(resourcefolder::skins);
    if (skins.empty())
        return {};
    const fs::path skinsFolder = absoluteForm(toFileSystemPath(skins));
    if (!writtenInside(skinsFolder, file))
        return {};
    const fs::path relative = file.lexically_relative(skinsFolder);
    // A file directly in the skins folder belongs to no skin.
    if (std::next(relative.begin()) == relative.end())
        return Enclosure{skins, {}, false};
    return skinEnclosure(skins, fromFileSystemPath(*relative.begin()));
}

GmpiResourceManager::Enclosure GmpiResourceManager::documentSkinEnclosure() const
{
    // The document's folder may be anything, the home folder too: only the skin folder beside
    // the document itself is the document's.
    return Enclosure{GetDocumentSkinFolder(), {}, true};
}

GmpiResourceManager::Enclosure GmpiResourceManager::skinEnclosure(const std::wstring& skinsFolder,
                                                                  const std::wstring& skin)
{
    // Candidates joined to an unset folder are relative to the working folder.
    return Enclosure{join(skinsFolder, skin), skinsFolder.empty() ? std::wstring(L".") : skinsFolder, false};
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
    const fs::path relative = wb::platform::canonicalRelative(toFileSystemPath(skins), toFileSystemPath(wide));
    if (relative.empty())
        return path;
    // The first component is the skin's own folder; a file directly in the
    // skins folder has nothing after it and keeps its path.
    fs::path inSkin;
    for (auto it = std::next(relative.begin()); it != relative.end(); ++it)
        inSkin /= *it;
    if (inSkin.empty())
        return path;
    return wideToUtf8(fromFileSystemPath(inSkin));
}
