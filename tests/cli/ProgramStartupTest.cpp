// Start-up of the real program in empty data and documents folders: the module
// folders are scanned once, the settings file and the module cache are written,
// and a second start reads the cache.

#include "support/CliRunner.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace
{
int countOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string programFolder()
{
    return fs::path(WB_CLI_BINARY).parent_path().string();
}
} // namespace

TEST(ProgramStartup, TheFirstStartRescansAndWritesSettingsAndCache)
{
    CliRunner cli;
    const auto result = cli.run({});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string rescan = "\nRESCAN: start...\nScanning for 3rd-party WBMs in: " + programFolder() +
                               "/Wirebench/modules\nScanning for factory WBMs in: " + programFolder() +
                               "/PlugIns/\nRESCAN: end.\nNo file specified to load.\n";
    EXPECT_NE(result.out.find(rescan), std::string::npos) << result.out;
    EXPECT_EQ(countOf(result.out, "RESCAN: start..."), 1);

    const fs::path data = fs::path(cli.dataDir()) / "Wirebench";
    EXPECT_TRUE(fs::exists(data / "Plugin-Cache-16.xml"));
    tinyxml2::XMLDocument settings;
    ASSERT_EQ(settings.LoadFile((data / "Wirebench16.settings.xml").c_str()), tinyxml2::XML_SUCCESS);
    const auto* element = settings.FirstChildElement("ApplicationSettings");
    ASSERT_NE(element, nullptr);
    const std::pair<const char*, std::string> expected[] = {
        {"SnapEnabled", "true"},
        {"UndoEnabled", "true"},
        {"LoadLastFile", "true"},
        {"ThemePreference", "SystemDefault"},
        {"SampleRate", "44100"},
        {"AudioDriverBufferSizeMs", "100"},
        {"LatencyCompensation", "2"},
        {"AudioPath", cli.documentsDir() + "/"},
        {"MidiPath", cli.documentsDir() + "/midi"},
        {"ModulePath", programFolder() + "/Wirebench/modules"},
    };
    for (const auto& [name, value] : expected)
    {
        ASSERT_NE(element->Attribute(name), nullptr) << name;
        EXPECT_EQ(element->Attribute(name), value) << name;
    }
    EXPECT_EQ(element->Attribute("GpuDisabled"), nullptr);
    EXPECT_EQ(element->Attribute("ModuleBrowserWidth"), nullptr);
    ASSERT_NE(element->FirstChildElement("RecentFiles"), nullptr);
    EXPECT_EQ(element->FirstChildElement("RecentFiles")->FirstChildElement(), nullptr);
    // Nothing was left beside the files written but the lock that runs side by side take turns at.
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_TRUE(entry.path().extension() == ".xml" || entry.path().filename() == "Wirebench16.settings.xml.lock")
            << entry.path();
}

TEST(ProgramStartup, TheSecondStartReadsTheCache)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({}).exitCode, 0);
    const auto second = cli.run({});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.out.find("RESCAN"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("Scanning for"), std::string::npos);
    EXPECT_NE(second.out.find("No file specified to load.\n"), std::string::npos);
}

TEST(ProgramStartup, AnEditedSettingsFileIsKeptAsTheUserLeftIt)
{
    CliRunner cli;
    cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                       R"(<ApplicationSettings LoadLastFile="true" ThemePreference="Dark" SampleRate="48000"
                             ModulePath="/my/modules" AudioPath="/my/audio/" PropertiesBrowserWidth="300"/>)");
    ASSERT_EQ(cli.run({}).exitCode, 0);
    tinyxml2::XMLDocument settings;
    ASSERT_EQ(settings.LoadFile((fs::path(cli.dataDir()) / "Wirebench/Wirebench16.settings.xml").c_str()),
              tinyxml2::XML_SUCCESS);
    const auto* element = settings.FirstChildElement("ApplicationSettings");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->Attribute("SnapEnabled"), nullptr);
    EXPECT_STREQ(element->Attribute("ThemePreference"), "Dark");
    EXPECT_STREQ(element->Attribute("SampleRate"), "44100");
    EXPECT_STREQ(element->Attribute("ModulePath"), "/my/modules");
    EXPECT_STREQ(element->Attribute("AudioPath"), "/my/audio/");
    EXPECT_EQ(element->Attribute("MidiPath"), nullptr);
    EXPECT_STREQ(element->Attribute("PropertiesBrowserWidth"), "300");
}

TEST(ProgramStartup, AnUnusableDataFolderIsReportedAndTheRunGoesOn)
{
    CliRunner cli;
    // A file where the data folder should be: nothing can be created inside it.
    fs::remove_all(cli.dataDir());
    cli.folder().write("data", "not a folder");
    const auto result = cli.run({});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Could not create the settings folder"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("No file specified to load.\n"), std::string::npos);
    EXPECT_EQ(cli.folder().read("data"), "not a folder");
}
