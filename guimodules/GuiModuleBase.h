#pragma once
// Shared parts of the GUI halves built into the program: one reference count
// over all interfaces of the object, and the older drawing context a render
// call is given.

#include "interfaces/GuiGraphicsApi.h"
#include "interfaces/LegacyDrawingApi.h"
#include "interfaces/RefCounted.h"
#include "sdk/MpGuiBase2.h"

#include <cstdint>
#include <utility>

namespace wbgui
{
// Counts references on behalf of every interface of a GUI object (one at construction); deletes it at 0.
template <class Base> using Counted = wb::RefCounted<Base>;

// One reference to an object of the older drawing interface, released at the end of the scope.
template <class T> class Held
{
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held()
    {
        if (object_)
            object_->release();
    }
    T** put() { return &object_; }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

// The older device context behind whatever context interface a render call was given; null without one.
inline GmpiDrawing_API::IMpDeviceContext* legacyContextOf(gmpi::IMpUnknown* drawingContext,
                                                          Held<GmpiDrawing_API::IMpDeviceContext>& held)
{
    if (!drawingContext)
        return nullptr;
    void* found = nullptr;
    if (drawingContext->queryInterface(GmpiDrawing_API::SE_IID_DEVICECONTEXT_MPGUI, &found) != 0 || !found)
        return nullptr;
    *held.put() = static_cast<GmpiDrawing_API::IMpDeviceContext*>(found);
    return held.get();
}

// A solid brush of an sRGB colour (bytes), opaque.
gmpi::drawing::Color srgbColour(int r, int g, int b);

// A GUI of the older family that draws: its graphics faces answer with the defaults (measure as
// offered, at least 1 x 1; no pointer handling); subclasses draw and hit-test.
class GraphicsGuiBase : public gmpi_gui::MpGuiGfxBase, public gmpi_gui_api::IMpGraphics4
{
public:
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;

    int32_t measure(gmpi::drawing::Size availableSize, gmpi::drawing::Size* returnDesiredSize) override;
    int32_t arrange(gmpi::drawing::Rect finalRect) override
    {
        rect_ = finalRect;
        return 0;
    }
    int32_t onPointerDown(int32_t, gmpi::drawing::Point) override { return -2; }
    int32_t onPointerMove(int32_t, gmpi::drawing::Point) override { return -2; }
    int32_t onPointerUp(int32_t, gmpi::drawing::Point) override { return -2; }
    int32_t hitTest(gmpi::drawing::Point) override { return 0; }
    int32_t getToolTip(gmpi::drawing::Point, gmpi::IMpUnknown*) override { return -2; }
    int32_t hitTest2(int32_t, gmpi::drawing::Point point) override { return hitTest(point); }
    int32_t onMouseWheel(int32_t, int32_t, gmpi::drawing::Point) override { return -2; }
    int32_t setHover(bool) override { return 0; }
    int32_t getClipArea(gmpi::drawing::Rect* returnRect) override;

    // The module's handle as its GUI host reports it; 0 without a host.
    int32_t moduleHandle() const;
    // Asks the graphics host to draw the module again.
    void invalidate();

protected:
    gmpi::drawing::Rect rect_{};
};
} // namespace wbgui
