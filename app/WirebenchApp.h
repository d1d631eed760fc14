#pragma once
// The command-line edition's application: the start-up in full, the options of
// the command line, the settings write-back and the shut-down. Main thread only.

#include "app/CWirebenchAppBase.h"
#include "document/ModuleInsertTool.h"
#include "moduledb/MessageSink.h"

#include <cstdint>
#include <string>
#include <vector>

struct CommandLineOptions;
class CContainer;
class CDocOb;

inline constexpr const wchar_t* dialogLoggingNotice = L"Logging dialogs to standard output.\n";

class WirebenchApp : public CWirebenchAppBase
{
public:
    // Becomes the process-wide application, and the module database's messages
    // reach its message service from now on.
    WirebenchApp();
    ~WirebenchApp() override;

    // Quiet, factory module folder, rescan and samples folder; before Initialise.
    void ApplyCommandLineOptions(const CommandLineOptions& options);

    // Settings file, folders, file kinds, timer, theme, drivers, module
    // database, staged module files and their monitor.
    bool Initialise() override;
    // Tells the listeners before (11) and after (13); the document goes whatever the answer.
    bool CloseDocument() override;
    // Frees the document, writes the settings file and stops the services.
    int Shutdown();
    // Folders from the file kinds and the last ten recent files; what this run changed since it
    // read the file (or last wrote it) is merged into the file as it is now. Once the settings
    // lock could not be taken, the run says so and writes no settings; a write that fails is said
    // once a run. Nothing is written while the data folder is not used.
    void SaveSettings();
    // The document goes to the most recent end of the recent files, and is written back with them.
    void AddRecentFile(const std::wstring& documentPath);

    // The current document as the command line sees it (WirebenchAppDocuments.cpp).
    // Opens the file as a new current document, remembered among the recent
    // files; null, with a message, when it cannot be loaded.
    WirebenchDoc* OpenDocument(const std::wstring& path);
    // Why the last OpenDocument that failed did; empty when it gave no reason.
    const std::wstring& LastOpenError() const { return lastOpenError_; }
    // The object with the handle in the current document; null without a document.
    CDocOb* FindDocObject(int32_t handle) const;
    // The document's root container; null without a document.
    CContainer* RootContainer() const;

    bool IsSnapEnabled() const override { return settings.snapEnabled; }
    ModuleInsertTool* GetModuleInsertTool() override { return &moduleInsertTool_; }

private:
    ModuleInsertTool moduleInsertTool_{this};
    // The settings as this run read or last wrote them, and the documents opened since.
    AppSettings settingsRead_;
    std::vector<std::wstring> documentsOpened_;
    bool settingsLockNotTaken_ = false;
    bool settingsWriteFailed_ = false; // said once a run
    // The settings file read was one its group may write (an earlier release's): written again 0600.
    bool settingsWriteAgain_ = false;
    MessageSink::Handler previousSink_;
    std::wstring lastOpenError_;
};

// The process-wide application, null before it is made and after it is gone.
CWirebenchAppBase* processApplication();

// For code without an application pointer (module hosts, the module database):
// the application's message service; nothing while there is no application.
void AppMessageBox(void* window, const std::wstring& text, const std::wstring& caption, int type);
