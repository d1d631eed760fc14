#pragma once
// The two small objects of a module's context menu: the callback that runs a
// function when an entry is chosen, and the sink through which an older GUI
// adds its entries to a menu of the newer family. Main thread only.

#include "sdk/GmpiGuiApi.h"
#include "sdk/GuiGraphicsApi.h"

#include <functional>

namespace gmpi::sdk
{
class PopupMenuCallback final : public gmpi::api::IPopupMenuCallback
{
public:
    // Created with one reference.
    explicit PopupMenuCallback(std::function<void(int32_t)> onChosen) : onChosen_(std::move(onChosen)) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return ++refCount_; }
    int32_t release() override;
    // Result 0: the function gets the chosen id; anything else does nothing.
    void onComplete(int32_t result, int32_t selectedId) override;

private:
    ~PopupMenuCallback() = default;

    std::function<void(int32_t)> onChosen_;
    int32_t refCount_ = 1;
};
} // namespace gmpi::sdk

namespace WB2
{
// Lives on the stack of the menu's population: not counted.
class ContextMenuAdaptor final : public gmpi::IMpContextItemSink
{
public:
    ContextMenuAdaptor(gmpi::api::IContextItemSink* sink, gmpi::api::IUnknown* callback)
        : sink_(sink), callback_(callback)
    {
    }

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    // Adds the entry to the menu, answering to the adaptor's callback.
    int32_t AddItem(const char* text, int32_t id, int32_t flags) override;

private:
    gmpi::api::IContextItemSink* sink_;
    gmpi::api::IUnknown* callback_;
};
} // namespace WB2
