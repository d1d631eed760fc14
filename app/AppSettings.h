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
