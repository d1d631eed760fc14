#pragma once
// Every object a view lays out, draws and hit-tests is a child view behind
// IViewChild; ViewChild gives each operation its default. Coordinates are
// DIPs in the parent view's child space; results of pointer operations are
// 0 done, 1 handled, -1 not handled, -2 not supported. Main thread only.

#include "editing/IPresentedView.h"
#include "interfaces/DrawingApi.h"
#include "interfaces/GmpiGuiApi.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Json
{
class Value;
}

namespace WB2
{
class ViewBase;
class IViewChild;

using gmpi::drawing::Point;
using gmpi::drawing::Rect;
using gmpi::drawing::Size;
// A presenter's handle-to-view map, filled by a rebuild.
using ChildMap = std::map<int32_t, IPresentedChild*>;

// What the search for a drop pin needs of a dragged cable: its kind (0 a
// panel patch cable, 1 a structure wire) and its two ends; the end being
// dragged is 0 (from) or 1 (to).
struct CableEnds
{
    int32_t kind = 0;
    int32_t draggedEnd = 1;
    int32_t fromModule = -1;
    int32_t fromPin = -1;
    int32_t toModule = -1;
    int32_t toPin = -1;
};

// The best pin found so far while a cable end is dragged.
struct DropPin
{
    float distanceSquared = 0.0f;
    IViewChild* view = nullptr;
    int32_t pin = -1;
};

// A message for a module's GUI from its engine part.
struct GuiMessage
{
    int32_t id = 0;
    int32_t size = 0;
    const void* data = nullptr;
};

class IViewChild : public IPresentedChild
{
public:
    ~IViewChild() override = default;

    virtual Size measure(Size available) = 0;
    virtual void arrange(Rect finalRect) = 0;
    virtual Rect getClipArea() = 0;
    virtual Rect getLayoutRect() = 0;
    virtual void render(gmpi::drawing::api::IDeviceContext* context) = 0;
    virtual bool hasRenderLayers() { return false; }
    virtual void renderLayer(gmpi::drawing::api::IDeviceContext*, int32_t) {}
    virtual bool hitTestRect(int32_t flags, Rect rect) = 0;
    virtual float hitTestDistance(int32_t flags, Point point) = 0;
    virtual int32_t setHover(bool mouseIsOver) = 0;
    virtual int32_t hitTest(Point point, int32_t flags) = 0;
    virtual int32_t onPointerDown(Point point, int32_t flags) = 0;
    virtual int32_t onPointerMove(Point point, int32_t flags) = 0;
    virtual int32_t onPointerUp(Point point, int32_t flags) = 0;
    virtual int32_t onMouseWheel(Point point, int32_t flags, int32_t delta) = 0;
    virtual int32_t populateContextMenu(Point point, gmpi::api::IUnknown* menuItemSink) = 0;
    virtual int32_t onContextMenu(int32_t itemId) = 0;
    virtual int32_t reservedOperation() = 0;
    virtual void deliverToGui(const GuiMessage& message) = 0;
    virtual void disconnectGuiPins() = 0;
    virtual std::string getToolTip(Point point) = 0;
    virtual int32_t getModuleHandle() = 0;
    virtual bool getSelected() = 0;
    virtual void setSelected(bool selected) = 0;
    virtual void setBounds(Rect rect) = 0;
    virtual void setNodes(const std::vector<Point>& nodes) = 0;
    virtual void highlightHoveredPin() {}
    virtual bool isVisible() = 0;
    virtual bool isShown() = 0;
    virtual bool isDraggable(bool editable) = 0;
    // Offers this child's pin nearest the cable's dragged end, when nearer than the best so far.
    virtual void findCableDropPin(const CableEnds&, Point, DropPin&) {}
    virtual void reservedOperation2() {}
    virtual bool onCableDrop(Point, const CableEnds&, int32_t) { return false; }
    virtual Point getPinPosition(int32_t kind, int32_t pinId) = 0;
    virtual void invalidateLayout() {}
    virtual bool isLayoutInvalid() { return false; }
    virtual void updateLayout() {}
};

class ViewChild : public IViewChild
{
public:
    // The handle is read from the node's "handle" (0 when absent; -1 without a node).
    ViewChild(const Json::Value* node, ViewBase* parent);

    // IPresentedChild
    IPresenter* presenter() override;

    Size measure(Size available) override { return available; }
    void arrange(Rect finalRect) override { rect_ = finalRect; }
    Rect getClipArea() override { return rect_; }
    Rect getLayoutRect() override { return rect_; }
    // Touching edges overlap.
    bool hitTestRect(int32_t flags, Rect rect) override;
    float hitTestDistance(int32_t flags, Point point) override;
    int32_t setHover(bool) override { return 0; }
    // 0 inside the layout rectangle (edges included), else -1.
    int32_t hitTest(Point point, int32_t flags) override;
    int32_t onPointerDown(Point, int32_t) override { return -1; }
    int32_t onPointerMove(Point, int32_t) override { return -1; }
    int32_t onPointerUp(Point, int32_t) override { return -1; }
    int32_t onMouseWheel(Point, int32_t, int32_t) override { return -1; }
    int32_t populateContextMenu(Point, gmpi::api::IUnknown*) override { return -1; }
    int32_t onContextMenu(int32_t) override { return -1; }
    int32_t reservedOperation() override { return -1; }
    void deliverToGui(const GuiMessage&) override {}
    void disconnectGuiPins() override {}
    std::string getToolTip(Point) override { return {}; }
    int32_t getModuleHandle() override { return handle_; }
    bool getSelected() override { return selected_; }
    void setSelected(bool selected) override { selected_ = selected; }
    bool isVisible() override { return true; }
    bool isShown() override { return true; }
    bool isDraggable(bool editable) override { return editable; }
    Point getPinPosition(int32_t, int32_t) override { return {}; }

    ViewBase* parent() const { return parent_; }
    // The parent presenter's IsEditable; false without one.
    bool isEditable();
    // The drawing factory of the parent's drawing host; null without one.
    gmpi::drawing::api::IFactory* drawingFactory();

protected:
    bool selected_ = false;
    Rect rect_;
    const Json::Value* node_;
    int32_t handle_ = -1;
    ViewBase* parent_;
};

inline bool contains(const Rect& r, Point p)
{
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

inline Rect unionOf(const Rect& a, const Rect& b)
{
    return {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top, a.right > b.right ? a.right : b.right,
            a.bottom > b.bottom ? a.bottom : b.bottom};
}

inline bool overlaps(const Rect& a, const Rect& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}
} // namespace WB2
