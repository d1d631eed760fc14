#pragma once
// A container's own front panel drawn inside its module: a view root that is
// the plug-in GUI of the container's module view (and the GUI of
// "ContainerX"). It sizes itself to its content and shifts its coordinates
// so the content's top-left is its origin, keeps the module box in step when
// inner modules move, and maps points and transforms up to the top view.
// Shown on a panel while "Visible" or "Controls on Parent" is on, in a
// structure box while "Controls on Module" is on.

#include "views/GuiInterfaces.h"
#include "views/ViewBase.h"

namespace WB2
{
class SubView : public ViewBase, public ISubView
{
public:
    // Hosted by a container's module view on a view of that type (128 or 256).
    SubView(ModuleView* host, int parentViewType);
    // The module database's GUI of "ContainerX": no host, not shown.
    static void* CreateInstance();

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return ViewBase::addRef(); }
    int32_t release() override { return ViewBase::release(); }

    // ISubView
    void findCableDropPin(const CableEnds& cable, Point point, DropPin& best) override;
    bool acceptsRectHit() override { return isShown(); }
    void updateLayout() override { updateLayoutClients(); }

    int32_t initialize() override;
    void buildModules(const Json::Value& model, ChildMap& map) override { buildPanelModules(model, map); }
    int getViewType() override { return 128; }
    int32_t onChildLayoutInvalid(IViewChild* child) override;
    std::string getSkinName() override;
    int32_t setCapture(IViewChild* child) override;
    int32_t startCableDrag(ModuleView* from, int32_t pinId, Point fromPoint, Point toPoint) override;
    void onChildMoved() override;
    // A sub-view is rebuilt with its parent.
    void refresh(const Json::Value&, ChildMap&) override {}
    Point mapPointFromView(ViewBase* target, Point point) override;
    Matrix3x2 getViewTransform() override;
    bool isShown() override;
    void updatePatchCables() override;
    ConnectorViewBase* createPatchCableView(int32_t kind, int32_t moduleHandle, int32_t pinId) override;

    int32_t measure(const gmpi::api::Size* availableSize, gmpi::api::Size* returnDesiredSize) override;
    int32_t arrange(const gmpi::api::Rect* finalRect) override;
    int32_t render(gmpi::api::IUnknown* drawingContext) override;
    int32_t getClipArea(gmpi::api::Rect* returnRect) override;
    int32_t hitTest(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerDown(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerMove(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerUp(gmpi::api::Point point, int32_t flags) override;
    int32_t onMouseWheel(gmpi::api::Point point, int32_t flags, int32_t delta) override;
    int32_t populateContextMenu(gmpi::api::Point point, gmpi::api::IUnknown* menuItemSink) override;
    bool onTimer() override { return false; }

    Rect contentBounds() const { return contentBounds_; }
    ModuleView* hostView() const { return host_; }

    gmpi::editor::Pin<bool> controlsOnParent;
    gmpi::editor::Pin<bool> controlsOnModule;
    gmpi::editor::Pin<bool> visible;

private:
    SubView();
    void showStateChanged();
    ViewBase* parentView() const;
    // The hosting module's origin plus its GUI offset, in the parent view.
    Point hostOffset() const;
    void setOrigin(float left, float top);

    Rect contentBounds_{};
    Rect drawingBounds_{};
    int parentViewType_ = 0;
    ModuleView* host_ = nullptr;
    bool originSet_ = false;
};
} // namespace WB2
