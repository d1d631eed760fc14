// The application's start-up, in process, with its folders in a temporary folder.

#include "AppTestSupport.h"

#include "app/CommandLineOptions.h"
#include "app/FakeUi.h"
#include "app/StagedModules.h"
#include "app/UserFolders.h"
#include "app/WirebenchApp.h"
#include "core/MainThreadTimers.h"
#include "core/SdkTimerClient.h"
#include "core/TextEncoding.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GmpiResourceManager_editor.h"
#include "skins/SkinManager.h"
#include "skins/ThemeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace
{
// Takes an application object through Initialise and Shutdown inside the test process and checks
// what that leaves in its settings, its file-kind folders, the process-wide managers and the
// settings file. The application is a local of each test body, so a test decides when it is built
// and destroyed. Settings files and command-line options have to be in place before start(),
// because start() runs the whole initialisation. Applications started one after another in a test
// share the fixture's folders, so a later one finds the settings file and module cache of the
// earlier one.
class Startup : public ::testing::Test
{
protected:
    // Runs the start-up; what it prints is kept in `printed`.
    void start(WirebenchApp& application)
    {
        application.dialogsToConsole = true;
        application.SetUserInterface(&ui);
        testing::internal::CaptureStdout();
        // A non-fatal check on purpose: an ASSERT would return here and leave the capture open,
        // and gtest allows only one capture of standard output at a time.
        EXPECT_TRUE(application.Initialise());
        printed = testing::internal::GetCapturedStdout();
    }
    // Replaces `printed`, so whatever start-up wrote has to be checked before this is called.
    void stop(WirebenchApp& application)
    {
        testing::internal::CaptureStdout();
        application.Shutdown();
        printed = testing::internal::GetCapturedStdout();
    }

    apptest::AppFolders folders;
    // The application holds a pointer to this. As a fixture member it outlives the application,
    // which is a local of the test body.
    FakeUi ui;
    std::string printed;
};

// The expected default module folder, built from the same platform lookup the program has, so the
// tests name no fixed location.
std::wstring programModules()
{
    return appendPath(appendPath(utf8ToWide(getCommonProgramFilesFolder()), L"Wirebench"), L"modules");
}
} // namespace

TEST_F(Startup, AFirstStartSettlesEveryFolderBeforeTheFileKindsAreBuilt)
{
    WirebenchApp application;
    start(application);
    // The trailing slash is part of the expected audio path, and it lets "midi" be appended
    // directly: documents in /t/docs give "/t/docs/" for audio and "/t/docs/midi" for MIDI.
    const std::wstring documents = apptest::wide(folders.documents()) + L"/";
    EXPECT_EQ(application.settings.audioPath, documents);
    EXPECT_EQ(application.settings.midiPath, documents + L"midi");
    EXPECT_EQ(application.settings.modulePath, programModules());
    // The kinds already hold them, so the first settings file written does too.
    EXPECT_EQ(application.GetFolderForExtension(L"wav"), documents);
    EXPECT_EQ(application.GetFolderForExtension(L"mid"), documents + L"midi");
    EXPECT_EQ(application.GetFolderForExtension(L"wbm"), programModules());
    // A fresh temporary folder has no module cache, so the first start has to scan; the cache file
    // checked below is the result.
    EXPECT_NE(printed.find("RESCAN: start...\n"), std::string::npos);
    EXPECT_TRUE(application.HasTimer());
    EXPECT_TRUE(application.IsUndoEnabled());
    EXPECT_EQ(BundleInfo::instance().pluginsFolder, appendPath(GetApplicationFolder(), L"PlugIns/"));
    EXPECT_TRUE(fs::exists(toFileSystemPath(pluginCachePath())));
    EXPECT_FALSE(application.HasStagedModulesMonitor()); // no staging folder beside the test program
    // Guards the expectation above it: the absence of a monitor means something only while the
    // staging folder is absent.
    ASSERT_FALSE(fs::exists(toFileSystemPath(GetStagedModulesFolder())));

    stop(application);
    EXPECT_FALSE(application.HasTimer());
    const std::string file = apptest::readFile(folders.settingsFile());
    // The search includes the attribute name and both quotes, so the whole value must match, with
    // the slash as its last character.
    EXPECT_NE(file.find("AudioPath=\"" + wideToUtf8(documents) + "\""), std::string::npos);
    EXPECT_NE(file.find("MidiPath=\"" + wideToUtf8(documents) + "midi\""), std::string::npos);
    EXPECT_NE(file.find("ModulePath=\"" + wideToUtf8(programModules()) + "\""), std::string::npos);
}

TEST_F(Startup, SettingsFromTheFileAndWhatStartUpOverrides)
{
    struct Case
    {
        const char* xml;
        // Start-up sets this itself: the first row's file says 48000, and 44100 is still expected.
        float sampleRate;
        // The names are matched with their case: "Light" gives 1 and "Dark" 2, while "light" is
        // not recognised and gives 0.
        int theme;
        // "<documents>midi" is a marker replaced in the loop, as the temporary folder is known
        // only at run time. The rows show that the default goes with a missing AudioPath: with
        // "/audio/" in the file and no MidiPath, the MIDI folder stays empty.
        std::wstring midiPath;
        bool undo;
    };
    const Case cases[] = {
        {R"(<ApplicationSettings SampleRate="48000" ThemePreference="light" UndoEnabled="true"/>)", 44100.0f, 0,
         L"<documents>midi", true},
        {R"(<ApplicationSettings ThemePreference="Light" AudioPath="/audio/"/>)", 44100.0f, 1, L"", false},
        {R"(<ApplicationSettings ThemePreference="Dark" AudioPath="/audio/" MidiPath="/m/"/>)", 44100.0f, 2, L"/m/",
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.xml);
        folders.writeSettings(c.xml);
        WirebenchApp application;
        start(application);
        EXPECT_EQ(application.settings.sampleRate, c.sampleRate);
        EXPECT_EQ(application.GetThemePreference(), c.theme);
        const std::wstring midi =
            c.midiPath == L"<documents>midi" ? apptest::wide(folders.documents()) + L"/midi" : c.midiPath;
        EXPECT_EQ(application.settings.midiPath, midi);
        EXPECT_EQ(application.GetFolderForExtension(L"mid"), midi);
        EXPECT_EQ(application.IsUndoEnabled(), c.undo);
        stop(application);
    }
}

TEST_F(Startup, TheSecondStartLoadsTheModuleCache)
{
    {
        WirebenchApp application;
        start(application);
        EXPECT_NE(printed.find("RESCAN: end.\n"), std::string::npos);
        stop(application);
    }
    {
        WirebenchApp application;
        start(application);
        // Searches for the bare word, so neither the start nor the end message of a scan may
        // appear: the modules came from the cache.
        EXPECT_EQ(printed.find("RESCAN"), std::string::npos);
        stop(application);
    }
    WirebenchApp application;
    CommandLineOptions options;
    // The cache of the two earlier runs is still there, so only this option can cause the scan
    // expected below.
    options.rescan = true;
    application.ApplyCommandLineOptions(options);
    start(application);
    EXPECT_NE(printed.find("RESCAN: start...\n"), std::string::npos);
    stop(application);
}

TEST_F(Startup, CommandLineOptionsComeFirst)
{
    WirebenchApp application;
    CommandLineOptions options;
    options.quiet = true;
    // The two bytes are UTF-8 for U+00E4; the checks below expect the one wide character, which
    // shows that the option is decoded as UTF-8.
    options.samplesFolder = "/samples/\xC3\xA4";
    options.factoryModulesFolder = (folders.temp / "factory").string();
    // The message is printed while the options are applied, before start() opens its own capture.
    testing::internal::CaptureStdout();
    application.ApplyCommandLineOptions(options);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Logging dialogs to standard output.\n\n");
    // Has to be checked before start(), which sets the same flag itself and would hide a failure.
    EXPECT_TRUE(application.dialogsToConsole);
    EXPECT_EQ(application.samplesFolder, L"/samples/\u00E4");
    EXPECT_TRUE(BundleInfo::instance().pluginsFolderOverridden);
    EXPECT_EQ(BundleInfo::instance().pluginsFolder, apptest::wide(folders.temp / "factory"));

    start(application);
    EXPECT_EQ(application.GetFolderForExtension(L"wav"), L"/samples/\u00E4");
    stop(application);
    // The samples folder was for that run only.
    const std::string file = apptest::readFile(folders.settingsFile());
    EXPECT_EQ(file.find("samples"), std::string::npos);
}

TEST_F(Startup, AnApplicationDestroyedWithoutShutDownLeavesNoTimerBehind)
{
    {
        WirebenchApp application;
        start(application);
        // The application's timer is in the group of period 24 of the SDK's timer service, which
        // lives as long as the process.
        EXPECT_NE(wb_sdk::timerService().findGroup(24), nullptr);
    }
    // A group goes when its last client leaves, so a null here means that the destructor alone
    // took the application out, with no call to Shutdown.
    EXPECT_EQ(wb_sdk::timerService().findGroup(24), nullptr);
}

TEST_F(Startup, TheApplicationTimerTicksWhereTheMainThreadWaitsUntilShutDown)
{
    using namespace std::chrono_literals;
    WirebenchApp application;
    start(application);
    // The tick is seen by its first step: the staged-modules flag is taken.
    application.stagedModulesChanged = true;
    // Real time is used here. The loop ends at the first tick, and the limit turns a timer that
    // never fires into a failure instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (application.stagedModulesChanged.load() && std::chrono::steady_clock::now() < deadline)
        MainThreadTimers::instance().waitAndRunTimers(50ms);
    EXPECT_FALSE(application.stagedModulesChanged.load());

    stop(application);
    application.stagedModulesChanged = true;
    // Each wait is longer than the 24 ms period, so a timer left running would have several
    // chances to clear the flag.
    for (int i = 0; i < 4; ++i)
        MainThreadTimers::instance().waitAndRunTimers(30ms);
    EXPECT_TRUE(application.stagedModulesChanged.load()); // no tick reaches a shut-down application
}

TEST_F(Startup, ResourcesSkinsAndTheThemeAreInPlaceAfterStartUp)
{
    folders.writeSettings(R"(<ApplicationSettings ThemePreference="Dark"/>)");
    {
        WirebenchApp application;
        start(application);
        auto& resources = GmpiResourceManager_editor::Instance();
        EXPECT_EQ(documentResources(), &resources);
        EXPECT_EQ(resources.resourceFolder(resourcefolder::skins), SkinManager::Instance().GetSkinsFolder());
        EXPECT_EQ(resources.resourceFolder(resourcefolder::audio), application.GetFolderForExtension(L"wav"));
        EXPECT_EQ(resources.resourceFolder(resourcefolder::instrument), application.GetFolderForExtension(L"sf2"));
        EXPECT_EQ(resources.resourceFolder(resourcefolder::midi), application.GetFolderForExtension(L"mid"));
        EXPECT_EQ(ThemeManager::Instance().preference(), 2);
        // The theme's own value is numbered differently from the preference: preference 2, dark,
        // gives 0 here, and preference 1, light, gives 1 below.
        EXPECT_EQ(currentTheme().value, 0);
        stop(application);
        EXPECT_TRUE(SkinManager::Instance().skins().empty());
    }
    EXPECT_EQ(documentResources(), nullptr);

    folders.writeSettings(R"(<ApplicationSettings ThemePreference="Light"/>)");
    // The counter belongs to the process and other tests may have moved it, so only the difference
    // is compared: going from dark to light must count as exactly one change.
    const int32_t changes = currentTheme().changeCounter;
    WirebenchApp application;
    start(application);
    EXPECT_EQ(currentTheme().value, 1);
    EXPECT_EQ(currentTheme().changeCounter, changes + 1);
    stop(application);
}
