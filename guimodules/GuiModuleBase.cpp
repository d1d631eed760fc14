/*
 * Supplies the default behaviour shared by GUI modules that draw: interface lookup, sizing, and
 * access to the hosts. The rectangle stored by arrange is what getClipArea reports, so it is empty
 * until the module has been arranged.
 */
#include "guimodules/GuiModuleBase.h"

#include "core/StaticTables.h"
#include "interfaces/GuiGraphicsApi.h"

#include <algorithm>

namespace wbgui
{
gmpi::drawing::Color srgbColour(int r, int g, int b)
{
    // The drawing colours are linear, so each byte is converted; alpha is fixed at 1.
    return {srgbByteToLinear(r), srgbByteToLinear(g), srgbByteToLinear(b), 1.0f};
}

int32_t GraphicsGuiBase::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi_gui_api::IMpGraphics_iid || iid == gmpi_gui_api::IMpGraphics2_iid ||
        iid == gmpi_gui_api::IMpGraphics3_iid || iid == gmpi_gui_api::IMpGraphics4_iid)
    {
        auto* graphics = static_cast<gmpi_gui_api::IMpGraphics4*>(this);
        // The caller receives a counted reference and has to release it. One pointer serves all
        // four graphics interface ids.
        graphics->addRef();
        *returnInterface = graphics;
        return 0;
    }
    return MpGuiBase2::queryInterface(iid, returnInterface);
}

int32_t GraphicsGuiBase::measure(gmpi::drawing::Size availableSize, gmpi::drawing::Size* returnDesiredSize)
{
    // Raises each side to at least 1: an offer of 0 x 30 becomes 1 x 30.
    if (returnDesiredSize)
        *returnDesiredSize = {std::max(availableSize.width, 1.0f), std::max(availableSize.height, 1.0f)};
    return 0;
}

int32_t GraphicsGuiBase::getClipArea(gmpi::drawing::Rect* returnRect)
{
    if (returnRect)
        *returnRect = rect_;
    return 0;
}

int32_t GraphicsGuiBase::moduleHandle() const
{
    int32_t handle = 0;
    // The second host is asked only when the first is absent.
    if (host_)
        host_->getHandle(&handle);
    else if (host2_)
        host2_->getHandle(&handle);
    return handle;
}

void GraphicsGuiBase::invalidate()
{
    void* found = nullptr;
    if (graphicsHost_ && graphicsHost_->queryInterface(gmpi_gui::IMpGraphicsHost_iid, &found) == 0 && found)
    {
        auto* host = static_cast<gmpi_gui::IMpGraphicsHost*>(found);
        host->invalidateRect(nullptr);
        // Balances the reference that queryInterface handed out.
        host->release();
    }
}
} // namespace wbgui
