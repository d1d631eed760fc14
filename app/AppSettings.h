#pragma once
// The user's settings as the application keeps them between runs: the record in
// memory with its defaults, and the "Wirebench16.settings.xml" file that holds
// it (element "ApplicationSettings"). Reading and writing are lossy in a few
// places on purpose: a key missing from an existing file reads as false, 0 or
// empty, and values equal to those are not written. The file and its lock are
// reached from the program's data folder held open (moduledb/ProgramFolders.h
// programDataFolder), as the private walk reaches them: only the user's own (or
// root's) are read or written. Main thread only.

#include "moduledb/ProgramFolders.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
}

namespace wb::platform
{
class Folder;
}

struct AppSettings
{
    bool snapEnabled = true;
    bool undoEnabled = true;
    bool loadLastFile = true;
    bool gpuDisabled = false;
    bool deepColorDisabled = false;
    std::string themePreference = "SystemDefault";
    std::vector<std::wstring> recentFiles; // oldest first
    std::string currentMidiOutDev;
    std::string currentMidiInDevs;
    std::wstring audioOutDevice;
    float sampleRate = 44100.0f;
    int audioDriverBufferSizeMs = 100;
    int latencyCompensation = 2;
    std::string vendor4charCode;
    std::wstring audioPath;
    std::wstring midiPath;
    std::wstring modulePath;
    int moduleBrowserWidth = defaultBrowserWidth;
    int propertiesBrowserWidth = defaultBrowserWidth;

    bool operator==(const AppSettings&) const = default;

    static constexpr int defaultBrowserWidth = 270;
    // Older lists are cut to the most recent ones when the file is written.
    static constexpr std::size_t maxRecentFiles = 10;
};

inline constexpr const char* settingsElementName = "ApplicationSettings";
// settingsFileName: moduledb/ProgramFolders.h, whose data folder is judged by the files it reads.
// The lock file beside the settings file that runs take turns at. It is the user's own (0600): a
// lock file of another owner is not taken.
inline constexpr const char* settingsLockName = "Wirebench16.settings.xml.lock";

// The settings file and its lock in the data folder held as `folder`, for messages.
std::filesystem::path settingsFilePath(const wb::platform::Folder& folder);
std::filesystem::path settingsLockPath(const wb::platform::Folder& folder);

void ReadAppSettings(AppSettings& settings, const tinyxml2::XMLElement& element);
void WriteAppSettings(const AppSettings& settings, tinyxml2::XMLElement& element);

// The settings file of the data folder held as `folder`: true when it held an
// "ApplicationSettings" element (and so filled the record); false, record unchanged,
// for a missing, unreadable or malformed file. `loaded` tells whether the file
// itself could be read as XML. Only a regular file of the user's own (or root's)
// is read, without blocking on a FIFO: anything else reads as missing, and
// `problem` (when given) gets a sentence that names it; a character device (a link
// to /dev/null switches the settings off) and a missing file give none.
// `groupMayWrite` (when given) tells whether the file read is one the user's
// private group may write, as an earlier release left it: one to write again.
bool loadSettingsFile(const wb::platform::Folder& folder, AppSettings& settings, bool* loaded = nullptr,
                      std::string* problem = nullptr, bool* groupMayWrite = nullptr);
// Writes the whole file through a temporary file that then replaces it, so a
// failed write never leaves half a file; a file that already holds exactly
// these bytes is left untouched (unless its group may write it: it is written
// again 0600), and so is a character device (the settings switched off). A
// FIFO or socket is never written into. False when the file could not be
// written, and `reason` (when given) says why.
bool saveSettingsFile(const wb::platform::Folder& folder, const AppSettings& settings, std::string* reason = nullptr);

// Runs side by side share the file, so a run writes back only what it changed. Every field in
// which `mine` differs from `base` (the record the run read) is copied into `target` (the file as
// it is now); the recent files are merged apart (addRecentFiles). True when any field was copied.
bool mergeChangedSettings(const AppSettings& base, const AppSettings& mine, AppSettings& target);
// Each opened path moves to (or joins) the most recent end of the list, once, in the order given;
// the oldest are dropped past the list's limit.
void addRecentFiles(std::vector<std::wstring>& recent, const std::vector<std::wstring>& opened);
// How long a write-back waits while another run holds the lock: a run stopped (Ctrl-Z) or stuck
// while it holds it does not hold every other run for ever.
inline constexpr std::chrono::seconds settingsLockWait{5};

enum class SettingsWrite
{
    done,         // the file holds the result, or nothing was to be written
    lockNotTaken, // nothing written: the lock was held past the wait, or could not be taken
    failed,       // the file could not be written
};
// When this run changed something (`mine` differs from `base`, or it opened documents), or
// `writeAgain` (the file it read was one its group may write): under the lock, reads the file as
// it is now (this run's whole record when it cannot be read), applies the changes and the opened
// documents, and replaces the file when that changes its bytes or its group may write it. A value
// the file cannot hold (a control character) is left out, rather than the whole file. Waits for
// the lock at most `longest`, calling `onWait` (when given) once before it waits. `error` says
// why it did not write (why the lock was not taken, naming the lock file).
SettingsWrite saveSettingsChanges(const wb::platform::Folder& folder, const AppSettings& base, const AppSettings& mine,
                                  const std::vector<std::wstring>& opened, std::string& error,
                                  const std::function<void()>& onWait = {},
                                  std::chrono::milliseconds longest = settingsLockWait, bool writeAgain = false);
