/*
 * Ties the open document, the sound engine, the undo history, the file kinds and the staged
 * modules to one application object. Initialise fills the resource folders and starts the timer;
 * from then on OnTimer installs staged modules and passes rebuild requests to the engine, until
 * ShutdownServices stops it all. The user interface is optional: requests go to it when there is
 * one, and messages otherwise end on the console or the error stream. The document may be absent
 * too, so methods that reach into it test for it first.
 */
#include "app/CWirebenchAppBase.h"

#include "app/AppTimerHelper.h"
#include "app/ConsoleOutput.h"
#include "app/IWBAppManaged.h"
#include "app/ModuleMenuListing.h"
#include "app/StagedModules.h"
#include "app/UserFolders.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IUndoHistory.h"
#include "document/WirebenchDoc.h"
#include "editing/CommandMgr.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ModuleDatabaseStartup.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GmpiResourceManager_editor.h"
#include "skins/SkinManager.h"
#include "skins/ThemeManager.h"

#include <tinyxml.h>

#include <cstdint>
#include <iostream>

// Expects the extension without its dot and in lower case: "png" matches, ".png" and "PNG" do not.
bool isImageExtension(std::wstring_view extension)
{
    return extension == L"bmp" || extension == L"png" || extension == L"jpg" || extension == L"svg";
}

void CWirebenchAppBase::SetThemePreference(int preference)
{
    themePreference_ = preference;
    ThemeManager::Instance().SetThemePreference(preference);
}

CWirebenchAppBase::CWirebenchAppBase() : undoHistory_(std::make_unique<CommandMgr>(this))
{
    // Texts of every TinyXML-1 document parsed from now on keep their white space.
    TiXmlBase::SetCondenseWhiteSpace(false);
}

CWirebenchAppBase::~CWirebenchAppBase()
{
    // The monitor, the engine and the timer call into this object: they go
    // first. The document may still ask the application for things while it goes.
    stagedMonitor_.stop();
    engine_.Stop();
    timerHelper_.reset();
    document_.reset();
    // Only this application's own manager is withdrawn; resources that someone else has set since
    // stay in place.
    if (documentResources() == &GmpiResourceManager_editor::Instance())
        setDocumentResources(nullptr);
}

// Shows no box and waits for nobody: the text is recorded when a list is given, then printed, and
// the answer is always 0. The title is ignored.
int CWirebenchAppBase::ShowMessageBox(const std::wstring& text, const std::wstring&, int type)
{
    if (messagesShown)
        messagesShown->push_back({type, text});
    if (dialogsToConsole)
    {
        writeConsoleLine(text);
        return 0;
    }
    std::cerr << wideToUtf8(text) << std::endl;
    return 0;
}

void CWirebenchAppBase::SendInspectedPin(int, int, int)
{
    // The request travels on the queue towards a running engine. The engine
    // runs here only inside a render verb, never while a view could ask, so
    // the request is dropped, as it is whenever no engine runs.
}

void CWirebenchAppBase::OpenView(CContainer* container, int viewType)
{
    // The view type is a bit added to those already set, so one container can have several kinds
    // of view marked open. It is recorded even without an interface.
    if (container)
        container->viewOpenFlags |= viewType;
    if (ui_)
        ui_->OpenView(container, viewType);
}

void CWirebenchAppBase::ShowHelp(const std::wstring& page, int)
{
    // In a compiled help file "::/" separates the file from the page inside it, as in
    // "wirebench.chm::/page.htm".
    OpenWithShell(appendPath(::GetApplicationFolder(), L"wirebench.chm") + L"::/" + page);
}

void CWirebenchAppBase::OpenWithShell(const std::wstring& pathOrUrl)
{
    writeConsoleLine(pathOrUrl);
}

// Completes a name in two steps, extension first and folder second. "kick" with "wav" becomes
// "kick.wav" and then lands in the folder kept for wav files. A URI, or a name with no extension
// from either side, comes back unchanged; an absolute path gets no folder.
std::wstring CWirebenchAppBase::ResolveFilename(const std::wstring& name, const std::wstring& extension)
{
    if (isUri(name))
        return name;
    std::wstring ownExtension = fromFileSystemPath(toFileSystemPath(name).extension());
    // The path's extension() includes the dot, while the file kinds are looked up without it.
    if (!ownExtension.empty())
        ownExtension.erase(0, 1);
    // The caller's extension decides the folder even when the name has its own: "a.txt" asked for
    // as "wav" keeps its name but is placed in the wav folder.
    const std::wstring kindExtension = extension.empty() ? ownExtension : extension;

    std::wstring path = name;
    if (ownExtension.empty())
    {
        if (extension.empty())
            return name;
        path += L"." + extension;
    }
    if (!toFileSystemPath(path).is_absolute())
    {
        // Images are searched for through the skins, with "default" as the skin, instead of being
        // joined to a fixed folder.
        if (isImageExtension(kindExtension))
            path = GmpiResourceManager_editor::Instance().FindSkinFile(path, L"default");
        else
            path = appendPath(GetFolderForExtension(kindExtension), path);
    }
    return path;
}

std::wstring CWirebenchAppBase::GetApplicationFolder()
{
    // The leading :: picks the free function; without it the method would call itself.
    return appendPath(::GetApplicationFolder(), L"");
}

std::wstring CWirebenchAppBase::GetPluginsFolder()
{
    return BundleInfo::instance().getPluginsFolder();
}

void CWirebenchAppBase::StopSoundEngine()
{
    engine_.Stop();
}

void CWirebenchAppBase::RestartEngine()
{
    if (document_)
    {
        dspRebuildRequested_ = false; // the build reads the document as it is now
        engine_.Run();
    }
    // The interface is notified even when there was no document and nothing was started.
    if (ui_)
        ui_->OnStateChanged("EngineRunning");
}

bool CWirebenchAppBase::WaitWhileEngineRuns(std::chrono::milliseconds stallLimit)
{
    return engine_.WaitWhileEngineRuns(stallLimit);
}

bool CWirebenchAppBase::Initialise()
{
    auto& resources = GmpiResourceManager_editor::Instance();
    setDocumentResources(&resources);
    // Has to precede the GetFolderForExtension calls below: they look in this table, and an
    // extension not found there yields the application's folder.
    BuildFileKinds();
    // The skins are installed and scanned here, on first use of their manager.
    resources.resourceFolder(resourcefolder::skins) = SkinManager::Instance().GetSkinsFolder();
    resources.resourceFolder(resourcefolder::audio) = GetFolderForExtension(L"wav");
    resources.resourceFolder(resourcefolder::instrument) = GetFolderForExtension(L"sf2");
    resources.resourceFolder(resourcefolder::midi) = GetFolderForExtension(L"mid");
    // Started after the folders are set, so no tick runs before them.
    timerHelper_ = std::make_unique<AppTimerHelper>(*this);
    timerHelper_->startTimer(AppTimerHelper::periodMs);
    return true;
}

// Does not destroy the document; that is left to DestroyDocument or to the next NewDocument. The
// result is false on every path.
bool CWirebenchAppBase::CloseDocument()
{
    if (!document_)
        return false;
    if (dialogsToConsole && document_->IsModified())
        document_->SetModified(false); // nobody could be asked whether to save
    ForwardToUserInterface();
    return false;
}

void CWirebenchAppBase::ShutdownServices()
{
    // The timer goes first so that no tick gives the engine work while it is stopping. The
    // runtime's state is cleared only after the engine has stopped. The document is kept.
    timerHelper_.reset();
    stagedMonitor_.stop();
    engine_.Stop();
    engine_.GetRuntime().ClearEngineState();
}

void CWirebenchAppBase::NewDocument()
{
    // The old document is destroyed only after the new one is in place, so whatever asks for the
    // current document during that destruction gets the new one, which has no application set yet.
    auto previous = std::move(document_);
    document_ = std::make_unique<WirebenchDoc>();
    previous.reset();
    document_->SetApplication(this);
    // Steps of the document that went would be replayed on this one.
    undoHistory_->ResetHistory();
    onDocumentChanged();
}

void CWirebenchAppBase::DestroyDocument()
{
    document_.reset();
    // The handles named a loop of the document that went.
    highlightedPath.clear();
    undoHistory_->ResetHistory();
}

// Knows three keys. Any other, even the name of a real setting such as "SampleRate", gives the
// documents folder. A known key whose setting is empty gives an empty string, not that folder.
std::wstring CWirebenchAppBase::GetSetting(const std::wstring& key) const
{
    if (key == L"AudioPath")
        return settings.audioPath;
    if (key == L"MidiPath")
        return settings.midiPath;
    if (key == L"ModulePath")
        return settings.modulePath;
    return documentsFolder();
}

void CWirebenchAppBase::ForwardToUserInterface(int first, int second, void* data)
{
    if (ui_)
        ui_->Forward(first, second, data);
}

int CWirebenchAppBase::ShowMessage(const std::wstring& text, int type)
{
    // Console mode comes before the interface: even with one present, the message is printed and
    // the answer is 0.
    if (dialogsToConsole)
        return ShowMessageBox(text, L"", type);
    return ui_ ? ui_->ShowMessage(text, type) : ShowMessageBox(text, L"", type);
}

void CWirebenchAppBase::OnModuleListChanged()
{
    // Cleared before the notice goes out, so a listener that builds its menu in response does not
    // get the old listing.
    ClearModuleMenuCache();
    Notify(appnotify::moduleListChanged, nullptr);
}

void CWirebenchAppBase::onDocumentChanged()
{
    // The callback captures the application, not the document, and looks the document up at each
    // call, so it holds no pointer to one that has been replaced.
    if (document_)
        countdown_.SetCallback([this](bool offline) { SetProcessorOffline(offline); });
    else
        countdown_.SetCallback(nullptr);
}

void CWirebenchAppBase::SetProcessorOffline(bool offline)
{
    // Each link may be missing: no document, no master container or no patch manager. The call
    // then does nothing.
    CContainer* master = document_ ? document_->GetMasterContainer() : nullptr;
    IPatchManager* patchManager = master ? master->GetPatchManager() : nullptr;
    if (!patchManager)
        return;
    if (IPatchParameter* parameter =
            patchManager->GetHostControlParameter(processorOfflineHostControl, true, nullptr, L""))
    {
        const uint8_t value = offline ? 1 : 0;
        parameter->setField(paramfield::value, &value, sizeof value, 0, -1);
    }
}

void* CWirebenchAppBase::GetParentWindow() const
{
    return ui_ ? ui_->GetParentWindow() : nullptr;
}

gmpi::api::IDialogHost* CWirebenchAppBase::GetDialogHost() const
{
    return ui_ ? ui_->GetDialogHost() : nullptr;
}

bool CWirebenchAppBase::OnTimer()
{
    // The engine test comes first, so while the engine runs the flag is not consumed and the
    // change waits for a later tick. Clearing it before the installation means that a change
    // arriving meanwhile sets it again and gets its own turn.
    if (!IsEngineRunning() && stagedModulesChanged.exchange(false))
        InstallStagedModules(*this, stagingFolder_.empty() ? GetStagedModulesFolder() : stagingFolder_);
    // A tick that arrives while an earlier one is still at work skips the engine and countdown
    // work, which must not run nested.
    if (inTimer_)
        return true;
    inTimer_ = true;
    // A rebuild is served only while an engine runs; the next build reads the document anyway.
    const bool rebuild = dspRebuildRequested_;
    // Cleared before the work starts, so a request made during OnTimerWork is kept for the next
    // tick.
    dspRebuildRequested_ = false;
    engine_.OnTimerWork(rebuild);
    countdown_.OnTimerTick();
    inTimer_ = false;
    return true;
}

ModuleDatabaseSettings CWirebenchAppBase::moduleDatabaseSettings() const
{
    return {GetSetting(L"ModulePath"), GetFolderForExtension(L"wirebenchprefab")};
}

ModuleDatabaseEvents CWirebenchAppBase::moduleDatabaseEvents()
{
    // The callbacks capture this object and must not be called after it is gone. They read the
    // document when called, so they act on the one open at that moment.
    ModuleDatabaseEvents events;
    events.installFactoryPrefabs = [] { InstallFactoryPrefabs(); };
    events.refreshOpenDocument = [this]
    {
        CContainer* master = document_ ? document_->GetMasterContainer() : nullptr;
        if (!master)
            return;
        // Listeners hear of the rescan before the document's modules refresh their information.
        Notify(appnotify::modulesRescanned, nullptr);
        master->RefreshModuleInfo();
    };
    events.moduleListChanged = [this] { OnModuleListChanged(); };
    return events;
}

bool CWirebenchAppBase::InitialiseModules()
{
    return initialiseModuleDatabase(moduleDatabaseSettings(), moduleDatabaseEvents());
}

void CWirebenchAppBase::Rescan(bool modules, bool shellPlugins, bool prefabs)
{
    rescanModuleDatabase(moduleDatabaseSettings(), moduleDatabaseEvents(), modules, shellPlugins, prefabs);
}

void CWirebenchAppBase::BuildFileKinds()
{
    FileKindTable::Folders folders;
    folders.documents = documentsFolder();
    // A samples folder, when set, takes the place of the AudioPath setting for audio files. The
    // folders are taken as they are now; a setting changed later shows only after another build.
    folders.audio = samplesFolder.empty() ? GetSetting(L"AudioPath") : samplesFolder;
    folders.midi = GetSetting(L"MidiPath");
    folders.images = ::GetApplicationFolder();
    folders.prefabs = userPrefabFolder();
    folders.modules = GetSetting(L"ModulePath");
    fileKinds_.build(folders);
}

std::wstring CWirebenchAppBase::GetFolderForExtension(const std::wstring& extension) const
{
    const FileKind* kind = fileKinds_.find(extension);
    // An extension the table does not know falls back to the application's own folder.
    return kind ? kind->defaultFolder : ::GetApplicationFolder();
}

void CWirebenchAppBase::FileDialogAsync(bool open, std::vector<std::wstring> filters, const std::wstring& initialPath,
                                        FileDialogCallback callback)
{
    // Without an interface the dialog host passed on is null.
    runFileDialog(GetDialogHost(), fileKinds_, open, std::move(filters), initialPath, std::move(callback));
}

void CWirebenchAppBase::FileDialogForExtension(bool open, const std::wstring& extension,
                                               const std::wstring& initialPath, FileDialogCallback callback)
{
    FileDialogAsync(open, fileDialogFiltersForExtension(open, extension), initialPath, std::move(callback));
}

bool CWirebenchAppBase::StartStagedModulesMonitor(const std::wstring& folder)
{
    // Kept before the monitor starts, so that OnTimer installs from the folder being watched. It
    // stays set even if the start fails; while it is empty, OnTimer uses the standard staging
    // folder.
    stagingFolder_ = folder;
    return stagedMonitor_.start(folder);
}

IUndoHistory* CWirebenchAppBase::GetUndoHistory()
{
    return undoHistory_.get();
}

CWirebenchDocBase* CWirebenchAppBase::GetCurrentDocument() const
{
    return document_.get();
}

void CWirebenchAppBase::EnableUndo(bool enabled)
{
    // Switches the history only; settings.undoEnabled is not changed here.
    undoHistory_->SetEnabled(enabled);
}

bool CWirebenchAppBase::IsUndoEnabled() const
{
    return undoHistory_->IsEnabled();
}
