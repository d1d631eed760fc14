/*
 * Lets older GUI code use the newer file dialog, popup menu and text edit through the older
 * interfaces. Each adapter owns one newer object and passes settings on to it; ShowAsync makes a
 * bridge that the newer object calls back. The bridge stores the outcome in the adapter, where the
 * older callback can then read it. It also holds a reference to the adapter until completion, so
 * the adapter outlives a caller who lets go while the dialog is open. Completion breaks this ring
 * of references.
 */
#include "views/guihost/LegacyDialogAdapters.h"
#include "interfaces/IString.h"

#include <utility>

namespace WB2
{
namespace api = gmpi::api;
namespace legacy = gmpi_gui::legacy;

namespace
{
std::string textOf(const char* text)
{
    // Constructing a std::string from a null pointer is undefined, so null becomes empty text.
    return text ? text : "";
}

// The older completion code of a newer result.
int32_t legacyResult(int32_t result)
{
    // The reason is lost: 0 stays 0, while 1 and -1 both become -3.
    return result == 0 ? 0 : -3;
}

// Hands the text to a receiver's gmpi::IString; -2 when it has none.
int32_t giveText(gmpi::IMpUnknown* receiver, const std::string& text)
{
    gmpi::IString* string = nullptr;
    if (!receiver || receiver->queryInterface(gmpi::iid::IString, reinterpret_cast<void**>(&string)) != 0 || !string)
        return gmpi::result::notSupported;
    string->setData(text.data(), static_cast<int32_t>(text.size()));
    string->release();
    return gmpi::result::ok;
}

} // namespace

// Named, not anonymous: the bridges are members of classes the header declares.
namespace legacy_bridges
{
// What every bridge keeps: the adapter (one reference, given back at completion) and the older callback.
template <class Adapter> struct BridgeTarget
{
    // Takes over a reference the caller has already added to the adapter, but adds its own to the
    // callback; the destructor gives back what is left.
    BridgeTarget(Adapter* owner, gmpi_gui::ICompletionCallback* callback) : adapter(owner), completion(callback)
    {
        if (completion)
            completion->addRef();
    }
    ~BridgeTarget()
    {
        if (completion)
            completion->release();
        // Still set when the bridge dies without a completion; the callback is then not told.
        if (adapter)
            adapter->release();
    }
    void complete(int32_t result)
    {
        // Cleared first, so that a call arriving during OnComplete finds no adapter and the
        // destructor does not release it twice. owner keeps the adapter alive while the callback
        // reads its result.
        Adapter* owner = adapter;
        adapter = nullptr;
        if (completion)
            completion->OnComplete(legacyResult(result));
        // Letting the adapter go may end the dialog and with it the bridge: nothing may follow.
        if (owner)
            owner->release();
    }
    Adapter* adapter; // null once completed
    gmpi_gui::ICompletionCallback* completion;
};
} // namespace legacy_bridges

class LegacyFileDialogAdapter::CompletionBridge final : public gmpi::directx::RefCounted<api::IFileDialogCallback>
{
public:
    // The adapter's reference is the one its ShowAsync added.
    CompletionBridge(LegacyFileDialogAdapter* adapter, gmpi_gui::ICompletionCallback* callback)
        : target_(adapter, callback)
    {
    }
    int32_t queryInterface(const api::Guid* iid, void** returnInterface) override
    {
        return answer(iid, returnInterface, {&api::IFileDialogCallback_iid});
    }
    void Finished(int32_t result, const char* path) override
    {
        // A second completion finds the adapter gone and does nothing.
        if (!target_.adapter)
            return;
        // Stored before complete, because the older callback may ask for the path at once and the
        // bridge may be gone afterwards.
        target_.adapter->selectedPath_ = textOf(path);
        target_.complete(result);
    }

private:
    legacy_bridges::BridgeTarget<LegacyFileDialogAdapter> target_;
};

LegacyFileDialogAdapter::~LegacyFileDialogAdapter()
{
    if (dialog_)
        dialog_->release();
}

int32_t LegacyFileDialogAdapter::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&legacy::IMpFileDialog_iid});
}

int32_t LegacyFileDialogAdapter::AddExtension(const char* extension, const char* description)
{
    const std::string ext = textOf(extension);
    std::string text = textOf(description);
    // Extension "wav" without a description gives "wav Files", "*" gives "All Files", and the
    // description "Wave" gives "Wave Files".
    if (text.empty())
        text = ext == "*" ? "All" : ext;
    text += " Files";
    dialog_->AddFilter(ext.c_str(), text.c_str());
    return gmpi::result::ok;
}

int32_t LegacyFileDialogAdapter::SetInitialFilename(const char* fileName)
{
    dialog_->SetProposedName(textOf(fileName).c_str());
    return gmpi::result::ok;
}

int32_t LegacyFileDialogAdapter::setInitialDirectory(const char* folder)
{
    dialog_->SetStartFolder(textOf(folder).c_str());
    return gmpi::result::ok;
}

int32_t LegacyFileDialogAdapter::ShowAsync(gmpi_gui::ICompletionCallback* callback)
{
    addRef(); // held by the bridge until the dialog completes
    auto* bridge = new CompletionBridge(this, callback);
    dialog_->RunAsync(nullptr, bridge);
    // Drops the creator's reference; from here the bridge lives on those the dialog took. It is
    // kept until after RunAsync so that a dialog completing at once still finds its bridge.
    bridge->release();
    return gmpi::result::ok;
}

int32_t LegacyFileDialogAdapter::GetSelectedFilename(gmpi::IMpUnknown* returnString)
{
    return giveText(returnString, selectedPath_);
}

class LegacyMenuAdapter::CompletionBridge final : public gmpi::directx::RefCounted<api::IPopupMenuCallback>
{
public:
    CompletionBridge(LegacyMenuAdapter* adapter, gmpi_gui::ICompletionCallback* callback) : target_(adapter, callback)
    {
    }
    int32_t queryInterface(const api::Guid* iid, void** returnInterface) override
    {
        return answer(iid, returnInterface, {&api::IPopupMenuCallback_iid});
    }
    void onComplete(int32_t result, int32_t selectedId) override
    {
        if (!target_.adapter)
            return;
        target_.adapter->selectedId_ = selectedId;
        target_.complete(result);
    }

private:
    legacy_bridges::BridgeTarget<LegacyMenuAdapter> target_;
};

LegacyMenuAdapter::~LegacyMenuAdapter()
{
    if (menu_)
        menu_->release();
}

int32_t LegacyMenuAdapter::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&legacy::IMpPlatformMenu_iid});
}

int32_t LegacyMenuAdapter::AddItem(const char* text, int32_t id, int32_t flags)
{
    // Items wait here because the newer menu takes a callback with each one, and the bridge exists
    // only from ShowAsync on. The text is copied, so the caller's pointer need not last.
    items_.push_back({textOf(text), id, flags});
    return gmpi::result::ok;
}

int32_t LegacyMenuAdapter::SetAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2)
{
    menu_->setAlignment(alignment, reserved1, reserved2);
    return gmpi::result::ok;
}

int32_t LegacyMenuAdapter::ShowAsync(gmpi_gui::ICompletionCallback* callback)
{
    addRef(); // held by the bridge until the menu completes
    auto* bridge = new CompletionBridge(this, callback);
    // All items share one bridge; the id passed to onComplete tells which was chosen.
    for (const Item& item : items_)
        menu_->addItem(item.text.c_str(), item.id, item.flags, bridge);
    bridge->release();
    menu_->showAsync();
    return gmpi::result::ok;
}

class LegacyTextEditAdapter::CompletionBridge final : public gmpi::directx::RefCounted<api::ITextEditCallback>
{
public:
    CompletionBridge(LegacyTextEditAdapter* adapter, gmpi_gui::ICompletionCallback* callback)
        : target_(adapter, callback)
    {
    }
    int32_t queryInterface(const api::Guid* iid, void** returnInterface) override
    {
        return answer(iid, returnInterface, {&api::ITextEditCallback_iid});
    }
    void onChanged(const char* text) override
    {
        // A change reported after completion has no adapter to go to and is dropped.
        if (target_.adapter)
            target_.adapter->text_ = textOf(text);
    }
    // The result comes without text, so text_ keeps what the last onChanged brought, whatever the
    // result.
    void onComplete(int32_t result) override { target_.complete(result); }

private:
    legacy_bridges::BridgeTarget<LegacyTextEditAdapter> target_;
};

LegacyTextEditAdapter::~LegacyTextEditAdapter()
{
    if (textEdit_)
        textEdit_->release();
}

int32_t LegacyTextEditAdapter::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&legacy::IMpPlatformText_iid});
}

int32_t LegacyTextEditAdapter::SetText(const char* text)
{
    // Kept here too, so that GetText returns the starting text when no change is reported.
    text_ = textOf(text);
    textEdit_->setText(text_.c_str());
    return gmpi::result::ok;
}

int32_t LegacyTextEditAdapter::GetText(gmpi::IMpUnknown* returnString)
{
    return giveText(returnString, text_);
}

int32_t LegacyTextEditAdapter::ShowAsync(gmpi_gui::ICompletionCallback* callback)
{
    addRef(); // held by the bridge until the edit completes
    auto* bridge = new CompletionBridge(this, callback);
    textEdit_->showAsync(bridge);
    bridge->release();
    return gmpi::result::ok;
}

int32_t LegacyTextEditAdapter::SetAlignment(int32_t alignment, int32_t reserved1, int32_t reserved2)
{
    textEdit_->setAlignment(alignment, reserved1, reserved2);
    return gmpi::result::ok;
}

int32_t LegacyTextEditAdapter::SetTextSize(int32_t size, int32_t reserved1, int32_t reserved2)
{
    textEdit_->setTextSize(size, reserved1, reserved2);
    return gmpi::result::ok;
}
} // namespace WB2
