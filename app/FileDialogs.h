#pragma once
// File dialogs, as documents and modules ask for them: filters and start folder
// come from the file-kind table, and the chosen path reaches the caller made
// relative to its kind's default folder where it lies inside it. The dialogs
// themselves come from a dialog host that the user interface provides; without
// one (the command line has none) every dialog ends at once as cancelled.
// Main thread only.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/RefCounted.h"

#include <functional>
#include <string>
#include <vector>

class FileKindTable;

namespace gmpi::api
{
// Callback codes: a file was chosen, or the dialog was cancelled or never shown.
inline constexpr int fileChosen = 1;
inline constexpr int fileNotChosen = 2;
} // namespace gmpi::api

using FileDialogCallback = std::function<void(int code, const std::wstring& path)>;

// Reference-counted completion of one dialog: turns the chooser's answer into
// the caller's (code, path).
class FileDialogCompletionCallback final : public wb::RefCounted<gmpi::api::IFileDialogCallback>
{
public:
    explicit FileDialogCompletionCallback(FileDialogCallback callable) : callable_(std::move(callable)) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    void Finished(int32_t result, const char* path) override;

private:
    ~FileDialogCompletionCallback() = default;

    FileDialogCallback callable_;
};

// Shows the dialog. The callback is called exactly once: at once when no
// dialog can be made, else when the chooser finishes.
void runFileDialog(gmpi::api::IDialogHost* host, FileKindTable& kinds, bool open, std::vector<std::wstring> filters,
                   const std::wstring& initialPath, FileDialogCallback callback);

// One extension: "bmp" also offers png and svg; opening a prefab also offers project files.
std::vector<std::wstring> fileDialogFiltersForExtension(bool open, const std::wstring& extension);

// What the caller receives for a chosen file: relative to the kind's default
// folder when inside it (a .bmp image only by name), without a leading separator.
std::wstring deliveredFilePath(FileKindTable& kinds, const std::wstring& kindExtension, const std::wstring& chosen);
