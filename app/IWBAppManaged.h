#pragma once
// The application's link to a user interface. The command line's stub answers
// that there is no window and no dialog host, and ignores everything else.
// Main thread only.

#include <string>

class CContainer;
class CDocOb;
namespace gmpi::api
{
class IDialogHost;
}

class IWBAppManaged
{
public:
    virtual ~IWBAppManaged() = default;
    // Owner of message boxes; null for none.
    virtual void* GetParentWindow() = 0;
    // Where file dialogs come from; null for none (every dialog is then cancelled).
    virtual gmpi::api::IDialogHost* GetDialogHost() = 0;
    virtual void SetTexts(const std::wstring& first, const std::wstring& second) = 0;
    // A message box, used only while dialogs are not logged to standard output.
    virtual int ShowMessage(const std::wstring& text, int type) = 0;
    // A named state changed, such as "EngineRunning".
    virtual void OnStateChanged(const std::string& name) = 0;
    virtual void OpenView(CContainer* container, int viewType) = 0;
    // What the application passes on for the document (three values, any meaning).
    virtual void Forward(int first, int second, void* data) = 0;
    // Staged module files were installed.
    virtual void ModuleFilesInstalled() = 0;
    virtual void ObjectFlagsChanged(CDocOb* object, int flags, int value) = 0;
};
