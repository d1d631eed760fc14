/*
 * Works out from the program file's path whether it runs as the editor or as an exported plug-in,
 * and where its resources and factory modules lie. The constructor's order matters: the plug-in
 * metadata is read last, because its lookup goes through getResourceFolder, which depends on
 * inBundle. The contents, bundle and resource folders are derived from the stored path on each
 * call, while the plug-ins folder is searched for on disk once and kept. Resource lookups try the
 * compiled-in blobs before any file.
 */
#include "moduledb/BundleInfo.h"

#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "moduledb/EmbeddedResources.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "platform/Folders.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr std::wstring_view contents = L"Contents";

struct Component
{
    std::size_t begin;
    std::size_t end; // one past the last character
};

// Treats the end of the path as a closing separator and drops empty components: "/a//Contents"
// gives {1, 2} and {4, 12}.
std::vector<Component> componentsOf(const std::wstring& path)
{
    std::vector<Component> parts;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || isPathSeparator(path[i]))
        {
            if (i > begin)
                parts.push_back({begin, i});
            begin = i + 1;
        }
    }
    return parts;
}

// The view borrows from path, which must outlive it.
std::wstring_view textOf(const std::wstring& path, const Component& part)
{
    return std::wstring_view(path).substr(part.begin, part.end - part.begin);
}

// The first component that is exactly "Contents" (whole, case-sensitive).
const Component* firstContents(const std::wstring& path, const std::vector<Component>& parts)
{
    // Iterates by reference because the returned pointer leads into the caller's vector, which
    // must stay alive while it is used.
    for (const auto& part : parts)
        if (textOf(path, part) == contents)
            return &part;
    return nullptr;
}

// Gives an empty string both for a bare file name and for a file directly in the root ("/prog").
std::wstring parentFolderOf(const std::wstring& path)
{
    const auto separator = path.find_last_of(L"/\\");
    return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

// A folder the walk reaches (links on the way by the one link rule).
bool folderAt(const std::filesystem::path& path)
{
    wb::platform::PathProblem problem;
    return wb::platform::Folder::open(path, problem).valid();
}

bool computeInBundle(const std::wstring& path)
{
    const auto parts = componentsOf(path);
    // Starts at 1 since a match needs a component before it, and that one must have an extension:
    // ".../Foo.vst3/Contents/..." counts, "/home/Contents/..." does not.
    for (std::size_t i = 1; i < parts.size(); ++i)
        if (textOf(path, parts[i]) == contents && !getFileExtensionLower(textOf(path, parts[i - 1])).empty())
            return true;
    return false;
}
} // namespace

bool isEditorFileName(const std::wstring& name)
{
    const auto has = [&](std::wstring_view text) { return name.find(text) != std::wstring::npos; };
    // The bare name must match whole, so "WirebenchX" is no editor, while "Wirebench.exe" matches
    // through "Wirebench."; the rfind from position 0 tests for a prefix.
    return has(L"Wirebench2.exe") || name == L"Wirebench" || has(L"WirebenchCL") || has(L"Wirebench.") ||
           has(L"_tests") || name.rfind(L"MARL", 0) == 0;
}

BundleInfo& BundleInfo::instance()
{
    static BundleInfo info;
    return info;
}

BundleInfo::BundleInfo() : BundleInfo(getExecutablePath()) {}

BundleInfo::BundleInfo(std::wstring executablePath) : executablePath_(std::move(executablePath))
{
    isEditor = isEditorFileName(fileNameFromPath(executablePath_));
    inBundle = computeInBundle(executablePath_);
    pluginsFolder = initialPluginsFolder();
    // When the resource is missing the text is empty and readMetadata returns at once, leaving
    // defaults such as pluginId -1.
    if (!isEditor)
        readMetadata(getResourceData("factory.wb.xml"));
}

std::wstring BundleInfo::initialPluginsFolder() const
{
    const std::wstring beside = appendPath(appendPath(getContentsFolder(), L"PlugIns"), L"");
    if (folderAt(toFileSystemPath(beside)))
        return beside;
    std::filesystem::path folder = toFileSystemPath(parentFolderOf(executablePath_));
    // Climbs one folder at a time: for "/opt/wb/bin/prog" it tries below "/opt/wb/bin", "/opt/wb"
    // and "/opt". The root is its own parent, which ends the loop untried.
    while (!folder.empty() && folder != folder.parent_path())
    {
        const auto candidate = folder / "Wirebench2" / "PlugIns";
        if (folderAt(candidate))
            return appendPath(fromFileSystemPath(candidate), L"");
        folder = folder.parent_path();
    }
    // Returned although no such folder was found, so callers cannot take its existence for
    // granted.
    return beside;
}

std::wstring BundleInfo::getContentsFolder() const
{
    const auto parts = componentsOf(executablePath_);
    if (const Component* found = firstContents(executablePath_, parts))
        return executablePath_.substr(0, found->end);
    return parentFolderOf(executablePath_);
}

// Without a "Contents" component this is the path of the program file itself, not its folder. A
// path that begins with "Contents" gives an empty string, as begin - 1 would wrap round.
std::wstring BundleInfo::getBundleFolder() const
{
    const auto parts = componentsOf(executablePath_);
    const Component* found = firstContents(executablePath_, parts);
    if (!found)
        return executablePath_;
    // Without the separator in front of "Contents".
    return executablePath_.substr(0, found->begin == 0 ? 0 : found->begin - 1);
}

std::wstring BundleInfo::getResourceFolder() const
{
    if (inBundle)
        return executablePath_.substr(0, executablePath_.find(contents)) + L"Contents/Resources/";
    return getExecutableFolder(executablePath_);
}

std::wstring BundleInfo::getPluginsFolder() const
{
    // Inside a bundle pluginsFolder is not consulted, whether overridden or not.
    if (inBundle)
        return executablePath_.substr(0, executablePath_.rfind(contents)) + L"Contents/Plugins/";
    if (!pluginsFolder.empty())
        return pluginsFolder;
    return getExecutableFolder(executablePath_);
}

std::optional<std::string> BundleInfo::findResourceData(const std::string& name) const
{
    if (const EmbeddedResource* blob = findEmbeddedResource(name))
        return std::string(reinterpret_cast<const char*>(blob->data), blob->size);
    // Checked before joining, because folder and name are simply concatenated and a climbing name
    // would lead out of the folder.
    if (name.empty() || isPathSeparator(static_cast<wchar_t>(name.front())) || climbsOut(name))
        return std::nullopt;
    const auto path = toFileSystemPath(getResourceFolder() + utf8ToWide(name));
    std::string bytes;
    int error = 0;
    if (!wb::platform::readFileBytes(path.string(), bytes, error, wb::platform::resourceBound))
        return std::nullopt;
    return bytes;
}

// A missing resource and an empty one look the same here; findResourceData tells them apart.
std::string BundleInfo::getResourceData(const std::string& name) const
{
    return findResourceData(name).value_or(std::string());
}

std::wstring BundleInfo::getUserDocumentsFolder() const
{
    return appendPath(fromFileSystemPath(wb::platform::documentsFolder()), L"");
}

void BundleInfo::overridePluginsFolder(const std::wstring& folder)
{
    if (folder.empty())
        return;
    pluginsFolder = folder;
    pluginsFolderOverridden = true;
}
