#pragma once
// The sink through which an older GUI adds its entries to a context menu of
// the newer family; the entries' callback is sdk/PopupMenuCallback.h.
// Main thread only.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/GuiGraphicsApi.h"
#include "sdk/PopupMenuCallback.h"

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
