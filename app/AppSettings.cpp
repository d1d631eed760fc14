/*
 * Turns the settings record into attributes of one XML element and back, and keeps that element in
 * a file that several runs share. saveSettingsChanges is the full round: under the lock it loads
 * the file as it is now, lays this run's changes and opened documents over it, drops what XML
 * cannot carry and saves. loadSettingsFile and saveSettingsFile take no lock themselves, so a read
 * followed by a write belongs inside that round. Reading and writing must agree on which value
 * stands for a missing attribute, or a setting changes by being saved and loaded.
 */
#include "app/AppSettings.h"

#include "core/TextEncoding.h"
#include "document/DocumentFileWriter.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FileLock.h"
#include "platform/Folder.h"
#include "platform/ReplacingFile.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// The attribute's text, or none.
const char* text(const tinyxml2::XMLElement& element, const char* name)
{
    return element.Attribute(name);
}

bool readBool(const tinyxml2::XMLElement& element, const char* name)
{
    bool value = false;
    // Text that is no boolean makes the query fail, so it reads as false just like a missing
    // attribute.
    return element.QueryBoolAttribute(name, &value) == tinyxml2::XML_SUCCESS && value;
}

std::string readText(const tinyxml2::XMLElement& element, const char* name)
{
    const char* value = text(element, name);
    // A std::string must not be built from a null pointer, so a missing attribute is sorted out
    // first.
    return value ? std::string(value) : std::string();
}

std::wstring readWString(const tinyxml2::XMLElement& element, const char* name)
{
    const char* value = text(element, name);
    return value ? utf8ToWide(value) : std::wstring();
}

// Decimal as "%d" reads it (blanks, a sign, digits, the rest ignored), but
// saturating: a file's number never overflows.
int readInt(const tinyxml2::XMLElement& element, const char* name, int fallback)
{
    const char* value = text(element, name);
    if (!value)
        return fallback;
    char* end = nullptr;
    // strtoll itself stops at the limits of long long, so even longer numbers reach the checks
    // below with the right sign: "99999999999" comes back as 2147483647.
    const long long parsed = std::strtoll(value, &end, 10);
    // No number was found, so `end` never moved: "" and "abc" give the fallback, while "12px"
    // gives 12.
    if (end == value)
        return fallback;
    if (parsed > INT_MAX)
        return INT_MAX;
    if (parsed < INT_MIN)
        return INT_MIN;
    return static_cast<int>(parsed);
}

float readFloat(const tinyxml2::XMLElement& element, const char* name)
{
    const char* value = text(element, name);
    float parsed = 0.0f;
    // "%f" also accepts "nan" and "inf", so the result need not be a finite number.
    if (!value || std::sscanf(value, "%f", &parsed) != 1)
        return 0.0f;
    return parsed;
}

void writeWString(tinyxml2::XMLElement& element, const char* name, const std::wstring& value)
{
    // An empty value leaves no attribute, and readWString makes an empty string of that again.
    if (!value.empty())
        element.SetAttribute(name, wideToUtf8(value).c_str());
}

void writeText(tinyxml2::XMLElement& element, const char* name, const std::string& value)
{
    if (!value.empty())
        element.SetAttribute(name, value.c_str());
}
} // namespace

fs::path settingsFilePath(const wb::platform::Folder& folder)
{
    return folder.pathOf(settingsFileName);
}

fs::path settingsLockPath(const wb::platform::Folder& folder)
{
    return folder.pathOf(settingsLockName);
}

// Sets every field, so the record's defaults do not survive: without a SampleRate attribute the
// rate becomes 0, not 44100. Only the two browser widths fall back to their default.
void ReadAppSettings(AppSettings& settings, const tinyxml2::XMLElement& element)
{
    settings.snapEnabled = readBool(element, "SnapEnabled");
    settings.undoEnabled = readBool(element, "UndoEnabled");
    settings.loadLastFile = readBool(element, "LoadLastFile");
    settings.gpuDisabled = readBool(element, "GpuDisabled");
    settings.deepColorDisabled = readBool(element, "DeepColorDisabled");
    settings.themePreference = readText(element, "ThemePreference");
    settings.vendor4charCode = readText(element, "Vendor4charCode");

    // Emptied even when the element has no list, so entries from an earlier read never stay
    // behind.
    settings.recentFiles.clear();
    if (const auto* recent = element.FirstChildElement("RecentFiles"))
    {
        // From the first "string" on, every following element counts, whatever its name.
        for (const auto* entry = recent->FirstChildElement("string"); entry; entry = entry->NextSiblingElement())
            settings.recentFiles.push_back(utf8ToWide(entry->GetText()));
    }

    settings.audioPath = readWString(element, "AudioPath");
    settings.midiPath = readWString(element, "MidiPath");
    settings.modulePath = readWString(element, "ModulePath");
    settings.audioOutDevice = readWString(element, "AudioOutDevice");
    settings.sampleRate = readFloat(element, "SampleRate");
    settings.audioDriverBufferSizeMs = readInt(element, "AudioDriverBufferSizeMs", 0);
    settings.latencyCompensation = readInt(element, "LatencyCompensation", 0);
    settings.currentMidiInDevs = readText(element, "CurrentMidiInDevs");
    settings.currentMidiOutDev = readText(element, "CurrentMidiOutDev");
    settings.moduleBrowserWidth = readInt(element, "ModuleBrowserWidth", AppSettings::defaultBrowserWidth);
    settings.propertiesBrowserWidth = readInt(element, "PropertiesBrowserWidth", AppSettings::defaultBrowserWidth);
}

// Only adds to the element and removes nothing. It needs a fresh element: an attribute already
// there would outlive a value that is left out here because it is false, 0 or empty.
void WriteAppSettings(const AppSettings& settings, tinyxml2::XMLElement& element)
{
    const std::pair<const char*, bool> switches[] = {
        {"SnapEnabled", settings.snapEnabled},
        {"UndoEnabled", settings.undoEnabled},
        {"LoadLastFile", settings.loadLastFile},
        {"GpuDisabled", settings.gpuDisabled},
        {"DeepColorDisabled", settings.deepColorDisabled},
    };
    for (const auto& [name, value] : switches)
    {
        // Switched off is written as no attribute, also for switches whose default in the record
        // is on: snapEnabled false leaves no key and reads back as false.
        if (value)
            element.SetAttribute(name, true);
    }
    writeText(element, "ThemePreference", settings.themePreference);
    writeText(element, "Vendor4charCode", settings.vendor4charCode);

    // tinyxml2 links a node only into the document that created it, so the new elements come from
    // the element's own document.
    auto* recent = element.GetDocument()->NewElement("RecentFiles");
    element.InsertEndChild(recent);
    for (const auto& path : settings.recentFiles)
    {
        auto* entry = element.GetDocument()->NewElement("string");
        entry->SetText(wideToUtf8(path).c_str());
        recent->InsertEndChild(entry);
    }

    writeWString(element, "AudioPath", settings.audioPath);
    writeWString(element, "MidiPath", settings.midiPath);
    writeWString(element, "ModulePath", settings.modulePath);
    writeWString(element, "AudioOutDevice", settings.audioOutDevice);
    // NaN differs from 0 and is therefore written.
    if (settings.sampleRate != 0.0f)
        element.SetAttribute("SampleRate", settings.sampleRate);
    if (settings.audioDriverBufferSizeMs != 0)
        element.SetAttribute("AudioDriverBufferSizeMs", settings.audioDriverBufferSizeMs);
    if (settings.latencyCompensation != 0)
        element.SetAttribute("LatencyCompensation", settings.latencyCompensation);
    writeText(element, "CurrentMidiInDevs", settings.currentMidiInDevs);
    writeText(element, "CurrentMidiOutDev", settings.currentMidiOutDev);
    // Widths are left out at 270 instead of 0, matching the fallback readInt gets for them. A
    // width of 0 is written and comes back as 0.
    if (settings.moduleBrowserWidth != AppSettings::defaultBrowserWidth)
        element.SetAttribute("ModuleBrowserWidth", settings.moduleBrowserWidth);
    if (settings.propertiesBrowserWidth != AppSettings::defaultBrowserWidth)
        element.SetAttribute("PropertiesBrowserWidth", settings.propertiesBrowserWidth);
}

bool loadSettingsFile(const wb::platform::Folder& folder, AppSettings& settings, bool* loaded, std::string* problem,
                      bool* groupMayWrite)
{
    if (loaded)
        *loaded = false;
    std::string bytes;
    std::string reason;
    const DataFileRead read = readDataFile(folder, settingsFileName, bytes, reason, UINT64_MAX, groupMayWrite);
    // Only an unreadable file earns a sentence; other outcomes without bytes return false
    // silently. With the reason "Permission denied" the text ends in "cannot be read (Permission
    // denied); it is read as missing."
    if (read == DataFileRead::unreadable && problem)
        *problem = "The settings file " + settingsFilePath(folder).string() +
                   (reason == "not a regular file" ? std::string(" is not a regular file")
                                                   : " cannot be read (" + reason + ")") +
                   "; it is read as missing.";
    if (read != DataFileRead::read)
        return false;
    // Preserved white space keeps blanks at the ends of a recent file's path, which is element
    // text. Saving uses the same mode.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    const bool parsed = document.Parse(bytes.data(), bytes.size()) == tinyxml2::XML_SUCCESS;
    // Set before the element is looked for: well-formed XML without the settings element gives
    // `loaded` true and a false result.
    if (loaded)
        *loaded = parsed;
    if (!parsed)
        return false;
    const auto* element = document.FirstChildElement(settingsElementName);
    if (!element)
        return false;
    ReadAppSettings(settings, *element);
    return true;
}

bool saveSettingsFile(const wb::platform::Folder& folder, const AppSettings& settings, std::string* reason)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    auto* element = document.NewElement(settingsElementName);
    document.InsertEndChild(element);
    WriteAppSettings(settings, *element);
    // Indented; carriage returns in paths as references, which a reader would turn into line breaks.
    const std::string bytes = printDocumentXml(document);
    // Most runs change nothing: they then leave the file, its folder and the disk alone. One an
    // earlier release left for its group to write is written again as the program writes it.
    std::string current;
    std::string unused;
    bool groupMayWrite = false;
    // The comparison is by bytes, so the same settings laid out differently count as a change.
    // When the file cannot be read, the code goes on to the write. This early return leaves
    // `reason` as the caller had it.
    if (readDataFile(folder, settingsFileName, current, unused, UINT64_MAX, &groupMayWrite) == DataFileRead::read &&
        current == bytes && !groupMayWrite)
        return true;
    std::string failure;
    wb::platform::ReplacingFile file;
    // The new bytes are checked before the file is opened, so text that could not be read back
    // never replaces a file that can.
    if (const std::wstring unreadable = unreadableXmlReason(bytes); !unreadable.empty())
        failure = wideToUtf8(unreadable);
    else
        switch (openDataFile(folder, settingsFileName, file, failure))
        {
        // Nothing is written in either case. The result then rests on what openDataFile put into
        // `failure`: any text means failure, none means success.
        case DataFileWrite::switchedOff:
        case DataFileWrite::refused:
            break;
        case DataFileWrite::opened:
            // commit() is reached only once the stream took every byte, so a short write does not
            // replace the old file. EIO stands in when errno holds 0, whose text would not
            // describe an error.
            if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size())
                failure = std::strerror(errno != 0 ? errno : EIO);
            else if (!file.commit())
                failure = file.reason();
            break;
        }
    if (reason)
        *reason = failure;
    return failure.empty();
}

namespace
{
// C0 controls other than blanks, and U+FFFE and U+FFFF, are no characters of XML: a settings
// file holding one would not be written at all.
bool fileCanHold(const std::wstring& text)
{
    return std::none_of(text.begin(), text.end(),
                        [](wchar_t c)
                        { return (c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || c == 0xFFFE || c == 0xFFFF; });
}

bool fileCanHold(const std::string& text)
{
    return fileCanHold(utf8ToWide(text));
}

// A value with a character the file cannot hold (a folder whose name holds a control character)
// is left out, as a missing key: otherwise no settings file would be written again.
void leaveOutWhatTheFileCannotHold(AppSettings& settings)
{
    // Clearing is enough to leave a value out, since empty strings are not written.
    for (std::wstring* text : {&settings.audioOutDevice, &settings.audioPath, &settings.midiPath, &settings.modulePath})
        if (!fileCanHold(*text))
            text->clear();
    for (std::string* text : {&settings.themePreference, &settings.currentMidiOutDev, &settings.currentMidiInDevs,
                              &settings.vendor4charCode})
        if (!fileCanHold(*text))
            text->clear();
    // A document whose name the file cannot hold is not remembered, rather than no setting at all.
    auto& recent = settings.recentFiles;
    // remove_if keeps the remaining entries in their order, so the list stays oldest first.
    recent.erase(std::remove_if(recent.begin(), recent.end(), [](const auto& entry) { return !fileCanHold(entry); }),
                 recent.end());
}

// Serves the fields other than sampleRate: for two floats the plain overload below matches equally
// well and wins over a template.
template <typename T> bool same(const T& a, const T& b)
{
    return a == b;
}
// A NaN read from the file is the same NaN again, not a change.
bool same(float a, float b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}
} // namespace

// Compares field by field through member pointers. A new field of AppSettings needs its own line
// here, or a run that changed only that field would find nothing to save. recentFiles is absent
// because lists are joined, not overwritten.
bool mergeChangedSettings(const AppSettings& base, const AppSettings& mine, AppSettings& target)
{
    bool any = false;
    const auto take = [&](auto member)
    {
        // With latencyCompensation 2 in `base` and 3 in `target`, a `mine` of 5 makes the target
        // 5, but a `mine` of 2 leaves the other run's 3 alone.
        if (same(mine.*member, base.*member))
            return;
        target.*member = mine.*member;
        any = true;
    };
    take(&AppSettings::snapEnabled);
    take(&AppSettings::undoEnabled);
    take(&AppSettings::loadLastFile);
    take(&AppSettings::gpuDisabled);
    take(&AppSettings::deepColorDisabled);
    take(&AppSettings::themePreference);
    take(&AppSettings::currentMidiOutDev);
    take(&AppSettings::currentMidiInDevs);
    take(&AppSettings::audioOutDevice);
    take(&AppSettings::sampleRate);
    take(&AppSettings::audioDriverBufferSizeMs);
    take(&AppSettings::latencyCompensation);
    take(&AppSettings::vendor4charCode);
    take(&AppSettings::audioPath);
    take(&AppSettings::midiPath);
    take(&AppSettings::modulePath);
    take(&AppSettings::moduleBrowserWidth);
    take(&AppSettings::propertiesBrowserWidth);
    return any;
}

void addRecentFiles(std::vector<std::wstring>& recent, const std::vector<std::wstring>& opened)
{
    for (const auto& path : opened)
    {
        // Taking the path out before adding it keeps it single: A, B, C with A opened again
        // becomes B, C, A.
        recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
        recent.push_back(path);
    }
    // The front is the oldest end: of 12 entries the first 2 go and 10 stay. The size check also
    // keeps the subtraction from pointing before the list's start.
    if (recent.size() > AppSettings::maxRecentFiles)
        recent.erase(recent.begin(), recent.end() - static_cast<std::ptrdiff_t>(AppSettings::maxRecentFiles));
}

SettingsWrite saveSettingsChanges(const wb::platform::Folder& folder, const AppSettings& base, const AppSettings& mine,
                                  const std::vector<std::wstring>& opened, std::string& error,
                                  const std::function<void()>& onWait, std::chrono::milliseconds longest,
                                  bool writeAgain)
{
    AppSettings unused;
    // The merge into a throwaway record only answers whether any field differs. With nothing to
    // do, neither the lock nor the file is touched.
    if (opened.empty() && !mergeChangedSettings(base, mine, unused) && !writeAgain)
        return SettingsWrite::done;

    wb::platform::FileLock lock;
    // Taken before the file is read and kept until the function returns. Reading first would let
    // another run write in between, and its changes would be lost.
    if (!lock.lock(folder, settingsLockName, wb::platform::FileLock::Users::thisUserOnly, longest, error, onWait))
        return SettingsWrite::lockNotTaken;
    AppSettings target;
    // With no usable file there are no other run's values to respect, so the whole record goes in,
    // unchanged fields included.
    if (!loadSettingsFile(folder, target))
        target = mine;
    mergeChangedSettings(base, mine, target);
    addRecentFiles(target.recentFiles, opened);
    // Comes after both merges, because an unfit value can arrive from the file, from `mine` or
    // from the opened paths. The list was cut to its limit before this, so it may end up shorter
    // than 10.
    leaveOutWhatTheFileCannotHold(target);
    if (!saveSettingsFile(folder, target, &error))
        return SettingsWrite::failed;
    return SettingsWrite::done;
}
