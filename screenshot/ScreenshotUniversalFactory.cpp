/*
 * Routes a request for a factory by its interface id to the adapter, to this object or to the
 * universal factory.
 */
#include "screenshot/ScreenshotUniversalFactory.h"

namespace wb_cl
{
int32_t ScreenshotUniversalFactory::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!iid)
        return gmpi::result::notSupported;
    if (*iid == GmpiDrawing_API::SE_IID_FACTORY_MPGUI || *iid == GmpiDrawing_API::SE_IID_FACTORY2_MPGUI)
        return legacy_.queryInterface(*iid, returnInterface);
    // Answered here so that a caller asking for the base interface gets this router and not the
    // universal factory behind it.
    if (*iid == gmpi::api::IUnknown_iid)
    {
        *returnInterface = static_cast<gmpi::api::IUnknown*>(this);
        return gmpi::result::ok;
    }
    return universal_ ? universal_->queryInterface(iid, returnInterface) : gmpi::result::notSupported;
}
} // namespace wb_cl
