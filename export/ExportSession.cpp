#include "export/ExportSession.h"

#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FileBytes.h"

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

void ExportSession::say(const std::wstring& text) const
{
    application.ShowMessageBox(text, L"", msgbox::ok);
}

void ExportSession::error(const std::wstring& text)
{
    failed = true;
    application.ShowMessageBox(text, L"", msgbox::iconError);
}

bool ExportSession::writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    int errorNumber = 0;
    if (wb::platform::writeFileBytes(path.string(), bytes, errorNumber))
        return true;
    error(L"Can't write " + displayPath(path) + L" : " + utf8ToWide(std::strerror(errorNumber)));
    return false;
}

bool ExportSession::makeFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (!ec && std::filesystem::is_directory(path, ec))
        return true;
    error(L"Can't create the folder " + displayPath(path) + L" : " +
          utf8ToWide(ec ? ec.message() : std::string("a file of that name is in the way")));
    return false;
}
