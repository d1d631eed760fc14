#pragma once
// The user's settings as the application keeps them between runs: the record in
// memory with its defaults, and the "Wirebench16.settings.xml" file that holds
// it (element "ApplicationSettings"). Reading and writing are lossy in a few
// places on purpose: a key missing from an existing file reads as false, 0 or
// empty, and values equal to those are not written. Main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tinyxml2
{
class XMLElement;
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
inline constexpr const char* settingsFileName = "Wirebench16.settings.xml";

// The settings file in the folder "Wirebench" of the application-data folder,
// which is created when missing; none when it cannot be created.
std::optional<std::filesystem::path> GetSettingsFilePath();

void ReadAppSettings(AppSettings& settings, const tinyxml2::XMLElement& element);
void WriteAppSettings(const AppSettings& settings, tinyxml2::XMLElement& element);

// True when the file held an "ApplicationSettings" element (and so filled the
// record); false, record unchanged, for a missing, unreadable or malformed file.
// `loaded` tells whether the file itself could be read as XML.
bool loadSettingsFile(const std::filesystem::path& path, AppSettings& settings, bool* loaded = nullptr);
// Writes the whole file through a temporary file that then replaces it, so a
// failed write never leaves half a file; a file that already holds exactly
// these bytes is left untouched. False when the file could not be written.
bool saveSettingsFile(const std::filesystem::path& path, const AppSettings& settings);

// Runs side by side share the file, so a run writes back only what it changed. Every field in
// which `mine` differs from `base` (the record the run read) is copied into `target` (the file as
// it is now); the recent files are merged apart (addRecentFiles). True when any field was copied.
bool mergeChangedSettings(const AppSettings& base, const AppSettings& mine, AppSettings& target);
// Each opened path moves to (or joins) the most recent end of the list, once, in the order given;
// the oldest are dropped past the list's limit.
void addRecentFiles(std::vector<std::wstring>& recent, const std::vector<std::wstring>& opened);
// The lock file beside the settings file that runs take turns at.
std::filesystem::path settingsLockPath(const std::filesystem::path& settingsFile);
// When this run changed something (`mine` differs from `base`, or it opened documents): under the
// lock, reads the file as it is now (this run's whole record when it cannot be read), applies the
// changes and the opened documents, and replaces the file when that changes its bytes. True when
// the file holds the result or nothing was to be written; false with the reason otherwise.
bool saveSettingsChanges(const std::filesystem::path& path, const AppSettings& base, const AppSettings& mine,
                         const std::vector<std::wstring>& opened, std::string& error);
