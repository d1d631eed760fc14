#include "export/ExportSession.h"

#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "export/FileCopy.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FileBytes.h"

#include <algorithm>
#include <cstring>
#include <system_error>

std::wstring displayPath(const std::filesystem::path& path)
{
    return fromFileSystemPath(path);
}

std::filesystem::path pathFromWide(const std::wstring& path)
{
    return toFileSystemPath(path);
}

std::wstring ExportSession::unstaged(std::wstring text) const
{
    for (const auto& [staging, target] : staged)
    {
        const std::wstring from = displayPath(staging);
        const std::wstring to = displayPath(target);
        for (auto at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
    return text;
}

std::wstring ExportSession::shown(const std::filesystem::path& path) const
{
    return unstaged(displayPath(path));
}

void ExportSession::carryFromDocumentFolder(const std::wstring& relativePath, const std::filesystem::path& path)
{
    if (std::find(fromDocumentFolder.begin(), fromDocumentFolder.end(), relativePath) != fromDocumentFolder.end())
        return;
    fromDocumentFolder.push_back(relativePath);
    say(L"From the document's folder: " + displayPath(path));
}

void ExportSession::say(const std::wstring& text) const
{
    application.ShowMessageBox(unstaged(text), L"", msgbox::ok);
}

void ExportSession::error(const std::wstring& text)
{
    failed = true;
    application.ShowMessageBox(unstaged(text), L"", msgbox::iconError);
}

bool ExportSession::throughLink(const std::filesystem::path& path)
{
    namespace fs = std::filesystem;
    for (const fs::path& root : outputRoots)
    {
        if (root.empty())
            continue;
        const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
        if (relative.empty() || *relative.begin() == "..")
            continue;
        fs::path walked = root;
        for (const fs::path& part : relative)
        {
            if (part == ".")
                continue;
            walked /= part;
            std::error_code ec;
            if (fs::is_symlink(fs::symlink_status(walked, ec)))
            {
                error(L"Refusing to write through the link " + shown(walked) +
                      L" in the export's output folders; remove it and export again.");
                return true;
            }
        }
        return false;
    }
    return false;
}

bool ExportSession::writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    if (throughLink(path))
        return false;
    int errorNumber = 0;
    if (wb::platform::writeFileBytes(path.string(), bytes, errorNumber))
        return true;
    error(L"Can't write " + shown(path) + L" : " + utf8ToWide(std::strerror(errorNumber)));
    return false;
}

bool ExportSession::copyFile(const std::filesystem::path& source, const std::filesystem::path& path)
{
    if (throughLink(path))
        return false;
    const std::wstring problem = copyFileInPieces(source, path);
    if (problem.empty())
        return true;
    error(problem);
    return false;
}

bool ExportSession::copyFile(const OpenedFile& opened, const std::filesystem::path& source,
                             const std::filesystem::path& path)
{
    if (throughLink(path))
        return false;
    const CopyResult result = copyOpenedFile(opened, path);
    if (result.ok())
        return true;
    if (result.readError != 0)
        error(L"Can't read " + displayPath(source) + L" : " + utf8ToWide(std::strerror(result.readError)));
    else
        error(L"Can't write " + shown(path) + L" : " + utf8ToWide(std::strerror(result.writeError)));
    return false;
}

bool ExportSession::makeFolder(const std::filesystem::path& path)
{
    if (throughLink(path))
        return false;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!ec && std::filesystem::is_directory(path, ec))
        return true;
    error(L"Can't create the folder " + shown(path) + L" : " +
          utf8ToWide(ec ? ec.message() : std::string("a file of that name is in the way")));
    return false;
}
