#pragma once
// One call each to draw a panel of the document's application into a device
// context, as the screenshot renderer needs it: the panel is made, connected to
// the application, laid out at the rectangle's size and drawn once at its place.
// `rect` is in the panel's DIPs, `scale` zooms everything on top of the
// context's own resolution (pass 1 for a target made at 96 x scale DPI).

#include "interfaces/DrawingApi.h"

class ApplicationBase;
class CDocOb;

namespace wirebench::panels
{
// The module browser: category tree and module list.
void drawModuleBrowser(ApplicationBase* application, gmpi::drawing::api::IDeviceContext* context,
                       const gmpi::drawing::Rect& rect, float scale = 1.0f, gmpi::api::IUnknown* host = nullptr);
// The properties panel showing `selected` (told to the application's listeners
// as the current object); null leaves the panel empty.
void drawPropertiesPanel(ApplicationBase* application, CDocOb* selected, gmpi::drawing::api::IDeviceContext* context,
                         const gmpi::drawing::Rect& rect, float scale = 1.0f, gmpi::api::IUnknown* host = nullptr);
} // namespace wirebench::panels
