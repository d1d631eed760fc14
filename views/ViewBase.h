#pragma once
// The root of one editor view of one container (front panel or structure
// view). Here: the editor base, the presenter it owns, its children, its
// transform to the host, and the operations its children call on it (view
// type, skin, invalidation, pointer capture, moves and layout requests, cable
// drags). The rebuild from the container's JSON, layout, drawing and input
// belong to the views built on this base. Main thread only.

#include "core/TimerService.h"
#include "editing/IPresenter.h"
#include "views/PluginEditor.h"
#include "views/ViewChild.h"

#include <memory>
#include <string>
#include <vector>

namespace WB2
{
class ModuleView;

using gmpi::drawing::Matrix3x2;

// The presenter's side of the view (IPresentedView) is the views' to build on this base.
class ViewBase : public gmpi::editor::PluginEditor, public gmpi::TimerClient, public IPresentedView
{
public:
    // Bounds (0, 0, width, height), identity transforms. Becomes the
    // constructing thread's current editor (see PluginEditor).
    ViewBase(float width, float height);
    // The presenter goes before the children its map points into.
    ~ViewBase() override;

    // 128 front panel, 256 structure view.
    virtual int getViewType() = 0;
    // The skin the view's container uses.
    virtual std::string getSkinName() = 0;
    // Begins dragging a new cable from the module view's pin; 0.
    virtual int32_t startCableDrag(ModuleView* from, int32_t pinId, Point fromPoint, Point toPoint) = 0;

    // Has the child invalidate its layout and marks the view's layout dirty. 0.
    virtual int32_t onChildLayoutInvalid(IViewChild* child);
    // The child takes the pointer: the input host's answer, -1 without one.
    virtual int32_t setCapture(IViewChild* child);
    // The input host's answer, -1 without one.
    virtual int32_t releaseCapture();
    // A rectangle of view coordinates, mapped to the host and invalidated there.
    virtual void invalidateRect(const Rect& rect);
    virtual void onChildMoved() {}
    virtual Matrix3x2 getViewTransform() { return viewTransform_; }
    // The patch cables drawn on a panel, as the hidden notifier GUI lists them (the
    // panel view reads the list; this base keeps nothing).
    virtual void onPatchCablesChanged(const char* /*bytes*/, int32_t /*length*/) {}
    // The view itself needs no ticks; a top view does.
    bool onTimer() override { return false; }

    // Takes ownership and tells the presenter its view.
    void setPresenter(IPresenter* presenter);
    IPresenter* getPresenter() const { return presenter_.get(); }
    IViewChild* captureOwner() const { return captureOwner_; }
    bool isLayoutDirty() const { return layoutDirty_; }
    Rect bounds() const { return viewBounds_; }

    std::vector<std::unique_ptr<IViewChild>> children;

protected:
    void setViewTransform(const Matrix3x2& transform);

    bool layoutDirty_ = false;
    IViewChild* captureOwner_ = nullptr;
    std::unique_ptr<IPresenter> presenter_;
    Rect viewBounds_;
    Matrix3x2 viewTransform_;
    Matrix3x2 inverseTransform_;
};
} // namespace WB2
