#pragma once
// The outline, handles and (on a panel) grip strip a selected module shows in
// an editable view. Handle drags become grid-snapped, size-limited
// ResizeObject requests, grip drags DragSelection requests. It sits in the
// view's children right after the module it adorns and answers its handle.

#include "interfaces/DrawingApi.h"
#include "views/AdornerGeometry.h"
#include "views/ViewChild.h"

namespace WB2
{
class ModuleView;

class ResizeAdorner : public IViewChild
{
public:
    ResizeAdorner(ViewBase* parent, ModuleView* module);

    // IPresentedChild
    IPresenter* presenter() override;

    Size measure(Size available) override;
    // Follows the module: the rectangle given is ignored.
    void arrange(Rect finalRect) override;
    Rect getClipArea() override { return drawingRect_; }
    Rect getLayoutRect() override { return {position_.x, position_.y, position_.x + 10.0f, position_.y + 10.0f}; }
    void render(gmpi::drawing::api::IDeviceContext* context) override;
    bool hitTestRect(int32_t flags, Rect rect) override;
    float hitTestDistance(int32_t flags, Point point) override;
    int32_t setHover(bool mouseIsOver) override;
    int32_t hitTest(Point point, int32_t flags) override;
    int32_t onPointerDown(Point point, int32_t flags) override;
    int32_t onPointerMove(Point point, int32_t flags) override;
    int32_t onPointerUp(Point point, int32_t flags) override;
    int32_t onMouseWheel(Point, int32_t, int32_t) override { return -1; }
    int32_t populateContextMenu(Point, gmpi::api::IUnknown*) override { return -1; }
    int32_t onContextMenu(int32_t) override { return -1; }
    int32_t reservedOperation() override { return -1; }
    void deliverToGui(const GuiMessage&) override {}
    void disconnectGuiPins() override {}
    std::string getToolTip(Point) override { return {}; }
    int32_t getModuleHandle() override { return handle_; }
    bool getSelected() override { return false; }
    void setSelected(bool) override {}
    // Ignores the rectangle: recomputes the drawing rectangle and repaints.
    void setBounds(Rect rect) override;
    void setNodes(const std::vector<Point>&) override {}
    bool isVisible() override { return true; }
    bool isShown() override { return true; }
    bool isDraggable(bool) override { return false; }
    Point getPinPosition(int32_t, int32_t) override { return {}; }

    // The outline in view coordinates.
    virtual Rect getOutline();

    ModuleView* module() const { return module_; }
    bool hasGrip() const { return grip_; }
    // The handles in view coordinates.
    std::vector<AdornerHandle> handles();
    AdornerHit hitAt(Point point);

protected:
    virtual Rect computeDrawingRect();
    virtual bool isStructure() const { return false; }
    void place(Point moduleTopLeft);
    Rect guiRectInView() const;

    ViewBase* parent_;
    ModuleView* module_;
    int32_t handle_;
    Point dragPoint_;
    int32_t activeColumn_ = -1;
    int32_t activeRow_ = -1;
    gmpi::drawing::Color colour_;
    bool resizableX_ = false;
    bool resizableY_ = false;
    Point position_;
    Rect drawingRect_;
    bool grip_ = true;
};

// The structure view's adorner: no grip, the box's own outline shape.
class ResizeAdornerStructure : public ResizeAdorner
{
public:
    ResizeAdornerStructure(ViewBase* parent, ModuleView* module);
    Rect getOutline() override;

protected:
    Rect computeDrawingRect() override;
    bool isStructure() const override { return true; }
};
} // namespace WB2
