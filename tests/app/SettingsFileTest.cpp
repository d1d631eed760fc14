// The settings file: defaults, the lossy reading and writing rules, its lock, what start-up
// reads, and a whole round trip through the application's start-up and shut-down.

#include "AppTestSupport.h"

#include "app/AppSettings.h"
#include "app/WirebenchApp.h"

#include "platform/FileLock.h"
#include "platform/Folder.h"
#include "support/BoundedCall.h"
#include "support/OtherProcess.h"
#include "support/ScopedUmask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <tinyxml2.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Reads the root element of the text over `start` and returns the result. The text must hold an
// element named settingsElementName at its top, because the pointer to it is dereferenced at once.
AppSettings readElement(const std::string& xml, AppSettings start = {})
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    ReadAppSettings(start, *document.FirstChildElement(settingsElementName));
    return start;
}

// The folder held open, as the program holds its data folder.
wb::platform::Folder held(const fs::path& folder)
{
    wb::platform::PathProblem problem;
    wb::platform::Folder opened = wb::platform::Folder::open(folder, problem);
    // An EXPECT, not an ASSERT: a fatal assertion returns without a value, which a function
    // returning a Folder cannot do. The caller goes on with whatever was opened.
    EXPECT_TRUE(opened.valid()) << problem.describe();
    return opened;
}

// A folder held open and then removed: nothing can be made in it.
wb::platform::Folder heldButRemoved(const wbtest::TempFolder& temp)
{
    fs::create_directories(temp / "removed");
    wb::platform::Folder folder = held(temp / "removed");
    // The open handle outlives the name. Making a file through it then fails with "No such file or
    // directory", even for root, so no permission bits are needed to provoke a failing write.
    fs::remove(temp / "removed");
    return folder;
}

// The attributes of a written element, in order, as "name=value".
std::vector<std::string> written(const AppSettings& settings, std::string* recentXml = nullptr)
{
    // The element is built in memory and never reaches a file, so the result shows what
    // WriteAppSettings does on its own, including the order in which it adds attributes.
    tinyxml2::XMLDocument document;
    auto* element = document.NewElement(settingsElementName);
    document.InsertEndChild(element);
    WriteAppSettings(settings, *element);
    std::vector<std::string> attributes;
    for (const auto* a = element->FirstAttribute(); a; a = a->Next())
        attributes.push_back(std::string(a->Name()) + "=" + a->Value());
    if (recentXml)
    {
        // No file and compact output: the printer collects the text in memory without line breaks
        // or indentation, so tests can compare it as one plain string.
        tinyxml2::XMLPrinter printer(nullptr, true);
        // The writer must have added a RecentFiles element even for an empty list, since the
        // pointer is used unchecked; the default record gives `<RecentFiles/>`.
        element->FirstChildElement("RecentFiles")->Accept(&printer);
        *recentXml = printer.CStr();
    }
    return attributes;
}
} // namespace

TEST(SettingsFile, DefaultsAreWrittenAsTheFormatSays)
{
    std::string recent;
    // The comparison is of the whole list in order, so an extra attribute fails as surely as a
    // missing one. The widths are among the values that a default record leaves out.
    EXPECT_EQ(written(AppSettings{}, &recent),
              (std::vector<std::string>{"SnapEnabled=true", "UndoEnabled=true", "LoadLastFile=true",
                                        "ThemePreference=SystemDefault", "SampleRate=44100",
                                        "AudioDriverBufferSizeMs=100", "LatencyCompensation=2"}));
    EXPECT_EQ(recent, "<RecentFiles/>");
}

TEST(SettingsFile, AnElementWithoutAttributesReadsAsFalseZeroAndEmpty)
{
    // The record passed in starts with its defaults, such as snapping on and a rate of 44100. A
    // missing attribute therefore overwrites the default with false, zero or empty text; it does
    // not leave the field alone.
    const AppSettings s = readElement("<ApplicationSettings/>");
    EXPECT_FALSE(s.snapEnabled);
    EXPECT_FALSE(s.undoEnabled);
    EXPECT_FALSE(s.loadLastFile);
    EXPECT_FALSE(s.gpuDisabled);
    EXPECT_FALSE(s.deepColorDisabled);
    EXPECT_EQ(s.themePreference, "");
    EXPECT_EQ(s.sampleRate, 0.0f);
    EXPECT_EQ(s.audioDriverBufferSizeMs, 0);
    EXPECT_EQ(s.latencyCompensation, 0);
    // The widths are the exception: a missing one reads as 270, not as zero.
    EXPECT_EQ(s.moduleBrowserWidth, 270);
    EXPECT_EQ(s.propertiesBrowserWidth, 270);
    EXPECT_TRUE(s.recentFiles.empty());
    EXPECT_TRUE(s.modulePath.empty());
}

TEST(SettingsFile, ValuesAreReadLeniently)
{
    // One element and what four of its fields must read as. An attribute left out of the text is
    // expected at its missing value, for example a width of 270.
    struct Case
    {
        const char* xml;
        float sampleRate;
        int bufferMs;
        int width;
        bool snap;
    };
    // A number is taken from the front of the text: " 7ms" gives 7 and "96000.5Hz" gives 96000.5.
    // Text with no number gives 0, but 270 for a width. Integers out of range stop at the ends of
    // int, so 99999999999999 becomes 2147483647. Both "true" and "1" switch a flag on, while "yes"
    // does not.
    const Case cases[] = {
        {R"(<ApplicationSettings SampleRate="48000" AudioDriverBufferSizeMs="12" ModuleBrowserWidth="300" SnapEnabled="true"/>)",
         48000.0f, 12, 300, true},
        {R"(<ApplicationSettings SampleRate="96000.5Hz" AudioDriverBufferSizeMs=" 7ms" SnapEnabled="1"/>)", 96000.5f, 7,
         270, true},
        {R"(<ApplicationSettings SampleRate="fast" AudioDriverBufferSizeMs="x" ModuleBrowserWidth="wide" SnapEnabled="yes"/>)",
         0.0f, 0, 270, false},
        {R"(<ApplicationSettings AudioDriverBufferSizeMs="99999999999999" ModuleBrowserWidth="-99999999999999"/>)",
         0.0f, 2147483647, -2147483647 - 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        const AppSettings s = readElement(c.xml);
        // Exact comparison of floats is fine here: 48000, 96000.5 and 0 are all represented
        // exactly.
        EXPECT_EQ(s.sampleRate, c.sampleRate);
        EXPECT_EQ(s.audioDriverBufferSizeMs, c.bufferMs);
        EXPECT_EQ(s.moduleBrowserWidth, c.width);
        EXPECT_EQ(s.snapEnabled, c.snap);
    }
}

TEST(SettingsFile, RecentFilesTakeEveryElementFromTheFirstString)
{
    // Elements before the first `string` are skipped; from there on each sibling counts whatever
    // its name, so `<x>/b/two</x>` is an entry. An empty element stays as an empty entry, and a
    // second RecentFiles element is not read.
    const AppSettings s =
        readElement("<ApplicationSettings><RecentFiles><x>skipped</x><string>/a/one.wirebench</string><x>/b/two</x>"
                    "<string/><string>/c/thr\xC3\xA9\xF0\x9F\x8E\xB5.wirebench</string></RecentFiles>"
                    "<RecentFiles><string>ignored</string></RecentFiles></ApplicationSettings>");
    EXPECT_EQ(s.recentFiles,
              (std::vector<std::wstring>{L"/a/one.wirebench", L"/b/two", L"", L"/c/thr\u00E9\U0001F3B5.wirebench"}));
}

TEST(SettingsFile, WidthsAndZeroValuesFollowTheirConditions)
{
    // The writer leaves out what a missing attribute reads back as: false, 0, empty text and a
    // width of 270. A width of 271 is written, one of 270 is not, so leaving values out loses
    // nothing on the next read.
    AppSettings s;
    s.moduleBrowserWidth = 271;
    s.propertiesBrowserWidth = 270;
    s.snapEnabled = false;
    s.sampleRate = 0.0f;
    s.latencyCompensation = 0;
    s.themePreference.clear();
    s.modulePath = L"/mods/\u00FC";
    s.recentFiles = {L"/p/1.wirebench"};
    std::string recent;
    const auto attributes = written(s, &recent);
    EXPECT_EQ(attributes,
              (std::vector<std::string>{"UndoEnabled=true", "LoadLastFile=true", "ModulePath=/mods/\xC3\xBC",
                                        "AudioDriverBufferSizeMs=100", "ModuleBrowserWidth=271"}));
    EXPECT_EQ(recent, "<RecentFiles><string>/p/1.wirebench</string></RecentFiles>");
}

TEST(SettingsFile, SavingReplacesTheFileWholeAndLeavesNothingBeside)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    // What is there before need not be readable: saving puts the new record in place of it without
    // merging.
    temp.write(settingsFileName, "old contents that are not XML");
    AppSettings s;
    s.themePreference = "Dark";
    ASSERT_TRUE(saveSettingsFile(data, s));

    // Listing the folder catches a helper file left behind as well as a wrong name. Saving by this
    // call alone leaves no lock file either.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{settingsFileName}));

    AppSettings back;
    // Cleared first, so that "Dark" can only have come from the file.
    back.themePreference.clear();
    ASSERT_TRUE(loadSettingsFile(data, back));
    EXPECT_EQ(back.themePreference, "Dark");
    EXPECT_FALSE(saveSettingsFile(heldButRemoved(temp), s));
}

TEST(SettingsFile, AnUnchangedRecordLeavesTheFileAlone)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    AppSettings s;
    ASSERT_TRUE(saveSettingsFile(data, s));
    // Identifies the file now at the path by its inode number, which tells a replaced file from an
    // untouched one even when their contents are equal.
    const auto inodeOf = [&path]
    {
        struct stat status = {};
        EXPECT_EQ(stat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    // A replacement is a new file: the same inode means it was not written again.
    const auto first = inodeOf();
    ASSERT_TRUE(saveSettingsFile(data, s));
    EXPECT_EQ(inodeOf(), first);

    // The counterpart: a changed record must reach the disk, so skipping the write depends on the
    // contents and not merely on a file being there.
    s.themePreference = "Dark";
    ASSERT_TRUE(saveSettingsFile(data, s));
    EXPECT_NE(inodeOf(), first);
    AppSettings back;
    ASSERT_TRUE(loadSettingsFile(data, back));
    EXPECT_EQ(back.themePreference, "Dark");
}

TEST(SettingsFile, MissingOrForeignFilesLeaveTheRecordAlone)
{
    wbtest::TempFolder temp;
    // Three ways to have no settings: no file, a file that does not parse, and a well-formed file
    // whose root is another element. The first two could not be loaded; the third could, but holds
    // nothing to read.
    temp.write("bad/" + std::string(settingsFileName), "<ApplicationSettings SnapEnabled=");
    temp.write("other/" + std::string(settingsFileName), "<Other SnapEnabled=\"false\"/>");
    fs::create_directories(temp / "missing");
    for (const char* name : {"missing", "bad", "other"})
    {
        SCOPED_TRACE(name);
        AppSettings s;
        // Starts as true, so the false expected for "missing" and "bad" has to be set by the call.
        // For "other" the function returns false and yet leaves this true: the document loaded,
        // only the element was not there.
        bool loaded = true;
        EXPECT_FALSE(loadSettingsFile(held(temp / name), s, &loaded));
        EXPECT_EQ(loaded, std::string(name) == "other");
        // The default values survive. Had the reader run on an empty element, these would be false
        // and 0.
        EXPECT_TRUE(s.snapEnabled);
        EXPECT_EQ(s.sampleRate, 44100.0f);
    }
}

TEST(SettingsFile, AnEditedFileRoundTripsThroughStartUpAndShutDown)
{
    // Made before the application, because the settings file has to be in place when Initialise
    // reads it.
    apptest::AppFolders folders;
    // Twelve entries, two more than the list keeps, so that the trimming shows in the file written
    // at the end.
    std::string recent;
    for (int i = 1; i <= 12; ++i)
        recent += "<string>/docs/song" + std::to_string(i) + ".wirebench</string>";
    folders.writeSettings(R"(<?xml version="1.0"?>
<ApplicationSettings SnapEnabled="true" LoadLastFile="true" ThemePreference="Dark" SampleRate="48000"
    AudioDriverBufferSizeMs="100" LatencyCompensation="2" ModuleBrowserWidth="271"
    AudioPath="/audio/" MidiPath="/midi/" ModulePath="/modules/"><RecentFiles>)" +
                          recent + "</RecentFiles></ApplicationSettings>");
    {
        // The inner scope ends the application before the file is examined below.
        WirebenchApp application;
        application.dialogsToConsole = true;
        testing::internal::CaptureStdout();
        application.Initialise();
        // The edited text has no UndoEnabled attribute, which reads as false although a default
        // record has undo on.
        EXPECT_FALSE(application.IsUndoEnabled());
        // Start-up does not keep the 48000 from the file; the rate in force is 44100, and that is
        // what shut-down writes.
        EXPECT_EQ(application.settings.sampleRate, 44100.0f);
        EXPECT_EQ(application.GetThemePreference(), 2);
        application.Shutdown();
        // Ends the capture begun above and drops the text; what is printed does not matter to this
        // test.
        testing::internal::GetCapturedStdout();
    }

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(folders.settingsFile().c_str()), tinyxml2::XML_SUCCESS);
    const auto* element = document.FirstChildElement(settingsElementName);
    ASSERT_NE(element, nullptr);
    // False is written by leaving the attribute out, so the switched-off undo is still off on the
    // next read.
    EXPECT_EQ(element->Attribute("UndoEnabled"), nullptr);
    EXPECT_STREQ(element->Attribute("SnapEnabled"), "true");
    EXPECT_STREQ(element->Attribute("SampleRate"), "44100");
    // One above 270, so it is written back, whereas the width that was never in the file stays
    // absent.
    EXPECT_STREQ(element->Attribute("ModuleBrowserWidth"), "271");
    EXPECT_EQ(element->Attribute("PropertiesBrowserWidth"), nullptr);
    EXPECT_STREQ(element->Attribute("ThemePreference"), "Dark");
    EXPECT_STREQ(element->Attribute("AudioPath"), "/audio/");
    EXPECT_STREQ(element->Attribute("MidiPath"), "/midi/");
    EXPECT_STREQ(element->Attribute("ModulePath"), "/modules/");
    std::vector<std::string> paths;
    // Safe to turn each text into a string only because no entry is empty here: GetText returns
    // null for an element without text.
    for (const auto* s = element->FirstChildElement("RecentFiles")->FirstChildElement(); s; s = s->NextSiblingElement())
        paths.push_back(s->GetText());
    // Of twelve entries the last ten stay. The oldest are at the front, so song1 and song2 go and
    // song3 becomes the first.
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths.front(), "/docs/song3.wirebench");
    EXPECT_EQ(paths.back(), "/docs/song12.wirebench");
}

TEST(SettingsFile, OnlyTheFieldsARunChangedAreMergedIntoTheFile)
{
    // The merge compares three records: `base` is what the run started from, `mine` what it has
    // now, and `disk` what the file holds. A field is copied into `disk` only where `mine` differs
    // from `base`.
    const AppSettings base;
    // Changes are spread over the fields on purpose: one that the merge overlooked would keep its
    // value from `disk` and fail the comparison with `expected`.
    AppSettings mine;
    mine.snapEnabled = false;
    mine.undoEnabled = false;
    mine.loadLastFile = false;
    mine.gpuDisabled = true;
    mine.deepColorDisabled = true;
    mine.themePreference = "Dark";
    mine.recentFiles = {L"/mine.wirebench"};
    mine.currentMidiOutDev = "out";
    mine.currentMidiInDevs = "in";
    mine.audioOutDevice = L"device";
    mine.sampleRate = 48000.0f;
    mine.audioDriverBufferSizeMs = 5;
    mine.latencyCompensation = 1;
    mine.vendor4charCode = "ABCD";
    mine.audioPath = L"/audio/";
    mine.midiPath = L"/midi/";
    mine.modulePath = L"/modules/";
    mine.moduleBrowserWidth = 300;
    mine.propertiesBrowserWidth = 301;

    // Both sides changed the theme and the rate. The run's own change wins: "Dark" replaces
    // "Light" and 48000 replaces 96000.
    AppSettings disk;
    disk.themePreference = "Light";
    disk.sampleRate = 96000.0f;
    disk.recentFiles = {L"/disk.wirebench"};
    EXPECT_TRUE(mergeChangedSettings(base, mine, disk));
    AppSettings expected = mine;
    expected.recentFiles = {L"/disk.wirebench"}; // merged apart
    EXPECT_TRUE(disk == expected);

    // One change: everything else stays as the file has it.
    AppSettings oneChange = base;
    oneChange.modulePath = L"/mine/";
    AppSettings other;
    other.themePreference = "Light";
    other.sampleRate = 96000.0f;
    EXPECT_TRUE(mergeChangedSettings(base, oneChange, other));
    EXPECT_EQ(other.modulePath, L"/mine/");
    EXPECT_EQ(other.themePreference, "Light");
    EXPECT_EQ(other.sampleRate, 96000.0f);

    // With base equal to mine there is nothing to merge, and the result is false. `other` still
    // differs from both in its theme and rate, which shows that a difference from the file alone
    // is no reason to copy.
    const AppSettings before = other;
    EXPECT_FALSE(mergeChangedSettings(oneChange, oneChange, other));
    EXPECT_TRUE(other == before);
}

TEST(SettingsFile, OpenedDocumentsGoToTheRecentEndOnceWithinTheLimit)
{
    // The paths /1 to /12, oldest first; the limit is ten.
    std::vector<std::wstring> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back(L"/" + std::to_wstring(i));
    // A new path past the limit: the oldest goes.
    std::vector<std::wstring> withNew(twelve.begin() + 3, twelve.end());
    // Entries 4 to 12 are nine, and the new one makes ten. The list it is compared with starts as
    // 3 to 12, so exactly one path, /3, drops out.
    withNew.push_back(L"/new");
    struct Case
    {
        std::vector<std::wstring> recent;
        std::vector<std::wstring> opened;
        std::vector<std::wstring> expected;
    };
    // An opened path already in the list moves to the end and is not doubled. When one path is
    // opened twice, its last opening decides the place: x, y, x ends as y, x. With nothing opened,
    // a list of twelve is still cut to its last ten.
    const Case cases[] = {
        {{L"/a", L"/b", L"/c"}, {L"/b"}, {L"/a", L"/c", L"/b"}},
        {{L"/a", L"/b"}, {L"/c", L"/a"}, {L"/b", L"/c", L"/a"}},
        {{L"/a"}, {L"/x", L"/y", L"/x"}, {L"/a", L"/y", L"/x"}},
        {{twelve.begin() + 2, twelve.end()}, {L"/new"}, withNew},
        {twelve, {}, {twelve.begin() + 2, twelve.end()}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        std::vector<std::wstring> recent = cases[i].recent;
        // Works in place, hence the copy of the constant case above.
        addRecentFiles(recent, cases[i].opened);
        EXPECT_EQ(recent, cases[i].expected) << i;
    }
}

namespace
{
// A settings file written as another run left it.
void writeSettingsFile(const fs::path& path, const std::string& themeAndMore, const std::vector<std::string>& recent)
{
    // Entries and attributes go in as they are, without escaping, so callers must pass text that
    // is already valid XML.
    std::string strings;
    for (const auto& entry : recent)
        strings += "<string>" + entry + "</string>";
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the function returns. The folder must exist already.
    std::ofstream(path) << "<ApplicationSettings " << themeAndMore << "><RecentFiles>" << strings
                        << "</RecentFiles></ApplicationSettings>";
}

AppSettings settingsIn(const wb::platform::Folder& folder)
{
    // Attributes missing from the file come back as false, zero or empty and not as the defaults.
    // A record read this way is the right base for a later merge.
    AppSettings settings;
    EXPECT_TRUE(loadSettingsFile(folder, settings));
    return settings;
}
} // namespace

TEST(SettingsFile, AWriteBackKeepsWhatOtherRunsWroteMeanwhile)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    writeSettingsFile(path, R"(ThemePreference="Light" SampleRate="44100")", {"/one.wirebench"});
    const AppSettings base = settingsIn(data);
    // The run's own changes: the rate and one opened document. The theme stays as it was read, so
    // it does not count as changed.
    AppSettings mine = base;
    mine.sampleRate = 48000.0f;
    mine.recentFiles.push_back(L"/mine.wirebench");

    // Another run changes the theme and opens a document while this one is open.
    writeSettingsFile(path, R"(ThemePreference="Dark" SampleRate="44100")", {"/one.wirebench", "/other.wirebench"});
    std::string error;
    // The opened documents are passed apart from the record. They are added to the list the file
    // holds now, which is why /other.wirebench survives although `mine` has never seen it.
    ASSERT_EQ(saveSettingsChanges(data, base, mine, {L"/mine.wirebench"}, error), SettingsWrite::done) << error;

    const AppSettings merged = settingsIn(data);
    // Taken from the other run: this one still had "Light", but that was also its base value.
    EXPECT_EQ(merged.themePreference, "Dark");
    EXPECT_EQ(merged.sampleRate, 48000.0f);
    EXPECT_EQ(merged.recentFiles,
              (std::vector<std::wstring>{L"/one.wirebench", L"/other.wirebench", L"/mine.wirebench"}));
}

TEST(SettingsFile, ARunThatChangedNothingLeavesTheFileAsItIs)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    // Not as this program would write it: an unknown key, no line breaks.
    writeSettingsFile(path, R"(ThemePreference="Dark" Unknown="kept")", {"/one.wirebench"});
    // The raw text is kept and not a parsed record, since a rewrite that dropped only the unknown
    // key would parse to the same settings.
    const std::string before = temp.read(settingsFileName);
    const AppSettings base = settingsIn(data);
    std::string error;
    ASSERT_EQ(saveSettingsChanges(data, base, base, {}, error), SettingsWrite::done) << error;
    EXPECT_EQ(temp.read(settingsFileName), before);
    // No lock file either, though a write-back that does write leaves one in this folder: a run
    // with no changes does not get that far.
    EXPECT_EQ(wbtest::namesIn(temp.path()), std::set<std::string>{settingsFileName});
}

TEST(SettingsFile, AFileThatCannotBeReadIsReplacedByTheRunsOwnRecord)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    // Cut off in the middle of an attribute, so the file does not parse and there is nothing to
    // merge with.
    temp.write(settingsFileName, "<ApplicationSettings ThemePreference=");
    const AppSettings base;
    AppSettings mine = base;
    mine.themePreference = "Dark";
    // Only /b is passed as opened below. Finding /a in the result shows that the run's whole
    // record was written, and /b must still appear just once.
    mine.recentFiles = {L"/a.wirebench", L"/b.wirebench"};
    std::string error;
    ASSERT_EQ(saveSettingsChanges(data, base, mine, {L"/b.wirebench"}, error), SettingsWrite::done) << error;
    EXPECT_TRUE(settingsIn(data) == mine);
}

TEST(SettingsFile, RecentNamesKeepTheirCarriageReturnsAndOnesTheFileCannotHoldAreLeftOut)
{
    // XML 1.0 allows tab, line feed and carriage return but no other character below U+0020, and
    // neither U+FFFE nor U+FFFF. A parser also turns a bare carriage return into a line feed, so
    // the writer has to store it as a character reference for the name to come back unchanged.
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    const AppSettings base;
    AppSettings mine = base;
    mine.themePreference = "Dark";
    std::string error;
    ASSERT_EQ(saveSettingsChanges(data, base, mine,
                                  {L"/a\r.wirebench", L"/b\x01.wirebench", L"/c\uFFFE.wirebench", L"/d\n\t.wirebench"},
                                  error),
              SettingsWrite::done)
        << error;
    const AppSettings back = settingsIn(data);
    EXPECT_EQ(back.recentFiles, (std::vector<std::wstring>{L"/a\r.wirebench", L"/d\n\t.wirebench"}));
    // The names left out do not cost the run its other changes.
    EXPECT_EQ(back.themePreference, "Dark");
}

TEST(SettingsFile, AValueTheFileCannotHoldIsLeftOutAndTheRestIsWritten)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    const AppSettings base;
    AppSettings mine = base;
    // A documents folder whose name holds a control character becomes the audio folder.
    mine.audioPath = L"/docs\x01/";
    mine.midiPath = L"/docs\x01/midi";
    mine.modulePath = L"/modules\x1F/";
    mine.audioOutDevice = L"device\uFFFF";
    mine.vendor4charCode = "Ab\x02";
    mine.themePreference = "Dark";
    std::string error;
    ASSERT_EQ(saveSettingsChanges(data, base, mine, {L"/a.wirebench"}, error), SettingsWrite::done) << error;
    // Each unstorable value is dropped by itself. A dropped attribute reads back as empty text, so
    // the expected record is the run's own with just those five fields cleared.
    AppSettings expected = mine;
    expected.audioPath.clear();
    expected.midiPath.clear();
    expected.modulePath.clear();
    expected.audioOutDevice.clear();
    expected.vendor4charCode.clear();
    expected.recentFiles = {L"/a.wirebench"};
    EXPECT_TRUE(settingsIn(data) == expected);
}

TEST(SettingsFile, AWriteThatFailsSaysWhy)
{
    wbtest::TempFolder temp;
    // Here saveSettingsFile refuses the whole record, while saveSettingsChanges in the test above
    // leaves out the bad value and writes the rest.
    AppSettings holdsAControl;
    holdsAControl.audioPath = L"/docs\x01/";
    const struct
    {
        const char* name;
        // Each case keeps its folder open through the loop; for the first one the open handle is
        // all that is left of the folder.
        wb::platform::Folder folder;
        AppSettings settings;
        const char* reason;
    } cases[] = {
        {"no folder", heldButRemoved(temp), AppSettings{}, "No such file or directory"},
        {"a value with a control character", held(temp.path()), holdsAControl,
         "a name or value holds a control character, which a document file cannot store"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_FALSE(saveSettingsFile(c.folder, c.settings, &reason));
        EXPECT_EQ(reason, c.reason);
        // A refused write must not leave an empty or partial file behind.
        EXPECT_FALSE(fs::exists(temp / settingsFileName));
    }
}

namespace
{
mode_t permissionsOf(const fs::path& path)
{
    // Uses lstat, so a link is judged itself and not by its target. A file that cannot be examined
    // gives 0, which matches none of the modes the tests expect.
    struct stat status = {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}
} // namespace

// A run stopped while it holds the lock (Ctrl-Z) must not hold the others for ever.
TEST(SettingsFile, AWriteBackWaitsForTheLockWithinItsBoundThenWritesNothing)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    writeSettingsFile(path, R"(ThemePreference="Light")", {});
    const std::string before = temp.read(settingsFileName);
    const AppSettings base = settingsIn(data);
    AppSettings mine = base;
    mine.themePreference = "Dark";

    // Another run holds it.
    std::string error;
    // The other run takes the lock without waiting and answers 0 once it has it. Waiting for that
    // answer below ensures that the lock is held before the write-back begins.
    wbtest::OtherProcess other(
        [&]
        {
            auto* held = new wb::platform::FileLock; // kept until the other run ends
            return held->lock(data, settingsLockName, wb::platform::FileLock::Users::thisUserOnly,
                              std::chrono::milliseconds(0), error)
                       ? 0
                       : 1;
        });
    ASSERT_EQ(other.answer(), 0);
    int waitsSaid = 0;
    // Starts as a value the test does not expect, so a call that never finished cannot pass for a
    // refused one.
    SettingsWrite written = SettingsWrite::done;
    // Waited for on a thread of its own: a bound that breaks fails here instead of holding the test.
    EXPECT_TRUE(wbtest::endsWithin(
        std::chrono::seconds(30),
        [&]
        {
            // The bound is 20 ms, far below the 30 seconds allowed for the whole call. If the wait
            // did not end, letting the other run go would free the lock and let this thread
            // finish.
            written = saveSettingsChanges(
                data, base, mine, {}, error, [&] { ++waitsSaid; }, std::chrono::milliseconds(20));
        },
        [&] { other.letGo(); }))
        << "the write-back went on waiting past its bound";
    EXPECT_EQ(written, SettingsWrite::lockNotTaken);
    // The caller is told once that the run is waiting, not once for every attempt at the lock.
    EXPECT_EQ(waitsSaid, 1);
    EXPECT_EQ(error,
              "the lock file " + settingsLockPath(data).string() + " is held by another run for longer than 20 ms");
    EXPECT_EQ(temp.read(settingsFileName), before);

    // With the lock free, the same write-back succeeds, so the refusal lost nothing: the changes
    // are still in `mine`. No wait is announced this time, and the count stays at 1.
    other.letGo();
    EXPECT_EQ(saveSettingsChanges(data, base, mine, {}, error, [&] { ++waitsSaid; }), SettingsWrite::done) << error;
    EXPECT_EQ(waitsSaid, 1);
    EXPECT_EQ(settingsIn(data).themePreference, "Dark");
}

// Any user who could open the lock file could hold every run that writes the settings.
TEST(SettingsFile, TheLockIsTheUsersOwn)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    const wb::platform::Folder data = held(temp.path());
    const AppSettings base;
    AppSettings mine = base;
    mine.themePreference = "Dark";
    std::string error;
    {
        // This mask would let a file made with the usual 0666 end up as 0644. Finding 0600
        // therefore shows that the lock file's mode does not depend on the user's mask.
        const wbtest::ScopedUmask umask(022);
        EXPECT_EQ(saveSettingsChanges(data, base, mine, {}, error), SettingsWrite::done) << error;
    }
    EXPECT_EQ(permissionsOf(settingsLockPath(data)), 0600u);

    // One an earlier run left readable by others is made private.
    ASSERT_EQ(::chmod(settingsLockPath(data).c_str(), 0644), 0);
    // Changed again on purpose: a run whose record equals its base writes nothing and would not
    // come to the lock file.
    mine.themePreference = "Light";
    EXPECT_EQ(saveSettingsChanges(data, base, mine, {}, error), SettingsWrite::done) << error;
    EXPECT_EQ(permissionsOf(settingsLockPath(data)), 0600u);

    // Giving a file to another user needs root, so an ordinary run ends here with the earlier
    // checks passed.
    if (::geteuid() != 0)
    {
        std::printf("note: a lock file of another user needs root to make; not tried\n");
        return;
    }
    constexpr uid_t nobody = 65534;
    // Root can open the file whoever owns it, so the refusal expected below must come from a check
    // of the owner and not from a failed open.
    ASSERT_EQ(::chown(settingsLockPath(data).c_str(), nobody, 0), 0);
    const std::string before = temp.read(settingsFileName);
    // Differs from the "Light" now in the file, so a write that went ahead in spite of the lock
    // would show in the comparison at the end.
    mine.themePreference = "Dark";
    EXPECT_EQ(saveSettingsChanges(data, base, mine, {}, error), SettingsWrite::lockNotTaken);
    EXPECT_EQ(error, "the lock file " + settingsLockPath(data).string() +
                         " belongs to another user, who could hold it at will");
    EXPECT_EQ(temp.read(settingsFileName), before);
}

// A FIFO where the settings file belongs would hold start-up for ever; a character device (a link
// to /dev/null) is the way to switch the settings off.
TEST(SettingsFile, OnlyARegularFileIsReadAtStartUpAndAnythingElseIsNamed)
{
    const struct
    {
        const char* name;
        // Makes `made` in the folder; false when this process cannot (a device needs root).
        std::function<bool(const fs::path& made)> make;
        bool link; // the settings file is a link to what was made
        // Whether start-up must say that the file was passed over. The character device is read as
        // missing without a word.
        bool named;
    } cases[] = {
        {"a FIFO", [](const fs::path& made) { return ::mkfifo(made.c_str(), 0600) == 0; }, false, true},
        {"a link to a FIFO", [](const fs::path& made) { return ::mkfifo(made.c_str(), 0600) == 0; }, true, true},
        {"a folder", [](const fs::path& made) { return ::mkdir(made.c_str(), 0700) == 0; }, false, true},
        {"a link to a character device",
         [](const fs::path& made) { return ::mknod(made.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // New folders for each case, so nothing made for one is found by the next.
        apptest::AppFolders folders;
        // The application has not run yet, so the folder for the settings file may not exist.
        fs::create_directories(folders.settingsFile().parent_path());
        // For a link the object is made elsewhere and the settings path leads to it; otherwise the
        // object itself sits at the settings path.
        const fs::path made = c.link ? folders.temp / "made" : folders.settingsFile();
        if (!c.make(made))
        {
            std::printf("note: case \"%s\" skipped: this process cannot make it\n", c.name);
            continue;
        }
        if (c.link)
            fs::create_symlink(made, folders.settingsFile());
        // Held open by the test, a FIFO blocks neither a reader nor the write-back at shut-down.
        const int holder = fs::is_fifo(made) ? ::open(made.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        std::string out;
        {
            // Start-up and shut-down are captured together, so a message repeated by the
            // write-back would be counted too.
            WirebenchApp application;
            application.dialogsToConsole = true;
            testing::internal::CaptureStdout();
            application.Initialise();
            application.Shutdown();
            out = testing::internal::GetCapturedStdout();
        }
        if (holder >= 0)
            ::close(holder);
        const std::string start = "The settings file " + folders.settingsFile().string();
        // Counts how often a text was printed, since finding it once would not rule out a second
        // copy.
        const auto count = [&out](const std::string& text)
        {
            std::size_t found = 0;
            for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
                ++found;
            return found;
        };
        // Either wording will do, but the two counts must add up to one: a folder may be named by
        // its type or by the read error, though not by both.
        EXPECT_EQ(count(start + " is not a regular file; it is read as missing.\n") +
                      count(start + " cannot be read (Is a directory); it is read as missing.\n"),
                  c.named ? 1u : 0u)
            << out;
    }
}
