/*
 * Routes interface queries: the two older factory ids go to older_, other ids and a null one to
 * newer_.
 */
#include "drawing/CairoUniversalFactory.h"

namespace gmpi::directx
{
int32_t UniversalFactory::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (iid && (*iid == GmpiDrawing_API::SE_IID_FACTORY_MPGUI || *iid == GmpiDrawing_API::SE_IID_FACTORY2_MPGUI))
        return older_.queryInterface(*iid, returnInterface);
    return newer_.queryInterface(iid, returnInterface);
}
} // namespace gmpi::directx
