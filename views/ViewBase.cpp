/*
 * Owns a view's ordered child list and applies the presenter's small updates to it, finding
 * children by module handle. Several children can share a handle, such as a module view and its
 * resize adorner, so some updates visit every match and others stop at the first. Raw pointers to
 * children (hover, capture, picker, layout clients) are cleared before the child they name is
 * destroyed. Redraw requests go through the view transform to the drawing host and are dropped
 * when there is none.
 */
#include "views/ViewBase.h"

#include "document/CUG2.h"
#include "drawing/MatrixMath.h"
#include "views/ConnectorViewBase.h"
#include "views/ModuleView.h"
#include "views/ResizeAdorner.h"

#include <algorithm>

namespace WB2
{
ViewBase::ViewBase(float width, float height) : viewBounds_{0.0f, 0.0f, width, height} {}

ViewBase::~ViewBase()
{
    // The raw pointers and the insert tool's callback go first, so nothing run by the teardown
    // below can reach them.
    hoverChild_ = nullptr;
    insertToolFinished_ = nullptr;
    captureOwner_ = nullptr;
    presenter_.reset();
    layoutClients_.clear();
    deleteAllChildren();
}

int32_t ViewBase::onChildLayoutInvalid(IViewChild* child)
{
    if (child)
        child->invalidateLayout();
    // The view is marked dirty even when no child is given.
    layoutDirty_ = true;
    return 0;
}

int32_t ViewBase::setCapture(IViewChild* child)
{
    captureOwner_ = child;
    return inputHost_ ? inputHost_->setCapture() : -1;
}

int32_t ViewBase::releaseCapture()
{
    captureOwner_ = nullptr;
    // The host's answer is kept across the hover update, which runs once no child owns the
    // capture.
    const int32_t answer = inputHost_ ? inputHost_->releaseCapture() : -1;
    updateHover(0);
    return answer;
}

void ViewBase::invalidateRect(const Rect& rect)
{
    if (!drawingHost_)
        return;
    // Two corners are enough while the transform only scales and moves: at scale 2 and offset (10,
    // 20), the rectangle (5, 5, 15, 10) becomes (20, 30, 40, 40).
    const Point topLeft = gmpi::directx::transformPoint(viewTransform_, {rect.left, rect.top});
    const Point bottomRight = gmpi::directx::transformPoint(viewTransform_, {rect.right, rect.bottom});
    const Rect hostRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    drawingHost_->invalidateRect(&hostRect);
}

void ViewBase::invalidateHostRect(const Rect* rect)
{
    if (!drawingHost_)
        return;
    drawingHost_->invalidateRect(rect ? rect : &viewBounds_);
}

void ViewBase::invalidateViewRect(const RectF& rect)
{
    invalidateRect({rect.left, rect.top, rect.right, rect.bottom});
}

float ViewBase::rasterizationScale()
{
    return drawingHost_ ? drawingHost_->getRasterizationScale() : 1.0f;
}

Point ViewBase::mapPointFromView(ViewBase*, Point point)
{
    return point;
}

ConnectorViewBase* ViewBase::createPatchCableView(int32_t, int32_t, int32_t)
{
    return nullptr;
}

void ViewBase::updatePatchCables()
{
    for (auto& child : children)
    {
        // Kind 0 is a patch cable; structure wires share the class and are passed over.
        if (auto* cable = dynamic_cast<ConnectorViewBase*>(child.get()); cable && cable->kind() == 0)
            cable->updateShown();
    }
}

void ViewBase::setPresenter(IPresenter* presenter)
{
    // Any presenter held before is deleted here. A null argument leaves the view without one.
    presenter_.reset(presenter);
    if (presenter_)
        presenter_->SetView(this);
}

void ViewBase::setViewTransform(const Matrix3x2& transform)
{
    viewTransform_ = transform;
    Matrix3x2 inverse;
    // A matrix with no inverse, such as one with zero scale, leaves the previous inverse in place.
    if (gmpi::directx::invertMatrix(transform, inverse))
        inverseTransform_ = inverse;
}

IPresentedChild* ViewBase::findChildView(int32_t handle)
{
    return presenter_ ? presenter_->FindChildView(handle) : nullptr;
}

void ViewBase::setHoverChild(IViewChild* child)
{
    // Without this test a child already under the pointer would be told to leave and enter again
    // on each call.
    if (child == hoverChild_)
        return;
    if (hoverChild_)
        hoverChild_->setHover(false);
    hoverChild_ = child;
    if (hoverChild_)
        hoverChild_->setHover(true);
}

// Unlike setHoverChild, this does not call the child, so it suits one that is going away.
void ViewBase::forgetHoverChild(IViewChild* child)
{
    if (hoverChild_ == child)
        hoverChild_ = nullptr;
}

// Has to run before the child is destroyed, as in removeChildView; a pointer missed here would
// dangle.
void ViewBase::forgetChild(IViewChild* child)
{
    if (hoverChild_ == child)
        hoverChild_ = nullptr;
    if (captureOwner_ == child)
        captureOwner_ = nullptr;
    if (modulePicker_ == child)
        modulePicker_ = nullptr;
    if (dragClicked_ == child)
        dragClicked_ = nullptr;
    if (patchAutomatorView_ == child)
        patchAutomatorView_ = nullptr;
    std::erase_if(layoutClients_, [child](ModuleView* v) { return static_cast<IViewChild*>(v) == child; });
}

// Leaves captureOwner_ alone; unload and the destructor clear it before they call this.
void ViewBase::deleteAllChildren()
{
    hoverChild_ = nullptr;
    modulePicker_ = nullptr;
    dragClicked_ = nullptr;
    patchAutomatorView_ = nullptr;
    layoutClients_.clear();
    // A child going may still ask its parent for the list: empty it first.
    std::vector<std::unique_ptr<IViewChild>> going;
    going.swap(children);
    // GUI pins are joined between modules, so all of them are disconnected before the first child
    // is destroyed.
    for (auto& child : going)
    {
        if (auto* module = dynamic_cast<ModuleView*>(child.get()))
            module->disconnectGuiPins();
    }
    going.clear();
}

void ViewBase::removeChildView(IViewChild* child)
{
    auto found = std::find_if(children.begin(), children.end(), [child](const auto& c) { return c.get() == child; });
    if (found == children.end())
        return;
    forgetChild(child);
    // The child is taken out of the list before it dies at the end of the function, so its
    // destructor never runs while its slot is still there. Nothing is redrawn here; a caller that
    // needs that must read the clip area beforehand.
    std::unique_ptr<IViewChild> going = std::move(*found);
    children.erase(found);
}

void ViewBase::bringChildToFront(IViewChild* child)
{
    auto found = std::find_if(children.begin(), children.end(), [child](const auto& c) { return c.get() == child; });
    // Last in the list is drawn on top. The others keep their order: bringing B forward turns A B
    // C D into A C D B.
    if (found != children.end())
        std::rotate(found, found + 1, children.end());
}

void ViewBase::sendChildToBack(IViewChild* child)
{
    auto found = std::find_if(children.begin(), children.end(), [child](const auto& c) { return c.get() == child; });
    // The reverse case: sending C back turns A B C D into C A B D.
    if (found != children.end())
        std::rotate(children.begin(), found, found + 1);
}

void ViewBase::openModulePicker(IViewChild* picker)
{
    if (!picker)
        return;
    // Closing the earlier picker first keeps it to one at a time. The new one is appended, so it
    // is drawn above the existing children and hit before them.
    closeModulePicker();
    children.emplace_back(picker);
    modulePicker_ = picker;
    invalidateRect(picker->getClipArea());
}

void ViewBase::closeModulePicker()
{
    IViewChild* picker = modulePicker_;
    if (!picker)
        return;
    // The area is read now because the picker no longer exists after removeChildView.
    const Rect area = picker->getClipArea();
    removeChildView(picker);
    modulePicker_ = nullptr;
    invalidateRect(area);
}

void ViewBase::closeNativeDialog()
{
    // Nothing here opens native dialogs; a host that does sets the holder and closes its window.
    nativeDialog_ = nullptr;
}

void ViewBase::unload()
{
    // The capture ends while the children still exist, since the hover update may look at them.
    // The hosts are released only after the children are gone, and the presenter is kept.
    if (captureOwner_ || draggingModules_)
    {
        captureOwner_ = nullptr;
        if (inputHost_)
            inputHost_->releaseCapture();
        updateHover(0);
    }
    deleteAllChildren();
    layoutClients_.clear();
    draggingModules_ = false;
    patchAutomatorView_ = nullptr;
    if (drawingHost_)
        drawingHost_->release();
    drawingHost_ = nullptr;
    if (inputHost_)
        inputHost_->release();
    inputHost_ = nullptr;
    nativeDialog_ = nullptr;
}

void ViewBase::setChildSelected(int32_t handle, bool selected)
{
    // Goes by index because adding an adorner can reallocate the list. Adorners carry their
    // module's handle and are skipped, so the selection lands on the module's own child.
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (child->getModuleHandle() != handle || dynamic_cast<ResizeAdorner*>(child))
            continue;
        child->setSelected(selected);
        if (selected)
        {
            // A hidden child is marked selected but gets no adorner; the search goes on for
            // another child with the handle.
            if (!child->isVisible())
                continue;
            auto* module = dynamic_cast<ModuleView*>(child);
            // Adorners only on an editable view, and never a second one for a handle.
            const bool adorned =
                std::any_of(children.begin(), children.end(),
                            [handle](const auto& c)
                            { return c->getModuleHandle() == handle && dynamic_cast<ResizeAdorner*>(c.get()); });
            if (module && !adorned && presenter_ && presenter_->IsEditable())
            {
                if (IViewChild* adorner = module->createAdorner(this))
                {
                    // The adorner is measured before its clip area is used for the redraw.
                    adorner->measure({0.0f, 0.0f});
                    children.emplace_back(adorner);
                    invalidateRect(adorner->getClipArea());
                    return;
                }
            }
            invalidateRect(child->getClipArea());
            return;
        }
        if (child->isVisible())
            invalidateRect(child->getClipArea());
        for (auto& other : children)
        {
            auto* adorner = dynamic_cast<ResizeAdorner*>(other.get());
            if (adorner && adorner->getModuleHandle() == handle)
            {
                invalidateRect(adorner->getClipArea());
                removeChildView(adorner);
                // Removing the adorner has invalidated the loop's iterators, so the loop must end
                // here.
                break;
            }
        }
        return;
    }
}

void ViewBase::setChildBounds(int32_t handle, const RectF& bounds)
{
    bool sizeChanged = false;
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        IViewChild* child = children[i].get();
        if (child->getModuleHandle() != handle)
            continue;
        // The layout rectangle is compared before and after, so what counts is the size the child
        // really took. Going from (10, 10, 60, 40) to (20, 10, 70, 40) is only a move, and the
        // connectors are not refreshed for it.
        const Rect before = child->getLayoutRect();
        child->setBounds({bounds.left, bounds.top, bounds.right, bounds.bottom});
        const Rect after = child->getLayoutRect();
        if (after.right - after.left != before.right - before.left ||
            after.bottom - after.top != before.bottom - before.top)
            sizeChanged = true;
    }
    if (sizeChanged)
        updateConnectors();
}

void ViewBase::setLineNodes(int32_t handle, const std::vector<DocPointF>& nodes)
{
    std::vector<Point> points;
    points.reserve(nodes.size());
    for (const DocPointF& n : nodes)
        points.push_back({n.x, n.y});
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (children[i]->getModuleHandle() == handle)
            children[i]->setNodes(points);
    }
}

void ViewBase::setLineHighlight(int32_t handle, int flags)
{
    for (auto& child : children)
    {
        if (child->getModuleHandle() != handle)
            continue;
        if (auto* line = dynamic_cast<ConnectorViewBase*>(child.get()))
            line->setHighlightFlags(flags);
        // The first child with the handle settles it, even if it is not a connector.
        return;
    }
}

void ViewBase::sendToModuleGui(void* message)
{
    if (!message)
        return;
    // The pointer must be to a ModuleGuiMessage, as the cast cannot check it. A handle the
    // presenter does not know gives null, and the message is dropped.
    const auto* m = static_cast<const ModuleGuiMessage*>(message);
    if (auto* child = dynamic_cast<IViewChild*>(findChildView(m->handle)))
        child->deliverToGui({m->id, m->size, m->data});
}

void ViewBase::removeChild(int32_t handle)
{
    if (hoverChild_ && hoverChild_->getModuleHandle() == handle)
        hoverChild_ = nullptr;
    auto first = std::find_if(children.begin(), children.end(),
                              [handle](const auto& c) { return c->getModuleHandle() == handle; });
    if (first == children.end())
        return;
    (*first)->disconnectGuiPins();
    // The matches are collected first because removeChildView erases from the list being walked.
    std::vector<IViewChild*> going;
    for (auto& child : children)
    {
        if (child->getModuleHandle() == handle)
            going.push_back(child.get());
    }
    for (IViewChild* child : going)
        removeChildView(child);
}

void ViewBase::removePatchCable(ConnectorViewBase* cable)
{
    // The cable is only compared by address until it is found in the list, so a pointer to one
    // already deleted is not followed. The child itself stays; the presenter is asked to remove
    // the connection between its two ends.
    const bool ours =
        std::any_of(children.begin(), children.end(), [cable](const auto& c) { return c.get() == cable; });
    if (ours && presenter_)
        presenter_->RemovePatchCable(cable->fromModule(), cable->fromPin(), cable->toModule(), cable->toPin());
}

void ViewBase::updateConnectors()
{
    for (std::size_t i = 0; i < children.size(); ++i)
    {
        if (auto* line = dynamic_cast<ConnectorViewBase*>(children[i].get()))
            line->refreshEndPoints();
    }
}
} // namespace WB2
