#pragma once
// The editor's application object: owns the current document, the undo
// history, the drivers, the settings and the file kinds; carries the message
// service, the application timer, the module-database start-up and the
// staged-module installation. The document reaches it through ApplicationBase;
// WirebenchApp completes it for the command line. One per process, main thread
// only (the staging-folder monitor only raises `stagedModulesChanged`).

#include "app/AppSettings.h"
#include "app/AudioDriver.h"
#include "app/EngineControl.h"
#include "app/FileDialogs.h"
#include "app/FileKind.h"
#include "app/MidiDriver.h"
#include "app/StagedModulesMonitor.h"
#include "document/ApplicationBase.h"
#include "document/CountdownCallback.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class AppTimerHelper;
class CommandMgr;
class IUndoHistory;
class IWBAppManaged;
class ModuleInsertTool;
class WirebenchDoc;
struct ModuleDatabaseEvents;
struct ModuleDatabaseSettings;

// Codes the application sends its listeners.
namespace appnotify
{
inline constexpr int documentOpened = 5;
inline constexpr int documentClosing = 11;
inline constexpr int documentClosed = 13;
inline constexpr int modulesRescanned = 58;
inline constexpr int moduleListChanged = 66;
} // namespace appnotify

// "bmp", "png", "jpg" and "svg": files found through the skins.
bool isImageExtension(std::wstring_view extension);

class CWirebenchAppBase : public ApplicationBase
{
public:
    CWirebenchAppBase();
    ~CWirebenchAppBase() override;

    // What the document asks of the application.
    // With dialogs logged: the text and a line end on standard output, answer 0
    // (no button). Otherwise a line on standard error: there are no message boxes here.
    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, int type) override;
    void RequestDspRebuild() override { dspRebuildRequested_ = true; }
    void SendInspectedPin(int moduleHandle, int replyHandle, int pinIndex) override;
    // Sets (flag value above 0) or clears (a negative value clears bits) the
    // highlight along the given modules, or along the remembered path without a
    // list; remembers a given list and forgets modules left without flags. True
    // when a wire of the path took the change.
    bool HighlightModulePath(int flagValue, const std::vector<int32_t>* moduleHandles) override;
    // A feedback loop found while editing: its wires highlighted with flag 2.
    void ShowFeedbackPath(const std::vector<int32_t>& moduleHandles) override;
    // Highlights the loop with flag `flagValue` and shows its last module in the
    // structure view; true when any wire of it was highlighted.
    bool HighlightLoop(const std::vector<int32_t>& moduleHandles, int flagValue);
    void OpenView(CContainer* container, int viewType) override;
    void ShowHelp(const std::wstring& page, int flag) override;
    // Logs the path: nothing is ever opened or run.
    void OpenWithShell(const std::wstring& pathOrUrl) override;
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override;
    // The program's folder with a trailing separator.
    std::wstring GetApplicationFolder() override;
    std::wstring GetPluginsFolder() override;
    IUndoHistory* GetUndoHistory() override;
    CWirebenchDocBase* GetCurrentDocument() const override;
    void StopSoundEngine() override;
    void UpdateViews() override { ForwardToUserInterface(); }
    // The engine's queue and its waiting writers, only while the engine runs.
    gmpi::hosting::IWriteableQue* GetQueToDsp() override { return engine_.GetRuntime().GetQueToDsp(); }
    gmpi::hosting::QueClientList* GetDspQueWaitingList() override { return engine_.GetRuntime().GetDspWaitingList(); }
    int SendMessageToGui(int32_t handle, int32_t messageId, int32_t size, const void* bytes) override
    {
        return engine_.GetRuntime().sendMessageToAudio(handle, messageId, size, bytes);
    }

    // Start-up and shut-down.
    // The file kinds and the application timer.
    virtual bool Initialise();
    // True when closing was refused (never here).
    virtual bool CloseDocument();
    // Deletes the timer, stops the staging-folder monitor and clears the engine state.
    void ShutdownServices();

    // The current document.
    // A new empty document becomes current before the old one is destroyed;
    // the undo history starts afresh, as it does whenever the document goes.
    void NewDocument();
    WirebenchDoc* GetDocument() const { return document_.get(); }

    virtual bool IsSnapEnabled() const { return false; }
    int GetSnapGridSize() const override { return IsSnapEnabled() ? 8 : 1; }
    // "AudioPath", "MidiPath" and "ModulePath" (exact) from the settings; any
    // other key answers the user's documents folder.
    virtual std::wstring GetSetting(const std::wstring& key) const;
    ModuleInsertTool* GetModuleInsertTool() override { return nullptr; }
    void GetVendorName(std::wstring& name) const override { name = vendorName; }
    // Vendor data for the exporter and the module hosts (VendorCode.cpp).
    std::wstring GetVendorNameOrDefault() const;
    // The code kept in the settings when it is a valid one, else one made from the vendor name.
    std::string GetVendor4charCode() const override;
    // Stores and answers the proposal made valid.
    std::string SetVendor4charCode(const std::string& proposal) override;
    virtual void ForwardToUserInterface(int first = 0, int second = 0, void* data = nullptr);
    virtual int ShowMessage(const std::wstring& text, int type);
    virtual void OnModuleListChanged();
    // Arms the engine-silence countdown for the new document (or disarms it).
    virtual void onDocumentChanged();
    void* GetParentWindow() const;
    gmpi::api::IDialogHost* GetDialogHost() const override;
    // One application tick: staged modules (also in a nested tick; held back
    // while an engine runs), the engine rebuild request and the engine-silence countdown.
    bool OnTimer() override;
    void SetSampleRate(float hz) { settings.sampleRate = hz; }

    // The module database.
    bool InitialiseModules();
    void Rescan(bool modules, bool shellPlugins, bool prefabs) override;

    // File kinds and file dialogs.
    void BuildFileKinds();
    FileKind* GetFileKind(const std::wstring& extension) { return fileKinds_.get(extension); }
    // The default folder of the kind that lists the extension, else the program folder.
    std::wstring GetFolderForExtension(const std::wstring& extension) const;
    // File names documents store (FileNames.cpp).
    // ResolveFilename into a caller's buffer of `size` units: 0 when the path
    // and its terminator fit; else -1 and an empty text.
    int ResolveFilenameToBuffer(const std::wstring& name, int size, wchar_t* buffer) override;
    // The path relative to the last folder of its kind (its own extension, else
    // `kind`) when it lies inside it; otherwise the path unchanged.
    std::string ToRelativeFilename(const std::string& path, const std::string& kind);
    // What a document stores for a chosen file of the kind `extension` (else its own): images
    // skin-relative through the resource manager; other files relative to the folder
    // ResolveFilename completes them against, when they lie inside it and the short name
    // resolves back to the same file; otherwise the path unchanged.
    std::string ResolveFilenameUtf8(const std::string& path, const std::string& extension) override;
    const FileKindTable& GetFileKinds() const { return fileKinds_; }
    void FileDialogAsync(bool open, std::vector<std::wstring> filters, const std::wstring& initialPath,
                         FileDialogCallback callback);
    void FileDialogForExtension(bool open, const std::wstring& extension, const std::wstring& initialPath,
                                FileDialogCallback callback) override;

    // Staged module files: the timer installs them from the folder the monitor watches.
    bool StartStagedModulesMonitor(const std::wstring& folder);
    bool HasStagedModulesMonitor() const { return stagedMonitor_.isRunning(); }

    // Links the application owns or follows.
    void SetUserInterface(IWBAppManaged* ui) { ui_ = ui; }
    IWBAppManaged* GetUserInterface() const { return ui_; }
    void AddAudioDriver(std::unique_ptr<AudioDriver> driver) { audioDrivers_.push_back(std::move(driver)); }
    const std::vector<std::unique_ptr<AudioDriver>>& GetAudioDrivers() const { return audioDrivers_; }
    // A driver installed before is destroyed.
    void SetMidiDriver(std::unique_ptr<IMidiDriver> driver) { midiDriver_ = std::move(driver); }
    IMidiDriver* GetMidiDriver() const { return midiDriver_.get(); }
    SynthRuntime_editor& GetRuntime() { return engine_.GetRuntime(); }
    EngineControl& GetEngine() { return engine_; }
    // Every output of every audio device, each device's list refreshed first (AudioDevices.cpp).
    std::vector<IO_output_info*> ListAudioDevices();
    // The device owning the first output named exactly as the "AudioOutDevice" setting; null when none.
    IO_base* FindAudioOutDevice();
    // An engine holds code of the module libraries while it exists: none may be unloaded then.
    bool IsEngineRunning() const { return engineRunning || engine_.IsEngineRunning(); }
    // Engine control: the render verbs set the rate and the latency compensation, restart the
    // engine and wait (bounded) while it runs.
    void SetLatencyCompensation(int value) { settings.latencyCompensation = value; }
    // Starts the engine from the current document (when there is one) and tells the user interface.
    void RestartEngine();
    // False when the engine rendered nothing for `stallLimit`, nothing in the run ends it, or a
    // stop was requested, before it finished; it is stopped then (EngineControl).
    bool WaitWhileEngineRuns(std::chrono::milliseconds stallLimit);
    // A message came from the engine (the engine-silence countdown starts again).
    void OnEngineActivity() { countdown_.OnEngineMessage(); }
    // The undo history of the current document; lives as long as the application.
    CommandMgr& GetCommandMgr() { return *undoHistory_; }
    // Start-up switches the undo history on or off from the settings.
    void EnableUndo(bool enabled);
    bool IsUndoEnabled() const;
    // 1 light, 2 dark, 0 as the system has it.
    int GetThemePreference() const { return themePreference_; }
    bool IsDspRebuildRequested() const { return dspRebuildRequested_; }
    bool HasTimer() const { return timerHelper_ != nullptr; }
    const CountdownCallback& GetCountdown() const { return countdown_; }

    AppSettings settings;
    std::wstring vendorName;
    // The command line's samples folder: the audio and SoundFont files' folder in place of "AudioPath".
    std::wstring samplesFolder;
    // Every message box becomes a line on standard output.
    bool dialogsToConsole = false;
    // While set, every message box shown is also kept here, with its type.
    struct ShownMessage
    {
        int type;
        std::wstring text;
    };
    std::vector<ShownMessage>* messagesShown = nullptr;
    // Raised by the staging-folder monitor; read and cleared by the timer.
    std::atomic<bool> stagedModulesChanged{false};
    // From a successful engine start until the engine reports that it finished.
    bool engineRunning = false;
    // Handles of the modules whose wires are highlighted as a loop, in path order.
    std::vector<int32_t> highlightedPath;

    // "Processor/Offline", which the document hears when the engine falls silent.
    static constexpr int processorOfflineHostControl = 59;

protected:
    // Kept for the settings file and applied to the theme manager.
    void SetThemePreference(int preference);
    void DestroyDocument();
    ModuleDatabaseSettings moduleDatabaseSettings() const;
    ModuleDatabaseEvents moduleDatabaseEvents();

private:
    void SetProcessorOffline(bool offline);

    // Declared first: it outlives the document, which may still record while it goes.
    std::unique_ptr<CommandMgr> undoHistory_;
    FileKindTable fileKinds_;
    std::unique_ptr<WirebenchDoc> document_;
    IWBAppManaged* ui_ = nullptr;
    bool dspRebuildRequested_ = true;
    EngineControl engine_{*this};
    std::vector<std::unique_ptr<AudioDriver>> audioDrivers_;
    std::unique_ptr<IMidiDriver> midiDriver_;
    CountdownCallback countdown_;
    bool inTimer_ = false;
    std::unique_ptr<AppTimerHelper> timerHelper_;
    int themePreference_ = 0;
    std::wstring stagingFolder_;
    StagedModulesMonitor stagedMonitor_{stagedModulesChanged};
};
