/*
 * Draws a panel once into a given device context: the panel is built, connected to the
 * application, arranged, rendered and released. Both entry points share drawAt, which places the
 * panel and then restores the context's transform and clip. Nothing is kept between calls, and a
 * null context ends the call before a panel is made.
 */
#include "panels/PanelDrawing.h"

#include "document/ApplicationBase.h"
#include "panels/ModuleBrowser.h"
#include "panels/PropertiesBrowser.h"

namespace wirebench::panels
{
namespace
{
// Draws an arranged form at the rectangle, clipped to it, and gives the form back.
template <class Panel>
void drawAt(Panel* panel, gmpi::drawing::api::IDeviceContext* context, const gmpi::drawing::Rect& rect, float scale)
{
    const gmpi::drawing::Rect local{0.0f, 0.0f, rect.right - rect.left, rect.bottom - rect.top};
    panel->arrange(&local);
    gmpi::drawing::Matrix3x2 saved;
    context->getTransform(&saved);
    // Scales first, then shifts by the scaled corner: with scale 2 and rect.left 10, local x 5
    // lands at 5 * 2 + 20 = 30, which is (10 + 5) * 2.
    const gmpi::drawing::Matrix3x2 place{scale, 0.0f, 0.0f, scale, rect.left * scale, rect.top * scale};
    const auto moved = gmpi::forms::primitive::combine(place, saved);
    context->setTransform(&moved);
    context->pushAxisAlignedClip(&local);
    panel->render(context);
    context->popAxisAlignedClip();
    context->setTransform(&saved);
}
} // namespace

void drawModuleBrowser(ApplicationBase* application, gmpi::drawing::api::IDeviceContext* context,
                       const gmpi::drawing::Rect& rect, float scale, gmpi::api::IUnknown* host)
{
    if (!context)
        return;
    auto* browser = new ModuleBrowser(application);
    if (host)
        browser->setHost(host);
    browser->connectToApplication();
    drawAt(browser, context, rect, scale);
    browser->release();
}

void drawPropertiesPanel(ApplicationBase* application, CDocOb* selected, gmpi::drawing::api::IDeviceContext* context,
                         const gmpi::drawing::Rect& rect, float scale, gmpi::api::IUnknown* host)
{
    if (!context)
        return;
    auto* panel = new PropertiesBrowser(application);
    if (host)
        panel->setHost(host);
    panel->connectToApplication();
    // The panel's model hears this message only once it is a listener, so it must follow
    // connectToApplication.
    if (selected && application)
        application->Notify(notify::currentObject, selected);
    drawAt(panel, context, rect, scale);
    panel->release();
}
} // namespace wirebench::panels
