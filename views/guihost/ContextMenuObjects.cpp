/*
 * Passes menu entries from the older item sink to the newer one, attaching the same callback to
 * each.
 */
#include "views/guihost/ContextMenuObjects.h"

namespace WB2
{
int32_t ContextMenuAdaptor::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!(iid == gmpi::IMpContextItemSink_iid) && !(iid == gmpi::iid::IMpUnknown))
        return gmpi::result::notSupported;
    *returnInterface = static_cast<gmpi::IMpContextItemSink*>(this);
    // No reference is added, so the pointer holds only while the adaptor itself lives.
    return gmpi::result::ok;
}

int32_t ContextMenuAdaptor::AddItem(const char* text, int32_t id, int32_t flags)
{
    return sink_ ? sink_->addItem(text, id, flags, callback_) : gmpi::result::fail;
}
} // namespace WB2
