/*
 * Holds what wires and cables share: the pins they join, the positions of both ends and the
 * pulling of a loose end. refreshEndPoints takes the ends from the modules, whereas pickUpEnd and
 * onPointerMove take one from the pointer; both ways finish in calcBounds. The parent's capture
 * decides whether pointer moves and releases apply, and endCableDrag hands the drop back to the
 * parent.
 */
#include "views/ConnectorViewBase.h"

#include "views/JsonRead.h"
#include "views/ViewBase.h"

#include <cmath>

namespace WB2
{
ConnectorViewBase::ConnectorViewBase(const Json::Value* node, ViewBase* parent) : ViewChild(node, parent)
{
    if (!node_)
        return;
    fromModule_ = json::readInt(*node_, "fMod");
    fromPin_ = json::readInt(*node_, "fPlg");
    toModule_ = json::readInt(*node_, "tMod");
    toPin_ = json::readInt(*node_, "tPlg");
    selected_ = json::readBool(*node_, "selected");
    highlightFlags_ = json::readInt(*node_, "highlightFlags");
}

bool ConnectorViewBase::isCaptureOwner() const
{
    return parent_ && parent_->captureOwner() == this;
}

void ConnectorViewBase::refreshEndPoints()
{
    IPresenter* p = presenter();
    if (!p)
        return;
    auto* fromView = dynamic_cast<IViewChild*>(p->FindChildView(fromModule_));
    auto* toView = dynamic_cast<IViewChild*>(p->FindChildView(toModule_));
    // With either module's view missing, neither end is moved.
    if (!fromView || !toView)
        return;
    auto parentOf = [](IViewChild* child) -> ViewBase*
    {
        auto* plain = dynamic_cast<ViewChild*>(child);
        return plain ? plain->parent() : nullptr;
    };
    auto mapped = [this, &parentOf](IViewChild* view, int32_t pin)
    {
        const Point point = view->getPinPosition(kind_, pin);
        ViewBase* owner = parentOf(view);
        // A pin position is in the coordinates of its module's own parent, so it is mapped when
        // the wire lives in a different view.
        return owner && owner != parent_ ? owner->mapPointFromView(parent_, point) : point;
    };
    const Point from = mapped(fromView, fromPin_);
    const Point to = mapped(toView, toPin_);
    // Unchanged ends skip the rebuild of the path.
    if (from.x != from_.x || from.y != from_.y || to.x != to_.x || to.y != to_.y)
    {
        from_ = from;
        to_ = to;
        calcBounds();
    }
}

void ConnectorViewBase::setHighlightFlags(int32_t flags)
{
    highlightFlags_ = flags;
    if (parent_)
    {
        // Moving the line may move its owner in the list; it stays alive.
        if (flags != 0)
            parent_->bringChildToFront(this);
        else
            parent_->sendChildToBack(this);
        parent_->invalidateRect(getClipArea());
    }
}

void ConnectorViewBase::updateShown()
{
    const bool now = isShown();
    if (now != shown_)
    {
        shown_ = now;
        if (parent_)
            parent_->invalidateRect(getClipArea());
    }
}

void ConnectorViewBase::pickUpEnd(int32_t end, Point point)
{
    // This covers the area before the end jumps to the pointer; the last call below covers the one
    // after.
    if (parent_)
        parent_->invalidateRect(getClipArea());
    draggedEnd_ = end;
    setDraggedPoint(point);
    if (parent_)
    {
        parent_->setCapture(this);
        parent_->startTimer();
    }
    calcBounds();
    if (parent_)
    {
        parent_->bringChildToFront(this);
        parent_->invalidateRect(getClipArea());
    }
}

void ConnectorViewBase::setDraggedPoint(Point point)
{
    if (draggedEnd_ == 0)
        from_ = point;
    else
        to_ = point;
}

int32_t ConnectorViewBase::onPointerMove(Point point, int32_t)
{
    if (!isCaptureOwner())
        return -1;
    setDraggedPoint(point);
    overDropPin_ = parent_->findCableDropTarget(this);
    calcBounds();
    return -1;
}

int32_t ConnectorViewBase::onPointerUp(Point point, int32_t)
{
    overDropPin_ = false;
    if (!isCaptureOwner())
        return -1;
    // Ends less than 6 apart both ways keep the drag going, so a plain click leaves the cable
    // following the pointer. With the fixed end at (100, 50), a loose end at (104, 53) stays
    // captured, while one at (107, 50) goes on to the checks below.
    if (std::fabs(from_.x - to_.x) < 6.0f && std::fabs(from_.y - to_.y) < 6.0f)
        return -1;
    // Swallows one release and clears the flag, so that the next one can drop the end.
    if (pickedByClick_)
    {
        pickedByClick_ = false;
        return -1;
    }
    // The timer and capture are given up before the parent settles the drop, and no member is used
    // after that.
    parent_->stopTimer();
    parent_->releaseCapture();
    parent_->endCableDrag(point, this, 0);
    return -1;
}

int32_t ConnectorViewBase::onContextMenu(int32_t itemId)
{
    if (itemId == 0 && parent_)
        parent_->removePatchCable(this);
    return -1;
}
} // namespace WB2
