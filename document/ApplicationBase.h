#pragma once
// What the document model needs of the application. The application object
// derives from this; the document layer never sees more of it. Main thread
// only.

#include "document/Notifier.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CContainer;
class CWirebenchDocBase;
namespace gmpi::hosting
{
class IWriteableQue;
class QueClientList;
} // namespace gmpi::hosting
class IUndoHistory;
class ModuleInsertTool;
namespace gmpi::api
{
class IDialogHost;
}

// Message box types the document passes.
namespace msgbox
{
inline constexpr int ok = 0;
inline constexpr int iconError = 0x10;
inline constexpr int iconWarning = 0x30;
} // namespace msgbox

class ApplicationBase : public Notifier
{
public:
    ~ApplicationBase() override = default;

    // A message for the user; the answer (0 while dialogs are logged).
    virtual int ShowMessageBox(const std::wstring& text, const std::wstring& caption, int type) = 0;
    // Marks the running engine for rebuilding at the next timer tick.
    virtual void RequestDspRebuild() = 0;
    // The engine watches pin `pinIndex` (DSP numbering) of `moduleHandle` and
    // answers to `replyHandle`; -1 stops watching.
    virtual void SendInspectedPin(int moduleHandle, int replyHandle, int pinIndex) = 0;
    // Records the view as open on the container and asks the user interface to show it.
    virtual void OpenView(CContainer* container, int viewType) = 0;
    // Opens a help page of the program's help file.
    virtual void ShowHelp(const std::wstring& page, int flag) = 0;
    virtual void OpenWithShell(const std::wstring& pathOrUrl) = 0;
    // A file name completed against the folder of its kind.
    virtual std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) = 0;
    // The inverse: the text a document stores for a chosen path (UTF-8) of that kind, the
    // application's short form where it has one; here the path unchanged.
    virtual std::string ResolveFilenameUtf8(const std::string& path, const std::string& /*extension*/) { return path; }
    // The program's folder, ending in a separator.
    virtual std::wstring GetApplicationFolder() = 0;
    // Folder of the factory module files (the help folder lives below it).
    virtual std::wstring GetPluginsFolder() = 0;
    // The undo history, or null while there is none.
    virtual IUndoHistory* GetUndoHistory() = 0;
    // Stops the audio engine and waits until it has stopped.
    virtual void StopSoundEngine() = 0;
    // Hands the values to the user interface (nothing to show on the command line).
    virtual void UpdateViews() = 0;
    // The vendor's four-character manufacturer code (preset files, exported plug-ins).
    virtual std::string GetVendor4charCode() const = 0;

    // What editing needs beyond the document; the defaults serve an
    // application without a user interface.
    // The current document, or null while there is none (the undo history and
    // file-dialog completions find the document through it).
    virtual CWirebenchDocBase* GetCurrentDocument() const { return nullptr; }
    virtual int GetSnapGridSize() const { return 8; }
    // The module the user picked for insertion; null when the application has no such tool.
    virtual ModuleInsertTool* GetModuleInsertTool() { return nullptr; }
    // The modules on a feedback loop, to be shown to the user.
    virtual void ShowFeedbackPath(const std::vector<int32_t>& /*moduleHandles*/) {}
    // Highlights the modules on a path; -3 clears the highlight.
    virtual bool HighlightModulePath(int /*mode*/, const std::vector<int32_t>* /*moduleHandles*/) { return false; }
    // Asks for one file of the extension; `completion` gets 1 and the chosen
    // path, or 2 when cancelled. Without a dialog host it is cancelled at once.
    using FileDialogCompletion = std::function<void(int code, const std::wstring& path)>;
    virtual void FileDialogForExtension(bool /*open*/, const std::wstring& /*extension*/,
                                        const std::wstring& initialPath, FileDialogCompletion completion)
    {
        if (completion)
            completion(2, initialPath);
    }
    // Where file dialogs of modules come from; null when there is none (as on the command line).
    virtual gmpi::api::IDialogHost* GetDialogHost() const { return nullptr; }
    // The vendor name for preset files; left as it is when the application has none.
    virtual void GetVendorName(std::wstring& /*name*/) const {}
    // Makes the proposal a valid vendor code, keeps it and answers it; here it is answered unchanged.
    virtual std::string SetVendor4charCode(const std::string& proposal) { return proposal; }
    // Scans the module folders and/or the prefab folders again.
    virtual void Rescan(bool /*modules*/, bool /*shellPlugins*/, bool /*prefabs*/) {}

    // The engine, as patch parameters and module GUIs reach it. Both queue services answer only
    // while an engine runs (null otherwise): the writer into the queue towards the engine, for
    // messages written at once, and that queue's list of waiting writers, which the application's
    // timer lets write.
    virtual gmpi::hosting::IWriteableQue* GetQueToDsp() { return nullptr; }
    virtual gmpi::hosting::QueClientList* GetDspQueWaitingList() { return nullptr; }
    // A message for the engine part of a module: 0 when queued, -1 when there is no engine or no room.
    virtual int SendMessageToGui(int32_t /*handle*/, int32_t /*messageId*/, int32_t /*size*/, const void* /*bytes*/)
    {
        return 0;
    }
    // One application tick: the queues to and from the engine, a pending rebuild.
    virtual bool OnTimer() { return true; }
    // ResolveFilename into a caller's buffer of `size` units; 0 when it fits.
    virtual int ResolveFilenameToBuffer(const std::wstring& /*name*/, int /*size*/, wchar_t* /*buffer*/) { return 0; }
};
