/*
 * Hands out the callback's interface with a reference added for the caller, and passes a chosen
 * entry's id to the stored function.
 */
#include "sdk/PopupMenuCallback.h"

namespace gmpi::sdk
{
int32_t PopupMenuCallback::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // The out pointer is already null here, so a refused request leaves no stale value.
    if (!iid || (!(*iid == gmpi::api::IPopupMenuCallback_iid) && !(*iid == gmpi::api::IUnknown_iid)))
        return gmpi::result::notSupported;
    *returnInterface = static_cast<gmpi::api::IPopupMenuCallback*>(this);
    addRef();
    return gmpi::result::ok;
}

void PopupMenuCallback::onComplete(int32_t result, int32_t selectedId)
{
    if (result == 0 && onChosen_)
        onChosen_(selectedId);
}
} // namespace gmpi::sdk
