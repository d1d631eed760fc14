#pragma once
// What the screenshot renderer needs of the view it draws: the front panel or
// the structure view of one container, made without a window (ScreenshotViews.h).

#include "interfaces/DrawingApi.h"

#include <memory>

class CContainer;

namespace wb_cl
{
class HeadlessDrawingHost;

class IScreenshotView
{
public:
    virtual ~IScreenshotView() = default;

    // Builds the children from the container through a presenter of the view's type that never
    // writes a layout back into the document.
    virtual void present(CContainer* container) = 0;
    // The union of the visible children's non-empty layout rectangles (DIP); right <= left when none.
    virtual gmpi::drawing::Rect contentBounds() = 0;
    // Arranges the view to the image's view part and centres the given point at the given zoom.
    virtual void arrangeAt(gmpi::drawing::Rect viewPart, float zoom, gmpi::drawing::Point centre) = 0;
    // The view's own transform to its host.
    virtual gmpi::drawing::Matrix3x2 viewToHost() = 0;
    // Canvas, grid, then the children.
    virtual int32_t renderWithCanvas(gmpi::drawing::api::IDeviceContext* context) = 0;
    // The children only.
    virtual int32_t renderChildren(gmpi::drawing::api::IDeviceContext* context) = 0;
    // Lets go of the children and the hosts.
    virtual void unloadView() = 0;
    // After a fault inside its drawing: the presenter stops listening to the container, and the
    // view is kept, reachable and untouched, for the rest of the run.
    virtual void abandon() = 0;
};

// A screenshot view of the front panel (panel) or the structure view, initialised on the host.
std::unique_ptr<IScreenshotView> makeScreenshotView(bool panel, HeadlessDrawingHost& host);
} // namespace wb_cl
