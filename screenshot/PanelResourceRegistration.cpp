#include "screenshot/PanelResourceRegistration.h"

#include "screenshot/ScreenshotRenderer.h"

#include <string>

// The panel is drawn once into an image nobody keeps: drawing is what makes the module GUIs ask
// the resource manager for their skin files. A panel that cannot be drawn registers what it got to.
void registerPanelResources(CContainer& container)
{
    std::string error;
    wb_cl::renderScreenshotImage(
        &container, "panel", false, 1.0f, [](gmpi::drawing::api::IBitmapRenderTarget&) {}, false, false, &error);
}
