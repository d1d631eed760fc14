// The short file names documents and modules store, made relative for storing.

#include "app/CWirebenchAppBase.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GmpiResourceManager_editor.h"

#include <algorithm>
#include <filesystem>

namespace
{
// `path` relative to `folder` as both are written: "." for the folder itself, empty when it is
// not written inside. A name is made here, nothing is opened, so links are not looked at; nor is
// ".." taken away, so the short name completed again names what the path names.
std::filesystem::path writtenRelative(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    if (folder.empty())
        return {};
    if (absoluteAsWritten(path) == absoluteAsWritten(folder))
        return ".";
    return writtenBelow(folder, path);
}
} // namespace

int CWirebenchAppBase::ResolveFilenameToBuffer(const std::wstring& name, int size, wchar_t* buffer)
{
    const std::wstring path = ResolveFilename(name, L"");
    if (!buffer || size <= 0)
        return -1;
    if (path.size() < static_cast<std::size_t>(size))
    {
        std::copy(path.begin(), path.end(), buffer);
        buffer[path.size()] = L'\0';
        return 0;
    }
    buffer[0] = L'\0';
    return -1;
}

std::string CWirebenchAppBase::ToRelativeFilename(const std::string& path, const std::string& kind)
{
    namespace fs = std::filesystem;
    std::string extension = fs::path(path).extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    const std::string kindExtension = extension.empty() ? kind : extension;
    // Images are stored relative to the skins.
    if (isImageExtension(utf8ToWide(kindExtension)))
        return GmpiResourceManager_editor::Instance().GetRelativeResourcePath(path);
    const FileKind* fileKind = GetFileKind(utf8ToWide(kindExtension));
    if (!fileKind || fileKind->lastFolder.empty())
        return path;
    const fs::path relative = writtenRelative(toFileSystemPath(fileKind->lastFolder), fs::path(path));
    return relative.empty() ? path : relative.string();
}

std::string CWirebenchAppBase::ResolveFilenameUtf8(const std::string& path, const std::string& extension)
{
    namespace fs = std::filesystem;
    const std::wstring wide = utf8ToWide(path);
    if (path.empty() || isUri(wide))
        return path;
    std::wstring own = fromFileSystemPath(toFileSystemPath(wide).extension());
    if (!own.empty())
        own.erase(0, 1);
    const std::wstring kind = extension.empty() ? own : utf8ToWide(extension);
    if (isImageExtension(kind))
        return GmpiResourceManager_editor::Instance().GetRelativeResourcePath(path);

    const std::wstring folderName = GetFolderForExtension(kind);
    if (folderName.empty())
        return path;
    const fs::path relative = writtenRelative(toFileSystemPath(folderName), toFileSystemPath(wide));
    if (relative.empty() || relative == ".")
        return path;
    // Only a name that completes to the same name again is worth storing.
    const std::wstring shortName = fromFileSystemPath(relative);
    const fs::path back = toFileSystemPath(ResolveFilename(shortName, utf8ToWide(extension)));
    if (absoluteAsWritten(back) != absoluteAsWritten(toFileSystemPath(wide)))
        return path;
    return wideToUtf8(shortName);
}
