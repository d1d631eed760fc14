#pragma once
// The program's own file and the system folders it keeps its data in, as wide
// or narrow texts the way the module database and the application use them.
// Computed on every call.

#include <filesystem>
#include <string>

// Full path of the running program file.
// [any thread]
std::wstring getExecutablePath();

// The program's path up to and including its last separator; empty when it has none.
// [any thread]
std::wstring getExecutableFolder();
std::wstring getExecutableFolder(const std::wstring& executablePath);

// The all-users application-data folder (per user here, see the platform layer), UTF-8.
// [any thread]
std::string getCommonAppDataFolder();

// The common program-files folder: the program's own folder here, UTF-8.
// [any thread]
std::string getCommonProgramFilesFolder();

// The left part, a "/" unless it is empty or ends in a separator, and the right part.
std::wstring appendPath(const std::wstring& left, const std::wstring& right);

// Wide paths and file-system paths, always through UTF-8 (never the locale's conversion).
std::filesystem::path toFileSystemPath(const std::wstring& path);
std::wstring fromFileSystemPath(const std::filesystem::path& path);
