#pragma once
// The program's own file and the system folders it keeps its data in, as wide
// or narrow texts the way the module database and the application use them.
// Computed on every call.

#include <cstdint>
#include <filesystem>
#include <string>

namespace wb::platform
{
class Folder;
class ReplacingFile;
} // namespace wb::platform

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

// The settings file of the data folder (app/AppSettings.h reads and writes it).
inline constexpr const char* settingsFileName = "Wirebench16.settings.xml";

// The folder "Wirebench" in the application-data folder, which holds what the program runs on (the
// settings file, its lock and the module cache), as this run holds it: walked to once and made
// where missing (platform/Folders.h openProgramDataFolder), and used only when no other user may
// write or swap it, a folder on its way, or an entry it reads there: the settings file and this
// run's module cache (platform/WriteAccess.h; the lock is judged as it is taken). Other entries are
// not read, and not judged. A process that runs the program more than once (the tests) walks again
// when the environment names another folder.
struct ProgramDataFolder
{
    const wb::platform::Folder* folder = nullptr; // null when it is not used
    std::filesystem::path path;                   // as named
    // Another user may write or swap `where` (the folder, one on its way, or a file it reads), or
    // `where` has a second name elsewhere: the run uses the defaults, and writes no settings and no
    // module cache.
    bool untrusted = false;
    std::filesystem::path where;
    std::string whyNotUsed; // the words that say so, naming `where`
    std::string problem;    // why it is not used: "<where>: <reason>"
};
// [main thread]
const ProgramDataFolder& programDataFolder();

// How a file of the data folder was read.
enum class DataFileRead
{
    read,
    missing,     // no file there (or a link the walk refused, which it named)
    switchedOff, // a character device (a link to /dev/null switches the file off)
    unreadable,  // anything else: `reason` says why
};
// [main thread] The file `name` of the data folder held as `folder`, read whole (at most `largest`
// bytes) as a regular file reached by the private walk: a FIFO is never waited on, an entry of
// another user (possible in a sticky folder only) is not read. `groupMayWrite` (when given) tells
// whether the file read is one the user's private group may write, as an earlier release left its
// files under umask 002: no file the program writes now (0600), so one to write again.
DataFileRead readDataFile(const wb::platform::Folder& folder, const std::string& name, std::string& bytes,
                          std::string& reason, uint64_t largest = UINT64_MAX, bool* groupMayWrite = nullptr);

// How a file of the data folder was opened to be written.
enum class DataFileWrite
{
    opened,      // `file` is open: commit() puts it in place
    switchedOff, // a character device is there: nothing is written, which needs no word
    refused,     // nothing is written: `reason` says why
};
// [main thread] Opens `file` to replace the file `name` of the data folder held as `folder`: only
// a regular file, or a new one, reached as the private walk reaches it (through a link of the
// user's own that leads to what the walk trusts), put in place as the user's alone (0600, no ACL
// entries). A FIFO, socket or device is never written into, and an entry of another user never
// replaced.
DataFileWrite openDataFile(const wb::platform::Folder& folder, const std::string& name,
                           wb::platform::ReplacingFile& file, std::string& reason);

// The common program-files folder: the program's own folder here, UTF-8.
// [any thread]
std::string getCommonProgramFilesFolder();

// The left part, a "/" unless it is empty or ends in a separator, and the right part.
std::wstring appendPath(const std::wstring& left, const std::wstring& right);

// Wide paths and file-system paths, always through UTF-8 (never the locale's conversion).
std::filesystem::path toFileSystemPath(const std::wstring& path);
std::wstring fromFileSystemPath(const std::filesystem::path& path);
