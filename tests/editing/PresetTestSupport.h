#pragma once
// Fixtures of the preset tests: an application whose dialogs end with a chosen path (a dialog
// host whose choosers record what they are asked and answer at once with result 0, and a
// one-extension dialog that answers 1 or waits until the test completes it), over a document with
// a real patch manager.

#include "ParameterTestSupport.h"

#include "interfaces/GmpiGuiApi.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace presettest
{
struct ChooserRecord
{
    int type = -1;
    std::vector<std::string> filters; // extension, then description, per filter: "ext|description"
    std::string proposedName;
    bool ran = false;
};

// Records into its record; RunAsync ends the dialog at once with the host's answer when there is one.
class RecordingChooser final : public gmpi::api::IFileDialog
{
public:
    RecordingChooser(std::shared_ptr<ChooserRecord> record, std::optional<std::string> answer)
        : record_(std::move(record)), answer_(std::move(answer))
    {
    }
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returned) override
    {
        if (iid && (*iid == gmpi::api::IFileDialog_iid || *iid == gmpi::api::IUnknown_iid))
        {
            *returned = static_cast<gmpi::api::IFileDialog*>(this);
            addRef();
            return 0;
        }
        *returned = nullptr;
        return -2;
    }
    int32_t addRef() override { return ++count_; }
    int32_t release() override
    {
        const int32_t left = --count_;
        if (left == 0)
            delete this;
        return left;
    }
    int32_t AddFilter(const char* extension, const char* description) override
    {
        record_->filters.push_back(std::string(extension) + "|" + description);
        return 0;
    }
    int32_t SetProposedName(const char* name) override
    {
        record_->proposedName = name;
        return 0;
    }
    int32_t SetStartFolder(const char*) override { return 0; }
    int32_t RunAsync(const gmpi::api::Rect*, gmpi::api::IFileDialogCallback* callback) override
    {
        record_->ran = true;
        callback->addRef();
        if (answer_)
            callback->Finished(0, answer_->c_str());
        else
            callback->Finished(1, nullptr);
        callback->release();
        return 0;
    }

private:
    ~RecordingChooser() = default;
    std::shared_ptr<ChooserRecord> record_;
    std::optional<std::string> answer_;
    int32_t count_ = 1;
};

struct RecordingDialogHost final : gmpi::api::IDialogHost
{
    int32_t MakeFileChooser(int32_t type, gmpi::api::IUnknown** chooser) override
    {
        made.push_back(std::make_shared<ChooserRecord>());
        made.back()->type = type;
        *chooser = new RecordingChooser(made.back(), answer);
        return 0;
    }
    // The preset commands make file choosers only.
    int32_t createTextEdit(const gmpi::api::Rect*, gmpi::api::IUnknown** out) override { return refuse(out); }
    int32_t createPopupMenu(const gmpi::api::Rect*, gmpi::api::IUnknown** out) override { return refuse(out); }
    int32_t createKeyListener(const gmpi::api::Rect*, gmpi::api::IUnknown*, gmpi::api::IUnknown** out) override
    {
        return refuse(out);
    }
    int32_t createStockDialog(int32_t, const char*, const char*, gmpi::api::IUnknown** out) override
    {
        return refuse(out);
    }
    // Lives in the application; never counted.
    int32_t queryInterface(const gmpi::api::Guid*, void** out) override
    {
        *out = nullptr;
        return -2;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    static int32_t refuse(gmpi::api::IUnknown** out)
    {
        *out = nullptr;
        return -2;
    }
    std::vector<std::shared_ptr<ChooserRecord>> made;
    // The path every dialog ends with; none: every dialog is cancelled.
    std::optional<std::string> answer;
};

struct PresetApplication : paramtest::EngineApplication
{
    PresetApplication() { resolveBase.clear(); }
    gmpi::api::IDialogHost* GetDialogHost() const override { return const_cast<RecordingDialogHost*>(&host); }
    void GetVendorName(std::wstring& name) const override
    {
        if (!vendorName.empty())
            name = vendorName;
    }
    void FileDialogForExtension(bool open, const std::wstring& extension, const std::wstring& initialPath,
                                FileDialogCompletion completion) override
    {
        dialogs.push_back({open, extension, initialPath});
        if (holdDialogs)
            held.push_back(std::move(completion));
        else if (completion)
            completion(1, chosen);
    }

    struct Dialog
    {
        bool open;
        std::wstring extension;
        std::wstring initialPath;
    };
    RecordingDialogHost host;
    std::wstring vendorName;
    std::vector<Dialog> dialogs;
    // What one-extension dialogs end with: result 1 and this path, at once or when the test says.
    std::wstring chosen;
    bool holdDialogs = false;
    std::vector<FileDialogCompletion> held;
};

struct PresetFixture : paramtest::ParameterFixture
{
    PresetFixture() : ParameterFixture(std::make_unique<PresetApplication>()) {}
    PresetApplication& app() { return static_cast<PresetApplication&>(application); }
};
} // namespace presettest
