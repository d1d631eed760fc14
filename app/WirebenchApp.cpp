/*
 * Drives a run of the command-line application from start-up to shut-down and keeps a process-wide
 * pointer to it for code that has none. ApplyCommandLineOptions() comes before Initialise(), which
 * reads the settings, fills in missing folders, brings up the base class and the modules, and then
 * handles staged modules. SaveSettings() merges against a snapshot, settingsRead_, taken when the
 * settings were read and renewed after a successful write, so only this run's changes are brought
 * to the file. Shutdown() saves once the document is gone.
 */
#include "app/WirebenchApp.h"

#include "app/CommandLineOptions.h"
#include "app/StagedModules.h"
#include "app/UserFolders.h"
#include "core/TextEncoding.h"
#include "document/WirebenchDoc.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/PluginCache.h"
#include "moduledb/ProgramFolders.h"
#include "platform/Folder.h"
#include "skins/SkinManager.h"

#include <algorithm>
#include <filesystem>

namespace
{
CWirebenchAppBase* application = nullptr;

// Any other text, an empty one included, gives 0.
int themeFromSetting(const std::string& preference)
{
    if (preference == "Light")
        return 1;
    if (preference == "Dark")
        return 2;
    return 0;
}
} // namespace

CWirebenchAppBase* processApplication()
{
    return application;
}

void AppMessageBox(void*, const std::wstring& text, const std::wstring& caption, int type)
{
    if (application)
        application->ShowMessageBox(text, caption, type);
}

WirebenchApp::WirebenchApp()
{
    application = this;
    // The handler goes through the global pointer rather than capturing this, so a message that
    // arrives with no application is dropped instead of reaching a dead object.
    previousSink_ = MessageSink::install([](const std::wstring& text, const std::wstring& caption, int type)
                                         { AppMessageBox(nullptr, text, caption, type); });
}

WirebenchApp::~WirebenchApp()
{
    // Only the instance the pointer names puts the old sink back; one that a later instance
    // displaced leaves the later one's handler in place.
    if (application == this)
    {
        MessageSink::install(std::move(previousSink_));
        application = nullptr;
    }
}

void WirebenchApp::ApplyCommandLineOptions(const CommandLineOptions& options)
{
    // Handled first, so that messages from the steps below already find dialogsToConsole set.
    if (options.quiet)
    {
        dialogsToConsole = true;
        ShowMessageBox(dialogLoggingNotice, L"", 0);
    }
    if (!options.factoryModulesFolder.empty())
        BundleInfo::instance().overridePluginsFolder(utf8ToWide(options.factoryModulesFolder));
    if (options.rescan)
        deletePluginCache();
    if (!options.samplesFolder.empty())
        samplesFolder = utf8ToWide(options.samplesFolder);
}

bool WirebenchApp::Initialise()
{
    // The data folder is walked to first, once: the settings, their lock and the module cache are
    // all reached from it.
    const ProgramDataFolder& data = programDataFolder();
    std::string settingsProblem;
    if (data.folder)
        loadSettingsFile(*data.folder, settings, nullptr, &settingsProblem, &settingsWriteAgain_);
    if (!settingsProblem.empty())
        ShowMessageBox(utf8ToWide(settingsProblem), L"", msgbox::iconWarning);
    // Taken before the defaults below are filled in, so folders settled in this run count as
    // changes and are written at the next save.
    settingsRead_ = settings;
    if (data.untrusted)
        ShowMessageBox(L"The data folder " + fromFileSystemPath(data.path) + L" is not used: " +
                           utf8ToWide(data.whyNotUsed) +
                           L". This run uses the default settings and writes no settings and no module cache.",
                       L"", msgbox::iconWarning);
    else if (!data.folder)
        ShowMessageBox(L"Could not create the settings folder " + fromFileSystemPath(data.path) + L" (" +
                           utf8ToWide(data.problem) + L"); the settings are not kept.",
                       L"", msgbox::iconWarning);

    SetSampleRate(44100.0f);
    EnableUndo(settings.undoEnabled);

    auto& bundle = BundleInfo::instance();
    // Filled only when empty, so a folder set before Initialise() stays.
    if (bundle.pluginsFolder.empty())
        bundle.pluginsFolder = appendPath(appendPath(::GetApplicationFolder(), L"PlugIns"), L"");

    // The folders are settled before the file kinds are built from them, so
    // that the kinds (and the settings written back from them) hold them even
    // on the first run.
    if (settings.audioPath.empty())
    {
        settings.audioPath = documentsFolder();
        settings.midiPath = appendPath(settings.audioPath, L"midi");
    }
    if (settings.modulePath.empty())
        settings.modulePath =
            appendPath(appendPath(utf8ToWide(getCommonProgramFilesFolder()), L"Wirebench"), L"modules");

    CWirebenchAppBase::Initialise();

    SetThemePreference(themeFromSetting(settings.themePreference));
    for (const auto& driver : GetAudioDrivers())
        driver->SetOption(100);

    InitialiseModules();

    const std::wstring stagingFolder = GetStagedModulesFolder();
    wb::platform::PathProblem problem;
    // Files already waiting raise no inotify event, so they are installed here directly before the
    // monitor starts. When the folder cannot be opened, neither step happens.
    if (wb::platform::Folder::open(toFileSystemPath(stagingFolder), problem).valid())
    {
        InstallStagedModules(*this, stagingFolder);
        StartStagedModulesMonitor(stagingFolder);
    }
    return true;
}

bool WirebenchApp::CloseDocument()
{
    Notify(appnotify::documentClosing, nullptr);
    // The answer is kept and returned only at the end: the teardown and the second notification
    // happen even when it is true.
    const bool refused = CWirebenchAppBase::CloseDocument();
    DestroyDocument();
    onDocumentChanged();
    Notify(appnotify::documentClosed, nullptr);
    return refused;
}

int WirebenchApp::Shutdown()
{
    DestroyDocument();
    onDocumentChanged();
    SaveSettings();
    ShutdownServices();
    SkinManager::Instance().ClearSkins();
    return 0;
}

void WirebenchApp::SaveSettings()
{
    // Without file kinds there is nothing to copy back, so a save made before they are built
    // leaves the folders in the settings as they are.
    if (!GetFileKinds().empty())
    {
        // The command line's samples folder is for this run only: the user's audio folder stays.
        if (samplesFolder.empty())
            settings.audioPath = GetFileKind(L"wav")->defaultFolder;
        settings.midiPath = GetFileKind(L"mid")->defaultFolder;
        settings.modulePath = GetFileKind(L"wbm")->defaultFolder;
    }
    addRecentFiles(settings.recentFiles, {});

    // Without a data folder to use start-up has said so already.
    const ProgramDataFolder& data = programDataFolder();
    // A lock once missed is remembered, so later saves return here instead of waiting for it
    // again.
    if (!data.folder || settingsLockNotTaken_)
        return;
    const auto waiting = [&]
    {
        ShowMessageBox(L"Waiting for the settings lock " + fromFileSystemPath(settingsLockPath(*data.folder)) +
                           L", held by another run (at most " + std::to_wstring(settingsLockWait.count()) + L" s)...",
                       L"", 0);
    };
    std::string error;
    // Only a finished write goes on to renew the snapshot. After a failed one the snapshot and the
    // list of opened documents stay as they were, so the next save tries the same changes again.
    switch (saveSettingsChanges(*data.folder, settingsRead_, settings, documentsOpened_, error, waiting,
                                settingsLockWait, settingsWriteAgain_))
    {
    case SettingsWrite::done:
        settingsWriteAgain_ = false;
        break;
    case SettingsWrite::lockNotTaken:
        ShowMessageBox(L"The settings are not written in this run: " + utf8ToWide(error) + L".", L"",
                       msgbox::iconWarning);
        settingsLockNotTaken_ = true;
        return;
    case SettingsWrite::failed:
        // Said once a run: a read-only data folder fails every write-back alike.
        if (!settingsWriteFailed_)
            ShowMessageBox(L"Could not write the settings file " + fromFileSystemPath(settingsFilePath(*data.folder)) +
                               L" (" + utf8ToWide(error) + L").",
                           L"", msgbox::iconWarning);
        settingsWriteFailed_ = true;
        return;
    }
    // What is written is this run's from now on: a later write-back brings only later changes.
    settingsRead_ = settings;
    documentsOpened_.clear();
}

void WirebenchApp::AddRecentFile(const std::wstring& documentPath)
{
    auto& recent = settings.recentFiles;
    // The old entry goes first, so a path is listed once: opening a with a, b, c listed gives b,
    // c, a. The comparison is on exact text, so two spellings of one path stay separate entries.
    recent.erase(std::remove(recent.begin(), recent.end(), documentPath), recent.end());
    recent.push_back(documentPath);
    documentsOpened_.push_back(documentPath);
}
