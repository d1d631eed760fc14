#include "moduledb/ProgramFolders.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "platform/Folders.h"

std::wstring getExecutablePath()
{
    return fromFileSystemPath(wb::platform::executablePath());
}

std::wstring getExecutableFolder(const std::wstring& executablePath)
{
    const auto separator = executablePath.find_last_of(L"/\\");
    return separator == std::wstring::npos ? std::wstring() : executablePath.substr(0, separator + 1);
}

std::wstring getExecutableFolder()
{
    return getExecutableFolder(getExecutablePath());
}

std::string getCommonAppDataFolder()
{
    return wb::platform::applicationDataFolder().string();
}

std::string getCommonProgramFilesFolder()
{
    return wb::platform::programFolder().string();
}

std::wstring appendPath(const std::wstring& left, const std::wstring& right)
{
    if (left.empty() || isPathSeparator(left.back()))
        return left + right;
    return left + L"/" + right;
}

std::filesystem::path toFileSystemPath(const std::wstring& path)
{
    return std::filesystem::path(wideToUtf8(path));
}

std::wstring fromFileSystemPath(const std::filesystem::path& path)
{
    return utf8ToWide(path.string());
}
