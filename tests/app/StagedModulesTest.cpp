// Staged module files: which files count, where they go, what the application
// is told, and the monitor that watches the staging folder.

#include "AppTestSupport.h"

#include "app/FakeUi.h"
#include "app/StagedModules.h"
#include "app/StagedModulesMonitor.h"
#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Points an application at its own staging and module folders. Only the staging folder is made
// beforehand; the module folder is left for the install to create, and some tests check that it
// did not.
class StagedModules : public ::testing::Test
{
protected:
    StagedModules()
    {
        fs::create_directories(staging);
        application.dialogsToConsole = true;
        application.settings.modulePath = apptest::wide(modules);
        application.AddListener(&listener);
    }
    ~StagedModules() override
    {
        // Registered modules, retired ones and scanned folders are kept outside the fixture, for
        // the whole process. Without this clean-up, a module from one test would still be known in
        // the next.
        retireFileModules(false);
        clearRetiredModules();
        clearScannedModuleFolders(); // an install holds the module folder it made
    }

    // Puts a file into the staging folder, also while a monitor is watching it.
    void stage(const std::string& name, const std::string& contents) const
    {
        folders.temp.write("staging/" + name, contents);
    }
    // Runs one install directly, without monitor or timer, and returns how many files were
    // installed. Google Test allows one capture of stdout at a time, so this must not be called
    // inside another.
    int install()
    {
        testing::internal::CaptureStdout();
        const int count = InstallStagedModules(application, apptest::wide(staging));
        printed = testing::internal::GetCapturedStdout();
        return count;
    }

    apptest::AppFolders folders;
    // Both paths are built from `folders`, which has to be declared before them.
    fs::path staging = folders.temp / "staging";
    fs::path modules = folders.temp / "modules";
    WirebenchApp application;
    apptest::RecordingListener listener;
    std::string printed;
};

// Polls up to 500 times at 10 ms, so it gives up after about five seconds but returns soon after
// the flag is raised.
bool waitFor(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 500 && !flag.load(); ++i)
        std::this_thread::sleep_for(10ms);
    return flag.load();
}
} // namespace

TEST(StagedModulePaths, JoinWithExactlyOneSeparator)
{
    // A separator is added only where neither part brings one, and when both do, the folder's own
    // stays: "/stage/" with "\a.wbm" gives "/stage/a.wbm". An empty folder gives the bare name, as
    // a separator there would turn it into a path from the root.
    const std::pair<std::pair<std::wstring, std::wstring>, std::wstring> cases[] = {
        {{L"/stage", L"a.wbm"}, L"/stage/a.wbm"},          {{L"/stage/", L"a.wbm"}, L"/stage/a.wbm"},
        {{L"C:\\stage\\", L"a.wbm"}, L"C:\\stage\\a.wbm"}, {{L"/stage", L"/a.wbm"}, L"/stage/a.wbm"},
        {{L"/stage/", L"\\a.wbm"}, L"/stage/a.wbm"},       {{L"", L"a.wbm"}, L"a.wbm"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(JoinStagedPath(in.first, in.second), out);
    EXPECT_EQ(GetStagedModulesFolder(),
              appendPath(utf8ToWide(getCommonProgramFilesFolder()), L"Wirebench/modules-staged"));
}

TEST_F(StagedModules, OnlyRegularFilesWithALowerCaseModuleExtensionCount)
{
    // The extension is compared with its case, so B.WBM does not count, and only the last one
    // matters, which rules out d.wbm.bak.
    stage("a.wbm", "A");
    stage("B.WBM", "B");
    stage("c.gmpi", "C");
    stage("notes.txt", "N");
    stage("d.wbm.bak", "D");
    fs::create_directories(staging / "folder.wbm");
    // A link counts by what the walk reaches through it.
    folders.temp.write("built/e.wbm", "E");
    fs::create_symlink(folders.temp / "built" / "e.wbm", staging / "e.wbm");
    // A link to a folder and a link to nothing are both passed over, whatever their names end in.
    fs::create_directory_symlink(folders.temp / "built", staging / "linkedFolder.wbm");
    fs::create_symlink(folders.temp / "built" / "missing.wbm", staging / "nothing.wbm");
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    auto names = listStagedModuleFiles(apptest::wide(staging));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a.wbm", L"c.gmpi", L"e.wbm"}));
    // A missing staging folder is an empty list and not an error.
    EXPECT_TRUE(listStagedModuleFiles(apptest::wide(folders.temp / "missing")).empty());
}

TEST_F(StagedModules, ANewFileLandsInTheModuleFolderAndRenewsTheModuleList)
{
    stage("a.wbm", "new module");
    // Shows that the install uses the same rule as the listing: the upper-case name is neither
    // moved nor counted.
    stage("B.WBM", "stays");
    EXPECT_EQ(install(), 1);
    EXPECT_EQ(apptest::readFile(modules / "a.wbm"), "new module");
    EXPECT_FALSE(fs::exists(staging / "a.wbm"));
    EXPECT_TRUE(fs::exists(staging / "B.WBM"));
    EXPECT_FALSE(fs::exists(modules / "B.WBM"));
    EXPECT_EQ(listener.count(66), 1);
    EXPECT_TRUE(fs::exists(toFileSystemPath(pluginCachePath())));
    EXPECT_TRUE(application.IsDspRebuildRequested());
    // A new file is scanned for its types; these bytes are no library.
    EXPECT_EQ(printed, "Module file not loaded: " + (modules / "a.wbm").string() + " (not a 64-bit ELF library)\n");
    // Nothing beside the installed file: it was written aside and renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(modules), fs::directory_iterator()), 1);
}

// A staged link of the user's own brings what it leads to, and leaves the staging folder as a
// staged file does: it is installed once, not at every start.
TEST_F(StagedModules, AStagedLinkOfTheUsersOwnIsInstalledOnceAndLeaves)
{
    folders.temp.write("built/a.wbm", "built module");
    fs::create_symlink(folders.temp / "built" / "a.wbm", staging / "a.wbm");
    EXPECT_EQ(install(), 1);
    EXPECT_EQ(apptest::readFile(modules / "a.wbm"), "built module");
    // Looks at the link itself. A plain exists() would follow the path, and could not tell a link
    // that is gone from one whose target is missing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(staging / "a.wbm")));
    EXPECT_EQ(apptest::readFile(folders.temp / "built" / "a.wbm"), "built module");
    // With the link gone, a second run finds nothing to do.
    EXPECT_EQ(install(), 0);
}

TEST_F(StagedModules, AFileOfAnInstalledModuleReplacesItInItsOwnFolder)
{
    // Deliberately outside the module folder, so a file that landed in the default place could not
    // pass for a replacement.
    const fs::path installed = folders.temp / "elsewhere" / "m.wbm";
    folders.temp.write("elsewhere/m.wbm", "old");
    tinyxml2::XMLDocument description;
    description.Parse(R"(<PluginList><Plugin id="WBT Staged Module" name="Staged" category="Test">
        <Audio><Pin name="In" datatype="float" rate="audio"/></Audio></Plugin></PluginList>)");
    // Registers a module as coming from the installed file. The staged file is matched to it by
    // its file name, m.wbm, since its contents are no library at all.
    registerModuleFileXml(description, apptest::wide(installed), {}, {}, false);
    stage("m.wbm", "replacement");

    EXPECT_EQ(install(), 1);
    EXPECT_EQ(apptest::readFile(installed), "replacement");
    EXPECT_FALSE(fs::exists(modules / "m.wbm"));
    EXPECT_FALSE(fs::exists(staging / "m.wbm"));
    EXPECT_EQ(listener.count(66), 0); // nothing new: the module list stays
}

// A replaced library is its types' library from then on: they load the file that was installed.
TEST_F(StagedModules, TheTypesOfAReplacedLibraryLoadTheInstalledFile)
{
    const fs::path built = fs::path(WB_TEST_PLUGIN_DIR) / "Plain.wbm";
    fs::create_directories(modules);
    fs::copy_file(built, modules / "Plain.wbm");
    addScannedModuleFolder(apptest::wide(modules));
    scanModuleFolder(apptest::wide(modules), moduleFileExtensions, {}, false);
    auto* gain = dynamic_cast<Module_Info3*>(ModuleRegistry::instance().findModule(L"WBT Plain Gain"));
    ASSERT_NE(gain, nullptr);
    // Loaded before the install, so the test covers replacing a library that is in use.
    ASSERT_TRUE(gain->ensureLoaded());
    // The same bytes as the installed file. Only the identity of the file can then tell whether
    // the type has moved on to the new one.
    fs::copy_file(built, staging / "Plain.wbm");

    EXPECT_EQ(install(), 1);
    EXPECT_TRUE(gain->library().isLoaded());
    struct stat installed = {};
    ASSERT_EQ(::stat((modules / "Plain.wbm").c_str(), &installed), 0);
    // The type must have recorded the inode of the file now at that path, not that of the file it
    // was first loaded from.
    EXPECT_EQ(gain->getLibraryPlace().file.inode, static_cast<uint64_t>(installed.st_ino));
}

// The module scan reads no link that leads out of the module folder; the install writes through
// none either: the staged file takes the link's place, and the file it pointed to is left alone.
TEST_F(StagedModules, ALinkInTheModuleFolderIsReplacedNotWrittenThrough)
{
    folders.temp.write("elsewhere/victim.wbm", "outside");
    fs::create_directories(modules);
    fs::create_symlink(folders.temp / "elsewhere" / "victim.wbm", modules / "a.wbm");
    stage("a.wbm", "staged");

    EXPECT_EQ(install(), 1);
    // Writing through the link would have changed this file.
    EXPECT_EQ(apptest::readFile(folders.temp / "elsewhere" / "victim.wbm"), "outside");
    EXPECT_FALSE(fs::is_symlink(modules / "a.wbm"));
    EXPECT_EQ(apptest::readFile(modules / "a.wbm"), "staged");
    EXPECT_FALSE(fs::exists(staging / "a.wbm"));
}

TEST_F(StagedModules, NothingMovesDuringADeterministicRun)
{
    stage("a.wbm", "A");
    // In this mode the install does nothing at all: no file is moved, no module folder is made and
    // the listener hears nothing.
    application.GetRuntime().setDeterministic();
    EXPECT_EQ(install(), 0);
    EXPECT_TRUE(fs::exists(staging / "a.wbm"));
    EXPECT_FALSE(fs::exists(modules));
    EXPECT_TRUE(listener.codes.empty());
}

TEST_F(StagedModules, NoLibraryIsTouchedWhileAnEngineRunsAndTheFilesWaitForIt)
{
    stage("a.wbm", "A");
    // Started after the file was staged, so its arrival is not what raises the flag checked below;
    // the install that was put off does.
    ASSERT_TRUE(application.StartStagedModulesMonitor(apptest::wide(staging)));
    application.engineRunning = true;
    EXPECT_EQ(install(), 0);
    EXPECT_TRUE(fs::exists(staging / "a.wbm"));
    EXPECT_FALSE(fs::exists(modules / "a.wbm"));
    EXPECT_TRUE(listener.codes.empty());
    // Asked again for a later tick, which also waits while the engine runs.
    EXPECT_TRUE(application.stagedModulesChanged.load());
    application.OnTimer();
    EXPECT_TRUE(fs::exists(staging / "a.wbm"));
    // The tick must leave the flag raised, or the file would wait until something else changed in
    // the folder.
    EXPECT_TRUE(application.stagedModulesChanged.load());

    application.engineRunning = false;
    testing::internal::CaptureStdout();
    // The same timer call now installs the file, with no new event in the staging folder.
    application.OnTimer();
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(staging / "a.wbm"));
    EXPECT_EQ(apptest::readFile(modules / "a.wbm"), "A");
}

TEST_F(StagedModules, AFileThatCannotBeInstalledStaysAndIsReported)
{
    // A folder of that name is in the way of the new file.
    fs::create_directories(modules / "a.wbm");
    stage("a.wbm", "A");
    stage("b.gmpi", "B");
    // One file that fails does not stop the others, and only the installed one is counted.
    EXPECT_EQ(install(), 1);
    EXPECT_TRUE(fs::exists(staging / "a.wbm"));
    EXPECT_EQ(apptest::readFile(modules / "b.gmpi"), "B");
    EXPECT_NE(printed.find("Could not install the staged module file"), std::string::npos);
    EXPECT_NE(printed.find("a.wbm"), std::string::npos);
}

TEST_F(StagedModules, TheMonitorRaisesTheFlagAndTheTimerInstalls)
{
    ASSERT_TRUE(application.StartStagedModulesMonitor(apptest::wide(staging)));
    EXPECT_TRUE(application.HasStagedModulesMonitor());
    // Starting to watch is not itself a change.
    EXPECT_FALSE(application.stagedModulesChanged.load());
    stage("late.wbm", "arrived while running");
    ASSERT_TRUE(waitFor(application.stagedModulesChanged));

    testing::internal::CaptureStdout();
    // The monitor only raises the flag; the files are moved here, on the thread that calls the
    // timer.
    application.OnTimer();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(apptest::readFile(modules / "late.wbm"), "arrived while running");
    EXPECT_FALSE(fs::exists(staging / "late.wbm"));

    application.ShutdownServices();
    EXPECT_FALSE(application.HasStagedModulesMonitor());
}

TEST(StagedModulesMonitor, AFolderThatCannotBeWatchedStartsNoThread)
{
    wbtest::TempFolder temp;
    std::atomic<bool> changed{false};
    StagedModulesMonitor monitor(changed);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(monitor.start(apptest::wide(temp / "missing")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n ERROR: FindFirstChangeNotification function failed.\n");
    // A failed start leaves the monitor stopped, so the caller can carry on without one.
    EXPECT_FALSE(monitor.isRunning());
    monitor.stop(); // nothing to stop
}

TEST(StagedModulesMonitor, StopsPromptlyAndCanBeRestarted)
{
    wbtest::TempFolder temp;
    std::atomic<bool> changed{false};
    {
        StagedModulesMonitor monitor(changed);
        ASSERT_TRUE(monitor.start(apptest::wide(temp.path())));
        monitor.stop();
        EXPECT_FALSE(monitor.isRunning());
        // The same object watches again after a stop, and the write below shows that the new watch
        // works.
        ASSERT_TRUE(monitor.start(apptest::wide(temp.path())));
        temp.write("x.gmpi", "x");
        EXPECT_TRUE(waitFor(changed));
    } // the destructor joins the thread
    // The thread has ended by now, so nothing can raise the flag again between this reset and the
    // next write.
    changed = false;
    temp.write("y.gmpi", "y");
    // Gives a thread that had wrongly survived the time to notice the new file.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(changed.load());
}
