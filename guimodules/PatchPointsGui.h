#pragma once
// The GUI half of "WB Patch Point out" and "WB Patch Point in": a 20 x 20 socket
// that patch cables attach to. White disc, black hole, grey ring, and a grey
// hexagon turned by the module's handle, so that each patch point looks its
// own and a saved document draws the same every time.

#include "guimodules/GuiModuleBase.h"

class PatchPointsGui : public wbgui::Counted<wbgui::GraphicsGuiBase>
{
public:
    static void* CreateInstance();

    int32_t measure(gmpi::drawing::Size availableSize, gmpi::drawing::Size* returnDesiredSize) override;
    int32_t OnRender(gmpi::IMpUnknown* drawingContext) override;
    // A hit inside the socket's disc (edge included).
    int32_t hitTest(gmpi::drawing::Point point) override;

    static constexpr float radius = 9.0f;
};

// Draws and behaves as the out-socket.
class PatchPointsGuiIn final : public PatchPointsGui
{
public:
    static void* CreateInstance();
};
