// The settings file: defaults, the lossy reading and writing rules, and a whole
// round trip through the application's start-up and shut-down.

#include "AppTestSupport.h"

#include "app/AppSettings.h"
#include "app/WirebenchApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
AppSettings readElement(const std::string& xml, AppSettings start = {})
{
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    ReadAppSettings(start, *document.FirstChildElement(settingsElementName));
    return start;
}

// The attributes of a written element, in order, as "name=value".
std::vector<std::string> written(const AppSettings& settings, std::string* recentXml = nullptr)
{
    tinyxml2::XMLDocument document;
    auto* element = document.NewElement(settingsElementName);
    document.InsertEndChild(element);
    WriteAppSettings(settings, *element);
    std::vector<std::string> attributes;
    for (const auto* a = element->FirstAttribute(); a; a = a->Next())
        attributes.push_back(std::string(a->Name()) + "=" + a->Value());
    if (recentXml)
    {
        tinyxml2::XMLPrinter printer(nullptr, true);
        element->FirstChildElement("RecentFiles")->Accept(&printer);
        *recentXml = printer.CStr();
    }
    return attributes;
}
} // namespace

TEST(SettingsFile, DefaultsAreWrittenAsTheFormatSays)
{
    std::string recent;
    EXPECT_EQ(written(AppSettings{}, &recent),
              (std::vector<std::string>{"SnapEnabled=true", "UndoEnabled=true", "LoadLastFile=true",
                                        "ThemePreference=SystemDefault", "SampleRate=44100",
                                        "AudioDriverBufferSizeMs=100", "LatencyCompensation=2"}));
    EXPECT_EQ(recent, "<RecentFiles/>");
}

TEST(SettingsFile, AnElementWithoutAttributesReadsAsFalseZeroAndEmpty)
{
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
    EXPECT_EQ(s.moduleBrowserWidth, 270);
    EXPECT_EQ(s.propertiesBrowserWidth, 270);
    EXPECT_TRUE(s.recentFiles.empty());
    EXPECT_TRUE(s.modulePath.empty());
}

TEST(SettingsFile, ValuesAreReadLeniently)
{
    struct Case
    {
        const char* xml;
        float sampleRate;
        int bufferMs;
        int width;
        bool snap;
    };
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
        EXPECT_EQ(s.sampleRate, c.sampleRate);
        EXPECT_EQ(s.audioDriverBufferSizeMs, c.bufferMs);
        EXPECT_EQ(s.moduleBrowserWidth, c.width);
        EXPECT_EQ(s.snapEnabled, c.snap);
    }
}

TEST(SettingsFile, RecentFilesTakeEveryElementFromTheFirstString)
{
    const AppSettings s =
        readElement("<ApplicationSettings><RecentFiles><x>skipped</x><string>/a/one.wirebench</string><x>/b/two</x>"
                    "<string/><string>/c/thr\xC3\xA9\xF0\x9F\x8E\xB5.wirebench</string></RecentFiles>"
                    "<RecentFiles><string>ignored</string></RecentFiles></ApplicationSettings>");
    EXPECT_EQ(s.recentFiles,
              (std::vector<std::wstring>{L"/a/one.wirebench", L"/b/two", L"", L"/c/thr\u00E9\U0001F3B5.wirebench"}));
}

TEST(SettingsFile, WidthsAndZeroValuesFollowTheirConditions)
{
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
    temp.write(settingsFileName, "old contents that are not XML");
    AppSettings s;
    s.themePreference = "Dark";
    ASSERT_TRUE(saveSettingsFile(path, s));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{settingsFileName}));

    AppSettings back;
    back.themePreference.clear();
    ASSERT_TRUE(loadSettingsFile(path, back));
    EXPECT_EQ(back.themePreference, "Dark");
    EXPECT_FALSE(saveSettingsFile(temp / "no-such-folder" / settingsFileName, s));
}

TEST(SettingsFile, AnUnchangedRecordLeavesTheFileAlone)
{
    wbtest::TempFolder temp;
    const fs::path path = temp / settingsFileName;
    AppSettings s;
    ASSERT_TRUE(saveSettingsFile(path, s));
    const auto inodeOf = [&path]
    {
        struct stat status = {};
        EXPECT_EQ(stat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    // A replacement is a new file: the same inode means it was not written again.
    const auto first = inodeOf();
    ASSERT_TRUE(saveSettingsFile(path, s));
    EXPECT_EQ(inodeOf(), first);

    s.themePreference = "Dark";
    ASSERT_TRUE(saveSettingsFile(path, s));
    EXPECT_NE(inodeOf(), first);
    AppSettings back;
    ASSERT_TRUE(loadSettingsFile(path, back));
    EXPECT_EQ(back.themePreference, "Dark");
}

TEST(SettingsFile, MissingOrForeignFilesLeaveTheRecordAlone)
{
    wbtest::TempFolder temp;
    temp.write("bad.xml", "<ApplicationSettings SnapEnabled=");
    temp.write("other.xml", "<Other SnapEnabled=\"false\"/>");
    for (const char* name : {"missing.xml", "bad.xml", "other.xml"})
    {
        SCOPED_TRACE(name);
        AppSettings s;
        bool loaded = true;
        EXPECT_FALSE(loadSettingsFile(temp / name, s, &loaded));
        EXPECT_EQ(loaded, std::string(name) == "other.xml");
        EXPECT_TRUE(s.snapEnabled);
        EXPECT_EQ(s.sampleRate, 44100.0f);
    }
}

TEST(SettingsFile, AnEditedFileRoundTripsThroughStartUpAndShutDown)
{
    apptest::AppFolders folders;
    std::string recent;
    for (int i = 1; i <= 12; ++i)
        recent += "<string>/docs/song" + std::to_string(i) + ".wirebench</string>";
    folders.writeSettings(R"(<?xml version="1.0"?>
<ApplicationSettings SnapEnabled="true" LoadLastFile="true" ThemePreference="Dark" SampleRate="48000"
    AudioDriverBufferSizeMs="100" LatencyCompensation="2" ModuleBrowserWidth="271"
    AudioPath="/audio/" MidiPath="/midi/" ModulePath="/modules/"><RecentFiles>)" +
                          recent + "</RecentFiles></ApplicationSettings>");
    {
        WirebenchApp application;
        application.dialogsToConsole = true;
        testing::internal::CaptureStdout();
        application.Initialise();
        EXPECT_FALSE(application.IsUndoEnabled());
        EXPECT_EQ(application.settings.sampleRate, 44100.0f);
        EXPECT_EQ(application.GetThemePreference(), 2);
        application.Shutdown();
        testing::internal::GetCapturedStdout();
    }

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(folders.settingsFile().c_str()), tinyxml2::XML_SUCCESS);
    const auto* element = document.FirstChildElement(settingsElementName);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->Attribute("UndoEnabled"), nullptr);
    EXPECT_STREQ(element->Attribute("SnapEnabled"), "true");
    EXPECT_STREQ(element->Attribute("SampleRate"), "44100");
    EXPECT_STREQ(element->Attribute("ModuleBrowserWidth"), "271");
    EXPECT_EQ(element->Attribute("PropertiesBrowserWidth"), nullptr);
    EXPECT_STREQ(element->Attribute("ThemePreference"), "Dark");
    EXPECT_STREQ(element->Attribute("AudioPath"), "/audio/");
    EXPECT_STREQ(element->Attribute("MidiPath"), "/midi/");
    EXPECT_STREQ(element->Attribute("ModulePath"), "/modules/");
    std::vector<std::string> paths;
    for (const auto* s = element->FirstChildElement("RecentFiles")->FirstChildElement(); s; s = s->NextSiblingElement())
        paths.push_back(s->GetText());
    ASSERT_EQ(paths.size(), 10u);
    EXPECT_EQ(paths.front(), "/docs/song3.wirebench");
    EXPECT_EQ(paths.back(), "/docs/song12.wirebench");
}
