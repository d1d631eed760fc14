#pragma once
// Native dialogs of the newer family presented to older GUIs: a file dialog,
// a popup menu and a text edit, each with a completion bridge that turns the
// newer completion into the older one (0 done, -3 cancelled). An adapter stays
// alive until its dialog completes, even when the GUI lets it go right after
// showing it. Main thread only.

#include "drawing/DrawingObject.h"
#include "interfaces/GmpiGuiApi.h"
#include "interfaces/GuiGraphicsApi.h"
#include "interfaces/LegacyObject.h"

#include <string>
#include <vector>

namespace WB2
{
class LegacyFileDialogAdapter final : public wb::LegacyRefCounted<gmpi_gui::legacy::IMpFileDialog>
{
public:
    // Takes over the reference to the dialog.
    explicit LegacyFileDialogAdapter(gmpi::api::IFileDialog* dialog) : dialog_(dialog) {}
    ~LegacyFileDialogAdapter() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    // An empty description becomes "All" for "*", else the extension; " Files" follows.
    int32_t AddExtension(const char* extension, const char* description) override;
    int32_t SetInitialFilename(const char* fileName) override;
    int32_t setInitialDirectory(const char* folder) override;
    int32_t ShowAsync(gmpi_gui::ICompletionCallback* callback) override;
    int32_t GetSelectedFilename(gmpi::IMpUnknown* returnString) override;

    class CompletionBridge;

private:
    gmpi::api::IFileDialog* dialog_;
    std::string selectedPath_;
};

class LegacyMenuAdapter final : public wb::LegacyRefCounted<gmpi_gui::legacy::IMpPlatformMenu>
{
public:
    // Takes over the reference to the menu.
    explicit LegacyMenuAdapter(gmpi::api::IPopupMenu* menu) : menu_(menu) {}
    ~LegacyMenuAdapter() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    // Kept until the menu is shown.
    int32_t AddItem(const char* text, int32_t id, int32_t flags) override;
    int32_t SetAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2) override;
    int32_t ShowAsync(gmpi_gui::ICompletionCallback* callback) override;
    int32_t GetSelectedId() override { return selectedId_; }

    class CompletionBridge;

private:
    struct Item
    {
        std::string text;
        int32_t id;
        int32_t flags;
    };
    gmpi::api::IPopupMenu* menu_;
    int32_t selectedId_ = -1;
    std::vector<Item> items_;
};

class LegacyTextEditAdapter final : public wb::LegacyRefCounted<gmpi_gui::legacy::IMpPlatformText>
{
public:
    // Takes over the reference to the text edit.
    explicit LegacyTextEditAdapter(gmpi::api::ITextEdit* textEdit) : textEdit_(textEdit) {}
    ~LegacyTextEditAdapter() override;

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t SetText(const char* text) override;
    int32_t GetText(gmpi::IMpUnknown* returnString) override;
    int32_t ShowAsync(gmpi_gui::ICompletionCallback* callback) override;
    int32_t SetAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2) override;
    int32_t SetTextSize(int32_t size, int32_t reserved1, int32_t reserved2) override;

    class CompletionBridge;

private:
    gmpi::api::ITextEdit* textEdit_;
    std::string text_;
};
} // namespace WB2
