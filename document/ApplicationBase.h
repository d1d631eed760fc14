#pragma once
// What the document model needs of the application. The application issue
// derives its application object from this; the document layer never sees
// more of it. Main thread only.

#include "document/Notifier.h"

#include <string>

class CContainer;
class IUndoHistory;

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
};
