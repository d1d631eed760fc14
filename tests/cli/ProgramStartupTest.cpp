// Start-up of the real program in empty data and documents folders: the module
// folders are scanned once, the settings file and the module cache are written,
// and a second start reads the cache.

#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using wbtest::CliRunner;
using wbtest::nobody;
using wbtest::nogroup;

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

// Gives the entry (a link itself, not what it leads to) to the other user.
void giveAway(const fs::path& entry)
{
    ASSERT_EQ(::lchown(entry.c_str(), nobody, nogroup), 0) << entry;
}

std::string dataFolderLine(const fs::path& folder, const fs::path& where)
{
    return "The data folder " + folder.string() + " is not used: another user may write or swap " + where.string() +
           ". This run uses the default settings and writes no settings and no module cache.\n";
}

// The run, ended: a run still waiting after a long while is stopped, and fails the test.
wbtest::CliResult finishedOrStopped(const CliRunner& cli, const CliRunner::Started& started)
{
    for (int i = 0; i < 1200; ++i)
    {
        siginfo_t info = {};
        if (::waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == started.pid)
            return cli.finish(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(started.pid, SIGKILL);
    ADD_FAILURE() << "the run still waits";
    return cli.finish(started);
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

// The data folder holds what the program runs on: its settings name the module folder whose code
// every rescan loads. It is used only when no other user may write or swap it, or a folder on its
// way (one that others may write only when sticky, and then only with the user's own entries).
TEST(ProgramStartup, TheDataFolderIsUsedOnlyWhenNoOtherUserMayWriteOrSwapIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders and links of another user need root to make";
    struct Case
    {
        const char* name;
        // Makes the data folder ("Wirebench" in `data`, the application-data folder) and answers
        // where its files are found when the run follows what is there.
        std::function<fs::path(const fs::path& folder, const fs::path& data)> make;
        const char* where; // what another user may write or swap, from the run's folder; null: used
    };
    const Case cases[] = {
        {"another user's data folder",
         [](const fs::path&, const fs::path& data)
         {
             fs::create_directories(data / "Wirebench");
             giveAway(data / "Wirebench");
             return data / "Wirebench";
         },
         "shared/data/Wirebench"},
        {"another user's link at Wirebench, in a sticky folder",
         [](const fs::path& folder, const fs::path& data)
         {
             fs::create_directories(folder / "rootonly" / "dir");
             fs::permissions(folder / "rootonly", fs::perms::owner_all);
             fs::create_directories(data);
             fs::permissions(data, fs::perms(01777));
             fs::create_directory_symlink(folder / "rootonly" / "dir", data / "Wirebench");
             giveAway(data / "Wirebench");
             return folder / "rootonly" / "dir";
         },
         "shared/data/Wirebench"},
        {"a world-writable folder on the way",
         [](const fs::path& folder, const fs::path& data)
         {
             fs::create_directories(data / "Wirebench");
             fs::permissions(folder / "shared", fs::perms(0777));
             return data / "Wirebench";
         },
         "shared"},
        {"a folder on the way that another group may write",
         [](const fs::path& folder, const fs::path& data)
         {
             fs::create_directories(data / "Wirebench");
             EXPECT_EQ(::chown((folder / "shared").c_str(), 0, nogroup), 0);
             fs::permissions(folder / "shared", fs::perms(0775));
             return data / "Wirebench";
         },
         "shared"},
        {"a sticky shared folder with the user's own entries",
         [](const fs::path& folder, const fs::path& data)
         {
             fs::create_directories(data / "Wirebench");
             fs::permissions(folder / "shared", fs::perms(01777));
             return data / "Wirebench";
         },
         nullptr},
        {"the user's own private folder",
         [](const fs::path&, const fs::path& data)
         {
             fs::create_directories(data / "Wirebench");
             return data / "Wirebench";
         },
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        const fs::path folder = cli.folder().path();
        const fs::path data = folder / "shared" / "data";
        fs::create_directories(data);
        const fs::path files = c.make(folder, data);
        // Settings that name a module folder: a rescan that read them says so.
        const fs::path named = folder / "named-modules";
        std::ofstream(files / "Wirebench16.settings.xml")
            << "<ApplicationSettings ModulePath=\"" << named.string() << "\"/>";
        const std::string settingsBefore = cli.folder().read(fs::relative(files, folder) / "Wirebench16.settings.xml");

        const auto result = cli.run({"--new"}, {}, {"WIREBENCH_DATA_DIR=" + data.string()});
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        const bool used = c.where == nullptr;
        const std::string line = dataFolderLine(data / "Wirebench", used ? fs::path() : folder / c.where);
        EXPECT_EQ(result.out.find(line) != std::string::npos, !used) << result.out;
        EXPECT_EQ(countOf(result.out, "The data folder "), used ? 0 : 1) << result.out;
        EXPECT_EQ(result.out.find("Scanning for 3rd-party WBMs in: " + named.string() + "\n") != std::string::npos,
                  used)
            << result.out;
        EXPECT_EQ(fs::exists(files / "Plugin-Cache-16.xml"), used);
        EXPECT_EQ(cli.folder().read(fs::relative(files, folder) / "Wirebench16.settings.xml") != settingsBefore, used);
        EXPECT_EQ(fs::exists(files / "Wirebench16.settings.xml.lock"), used);
    }
}

// Another user's settings name a module folder of theirs: a root run never loads its code.
TEST(ProgramStartup, ARootRunLoadsNoCodeFromAModuleFolderNamedInAnotherUsersSettings)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "folders of another user need root to make";
    CliRunner cli;
    const fs::path folder = cli.folder().path();
    const fs::path modules = folder / "theirs";
    fs::create_directories(modules);
    fs::copy(wbtest::builtTestPlugin("Plain.wbm"), modules / "Plain.wbm");
    giveAway(modules);
    giveAway(modules / "Plain.wbm");
    // A sticky shared folder, as /tmp, where the other user made the Wirebench folder first.
    const fs::path data = folder / "shared";
    fs::create_directories(data / "Wirebench");
    fs::permissions(data, fs::perms(01777));
    cli.folder().write("shared/Wirebench/Wirebench16.settings.xml",
                       "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
    giveAway(data / "Wirebench");
    giveAway(data / "Wirebench" / "Wirebench16.settings.xml");

    const auto result = cli.run({"--new", "--list-modules", "list.xml"}, {}, {"WIREBENCH_DATA_DIR=" + data.string()});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find(dataFolderLine(data / "Wirebench", data / "Wirebench")), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find(modules.string()), std::string::npos) << result.out;
    const std::string listed = cli.folder().read("list.xml");
    EXPECT_NE(listed.find("Oscillator"), std::string::npos);
    EXPECT_EQ(listed.find("WBT Plain Gain"), std::string::npos);
}

// A FIFO of another user at the module cache, held open by them without reading: the start never
// waits on it, and says why the cache is not read or written.
TEST(ProgramStartup, AStartWhoseModuleCacheIsAnotherUsersFifoHeldOpenEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a FIFO of another user needs root to make";
    CliRunner cli;
    // The data folder is the user's own but sticky and shared, so the other user could make it.
    const fs::path data = fs::path(cli.dataDir()) / "Wirebench";
    fs::create_directories(data);
    fs::permissions(data, fs::perms(01777));
    const fs::path cache = data / "Plugin-Cache-16.xml";
    ASSERT_EQ(::mkfifo(cache.c_str(), 0666), 0);
    giveAway(cache);
    const int holder = ::open(cache.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(holder, 0);

    const auto result = finishedOrStopped(cli, cli.start({"--new"}));
    ::close(holder);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(countOf(result.out, "\"cmd\":\"new\",\"ok\":true"), 1) << result.out;
    EXPECT_NE(result.out.find("The module cache " + cache.string() +
                              " cannot be read (another user may write or swap it): it counts as missing\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("Could not write the module cache file " + cache.string() +
                              ": another user may write or swap it\n"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(fs::is_fifo(cache));
    // The settings, the user's own entry in that folder, are read and written as ever.
    EXPECT_TRUE(fs::is_regular_file(data / "Wirebench16.settings.xml"));
}

// Every write-back of a run fails alike (a folder where the settings file goes, as a read-only data
// folder would): said once.
TEST(ProgramStartup, ASettingsFileThatCannotBeWrittenIsSaidOnceARun)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--save-as", "d.wirebench"}).exitCode, 0);
    const fs::path settings = fs::path(cli.dataDir()) / "Wirebench" / "Wirebench16.settings.xml";
    fs::remove(settings);
    fs::create_directory(settings);
    // Two documents opened and the end of the run: three write-backs.
    const auto result = cli.run({"--load", "d.wirebench", "--load", "d.wirebench"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(countOf(result.out, "Could not write the settings file " + settings.string() + " (Is a directory).\n"), 1)
        << result.out;
}

TEST(ProgramStartup, AnUnusableDataFolderIsReportedAndTheRunGoesOn)
{
    CliRunner cli;
    // A file where the data folder should be: nothing can be created inside it.
    fs::remove_all(cli.dataDir());
    cli.folder().write("data", "not a folder");
    const auto result = cli.run({});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string data = cli.dataDir();
    EXPECT_NE(result.out.find("Could not create the settings folder " + data + "/Wirebench (" + data +
                              ": Not a directory); the settings are not kept.\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(countOf(result.out, "Could not create the module cache folder " + data + "/Wirebench (" + data +
                                      ": Not a directory)\n"),
              1)
        << result.out;
    EXPECT_NE(result.out.find("No file specified to load.\n"), std::string::npos);
    EXPECT_EQ(cli.folder().read("data"), "not a folder");
}
