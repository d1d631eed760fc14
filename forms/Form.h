#pragma once
// The top-level object of the forms toolkit: what a host sees of a panel. One
// counted object answers the editor, input-client and drawing-client
// interfaces; it owns the views its Body declares, the display and mouse lists
// they link into and the environment of named states, draws itself, routes
// pointer and key input and refreshes changed views on a 16 ms timer.
// Main thread only.

#include "core/TimerService.h"
#include "forms/Views.h"
#include "interfaces/GmpiGuiApi.h"
#include "interfaces/RefCounted.h"

#include <functional>
#include <string>

namespace gmpi::ui
{
namespace primitive = gmpi::forms::primitive;

class Form : public wb::RefCounted<gmpi::api::IDrawingClient, gmpi::api::IInputClient, gmpi::api::IEditor>,
             public gmpi::TimerClient,
             public primitive::IPointerBoss,
             public primitive::displayList,
             public primitive::mouseList,
             public gmpi::ui::builder::ViewParent,
             public primitive::IVisualParent,
             public primitive::IMouseParent
{
public:
    Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // IUnknown, shared by the three faces.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;

    // One host for all three faces: the drawing host, the input host and the dialog host are asked of it.
    int32_t setHost(gmpi::api::IUnknown* host) override;
    int32_t open(gmpi::api::IUnknown* host) override { return setHost(host); }
    int32_t attach(gmpi::api::IUnknown* host) override { return setHost(host); }

    // IDrawingClient
    int32_t measure(const gmpi::drawing::Size*, gmpi::drawing::Size*) override { return gmpi::result::notSupported; }
    int32_t arrange(const gmpi::drawing::Rect*) override { return gmpi::result::notSupported; }
    int32_t render(gmpi::api::IUnknown* drawingContext) override;
    int32_t getClipArea(gmpi::drawing::Rect*) override { return gmpi::result::notSupported; }

    // IInputClient
    int32_t setHover(bool isMouseOverMe) override;
    int32_t hitTest(gmpi::drawing::Point, int32_t) override { return gmpi::result::ok; }
    int32_t onPointerDown(gmpi::drawing::Point point, int32_t flags) override;
    int32_t onPointerMove(gmpi::drawing::Point point, int32_t flags) override;
    int32_t onPointerUp(gmpi::drawing::Point point, int32_t flags) override;
    int32_t onMouseWheel(gmpi::drawing::Point point, int32_t flags, int32_t delta) override;
    int32_t populateContextMenu(gmpi::drawing::Point, gmpi::api::IUnknown*) override
    {
        return gmpi::result::notSupported;
    }
    int32_t onKeyPress(wchar_t c) override;

    // IEditor
    int32_t initialize() override { return gmpi::result::notSupported; }
    int32_t setPin(int32_t, int32_t, int32_t, const void*) override { return gmpi::result::notSupported; }
    int32_t notifyPin(int32_t, int32_t) override { return gmpi::result::notSupported; }

    // The timer: refreshes what changed, keeps ticking.
    bool onTimer() override
    {
        update();
        return true;
    }

    // IPointerBoss
    int32_t captureMouse(std::function<void(gmpi::drawing::Size)> f) override;

    // IVisualParent
    void invalidate(const gmpi::drawing::Rect& r) override;
    gmpi_forms::Environment* getEnvironment() override { return &environment; }
    primitive::displayList& getDisplayList() override { return *this; }
    gmpi::drawing::Matrix3x2 getTransform() override { return {}; }

    // IMouseParent
    void forwardToParent() override {}
    primitive::mouseList& getMouseList() override { return *this; }

    // Each kind of form declares its views here.
    virtual void Body() = 0;
    // Destroys the views, declares them again from Body, lays them out and renders them.
    virtual void rebuild();
    // Renders the views that changed; a theme change re-renders every view.
    void update();
    void setKeyHandler(std::function<void(const std::string&)> handler) { keyHandler = std::move(handler); }
    void invalidateAll();
    // Drops the views and empties both lists (the primitives belong to the views).
    void destroyViews();

    gmpi::api::IDrawingHost* drawingHost = nullptr;
    gmpi::api::IInputHost* inputHost = nullptr;
    std::function<void(const std::string&)> keyHandler;
    std::function<void(gmpi::drawing::Size)> captureCallback;
    int32_t themeGeneration = 0;
    gmpi_forms::Environment environment;

protected:
    // Destroyed through release: the views go before the environment's named states,
    // so no reference is left attached to a freed state.
    ~Form() override;
};
} // namespace gmpi::ui
