#pragma once
// The root of one editor view of one container (front panel or structure
// view): the editor base, the presenter it owns and an ordered list of child
// views. It keeps no document state: every refresh throws the children away
// and rebuilds them from the container's view JSON, wires the module views'
// GUI pins to each other (inserting GUI datatype converters), orders the
// layout clients and lays the children out. Between refreshes the presenter
// drives small updates (selection, bounds, bend points, highlight, removal).
// Children are drawn first to last and hit last to first. Main thread only.

#include "core/TimerService.h"
#include "editing/IPresenter.h"
#include "views/PluginEditor.h"
#include "views/ViewChild.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace WB2
{
class ConnectorViewBase;
class ModuleView;

using gmpi::drawing::Matrix3x2;

class ViewBase : public gmpi::editor::PluginEditor, public gmpi::TimerClient, public IPresentedView
{
public:
    // Bounds (0, 0, width, height), identity transforms. Becomes the
    // constructing thread's current editor (see PluginEditor).
    ViewBase(float width, float height);
    // The presenter goes before the children its map points into.
    ~ViewBase() override;

    // Creates the module views and other children from the container's JSON.
    virtual void buildModules(const Json::Value& model, ChildMap& map) = 0;
    // 128 front panel, 256 structure view.
    virtual int getViewType() = 0;
    // Has the child invalidate its layout and marks the view's layout dirty. 0.
    virtual int32_t onChildLayoutInvalid(IViewChild* child);
    // A view that needs ticks (a top view) runs its timer between these.
    virtual void startTimer() {}
    virtual void stopTimer() {}
    // The skin the view's container uses.
    virtual std::string getSkinName() = 0;
    // The child takes the pointer: the input host's answer, -1 without one.
    virtual int32_t setCapture(IViewChild* child);
    // Begins dragging a new cable from the module view's pin; 0.
    virtual int32_t startCableDrag(ModuleView* from, int32_t pinId, Point fromPoint, Point toPoint);
    // A rectangle of view coordinates, mapped to the host and invalidated there.
    virtual void invalidateRect(const Rect& rect);
    virtual void onChildMoved() {}
    // A point of this view in the coordinates of `target` (an ancestor); unchanged here.
    virtual Point mapPointFromView(ViewBase* target, Point point);
    virtual Matrix3x2 getViewTransform() { return viewTransform_; }
    virtual bool isShown() { return true; }
    // Every patch cable re-checks whether it is shown.
    virtual void updatePatchCables();
    // A new connector for a cable or wire being pulled out of a pin (kind 1: a
    // structure wire); the caller owns it. Null: this view draws none.
    virtual ConnectorViewBase* createPatchCableView(int32_t kind, int32_t moduleHandle, int32_t pinId);
    // The view itself needs no ticks; a top view does.
    bool onTimer() override { return false; }

    // IPresentedView
    int viewType() const override { return const_cast<ViewBase*>(this)->getViewType(); }
    void refresh(const Json::Value& model, ChildMap& map) override;
    void setChildBounds(int32_t handle, const RectF& bounds) override;
    void setLineNodes(int32_t handle, const std::vector<DocPointF>& nodes) override;
    void setChildSelected(int32_t handle, bool selected) override;
    void removeChild(int32_t handle) override;
    void setLineHighlight(int32_t handle, int flags) override;
    void sendToModuleGui(void* message) override;
    void closeNativeDialog() override;
    void unload() override;
    void updateConnectors() override;
    void closeModulePicker() override;
    void invalidateViewRect(const RectF& rect) override;
    IPresenter* viewPresenter() override { return presenter_.get(); }

    // IDrawingClient: layout and drawing of the children.
    int32_t measure(const gmpi::api::Size* availableSize, gmpi::api::Size* returnDesiredSize) override;
    int32_t arrange(const gmpi::api::Rect* finalRect) override;
    int32_t render(gmpi::api::IUnknown* drawingContext) override;

    // Takes ownership and tells the presenter its view.
    void setPresenter(IPresenter* presenter);
    IPresenter* getPresenter() const { return presenter_.get(); }

    // The panel form of buildModules (front panels and sub-views).
    void buildPanelModules(const Json::Value& model, ChildMap& map);
    // The structure form of buildModules: boxes, panel views of modules without
    // visible pins, wires.
    void buildStructureModules(const Json::Value& model, ChildMap& map);
    // Joins the module views' GUI pins as the container's GUI wires say.
    void connectModules(const Json::Value& model, ChildMap& map);
    // The hidden "PatchAutomator" view, made on first call after a rebuild.
    ModuleView* getPatchAutomatorView(ChildMap& map);
    // Adds the hidden view that reports the panel's cable list.
    void addPatchCableNotifier(ChildMap& map);
    // Sorts the layout clients upstream first; a loop among them is reported to the presenter.
    void orderLayoutClients(ChildMap& map);
    // The patch cables drawn on a panel, from the cable list text.
    virtual void onPatchCablesChanged(const char* bytes, int32_t length);
    void removeChildView(IViewChild* child);
    void removePatchCable(ConnectorViewBase* cable);
    void bringChildToFront(IViewChild* child);
    void sendChildToBack(IViewChild* child);
    void forgetHoverChild(IViewChild* child);
    // The input host's answer, -1 without one.
    virtual int32_t releaseCapture();
    // A rectangle of host coordinates (the bounds when null) invalidated in the host.
    void invalidateHostRect(const Rect* rect = nullptr);
    // Updates the layout of each layout client that asks for it, in layout order.
    void updateLayoutClients();
    // The drawing host's rasterization scale; 1 without a host.
    float rasterizationScale();
    // The child under the pointer for these flags: the nearest within the hover limit.
    IViewChild* findHoverChild(Point point, int32_t flags);
    // Opens a child as the module picker (the view owns it from here).
    void openModulePicker(IViewChild* picker);

    // Input from the host (host coordinates).
    int32_t setHover(bool isMouseOverMe) override;
    int32_t hitTest(gmpi::api::Point, int32_t) override { return 0; }
    int32_t onPointerDown(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerMove(gmpi::api::Point point, int32_t flags) override;
    int32_t onPointerUp(gmpi::api::Point point, int32_t flags) override;
    int32_t onMouseWheel(gmpi::api::Point point, int32_t flags, int32_t delta) override;
    int32_t populateContextMenu(gmpi::api::Point point, gmpi::api::IUnknown* menuItemSink) override;
    int32_t onKeyPress(wchar_t c) override;
    // Recomputes the hover child at the last pointer position.
    void updateHover(int32_t flags);
    // Replays a pointer move at the last host position with flags 0.
    void refreshHover();
    // Moves the dragged end of the connector onto the nearest pin that takes it; true when one does.
    bool findCableDropTarget(ConnectorViewBase* connector);
    // Drops the connector's dragged end where it is: 1 connected, 0 not.
    int32_t endCableDrag(Point point, ConnectorViewBase* connector, int32_t flags);
    // Selects every child the rectangle touches.
    void selectInRect(int32_t flags, Rect rect);
    // The first connector with an end at that pin, and which end (0 from, 1 to; -1 none).
    ConnectorViewBase* findConnectorAtPin(int32_t moduleHandle, int32_t pin, int32_t& end);
    // The insert tool: the next pointer up places a module of that type.
    void setInsertTool(const std::string& moduleId, std::function<void()> finished);
    bool isDraggingModules() const { return draggingModules_; }

    IViewChild* captureOwner() const { return captureOwner_; }
    IViewChild* hoverChild() const { return hoverChild_; }
    IViewChild* modulePicker() const { return modulePicker_; }
    bool isLayoutDirty() const { return layoutDirty_; }
    bool isArranged() const { return arranged_; }
    Rect bounds() const { return viewBounds_; }
    const std::vector<ModuleView*>& layoutClients() const { return layoutClients_; }

    std::vector<std::unique_ptr<IViewChild>> children;

protected:
    // The size a placed child is given, measured the one way every view measures: a child whose
    // layout rectangle has no size is measured at 100 x 100 and its answer taken; any other at its
    // own size, and its answer taken when alwaysTake or more than tolerance off in either
    // direction. A taken answer is rounded up to whole DIPs and marks the size changed.
    struct MeasuredChild
    {
        float width = 0.0f;
        float height = 0.0f;
        bool changed = false;
    };
    static MeasuredChild measureChild(IViewChild* child, const Rect& layout, float tolerance, bool alwaysTake);
    // Patch cables and wires: not placed by the view, drawn in its own coordinates.
    static bool isConnector(IViewChild* child);

    void setViewTransform(const Matrix3x2& transform);
    // Sets the hover child, telling the old and the new one.
    void setHoverChild(IViewChild* child);
    // Forgets every non-owning pointer that names the child.
    void forgetChild(IViewChild* child);
    // Deletes every child and empties every pointer into them.
    void deleteAllChildren();
    IPresentedChild* findChildView(int32_t handle);
    Point toView(gmpi::api::Point hostPoint) const;
    // Finds the nearest drop pin for the connector's dragged end.
    DropPin searchDropPin(ConnectorViewBase* connector);

    Point dragStartPoint_;
    Point pointerInView_{-1.0f, -1.0f};
    Point pointerInHost_{-1.0f, -1.0f};
    bool searchingHover_ = false;
    std::string insertToolModuleId_;
    bool arranged_ = false;
    bool layoutDirty_ = false;
    std::vector<ModuleView*> layoutClients_;
    std::unique_ptr<IPresenter> presenter_;
    Rect viewBounds_;
    IViewChild* captureOwner_ = nullptr;
    IViewChild* hoverChild_ = nullptr;
    IViewChild* modulePicker_ = nullptr;
    bool draggingModules_ = false;
    IViewChild* dragClicked_ = nullptr;
    Point dragAccumulated_;
    Point dragClickedStart_;
    Matrix3x2 viewTransform_;
    Matrix3x2 inverseTransform_;
    gmpi::api::IUnknown* nativeDialog_ = nullptr;
    ModuleView* patchAutomatorView_ = nullptr;
    std::function<void()> insertToolFinished_;
};
} // namespace WB2
