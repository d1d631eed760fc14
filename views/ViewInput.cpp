// Pointer, wheel, key and context-menu input of the view root: which child
// gets an event, rubber-band selection, grid-snapped module drags, cable and
// wire drags and drops, the insert tool and the arrow-key nudge. Every change
// to the document goes through the presenter.

#include "views/ViewBase.h"

#include "drawing/MatrixMath.h"
#include "views/ConnectorViewBase.h"
#include "views/ModuleView.h"
#include "views/PatchCableView.h"
#include "views/PointerRules.h"
#include "views/SelectionDragBox.h"
#include "views/ViewGeometry.h"

#include "core/TextEncoding.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace
{
constexpr float dropSearchSquared = 576.0f; // 24 DIPs
constexpr int32_t escapeKey = 27;
} // namespace

Point ViewBase::toView(gmpi::api::Point hostPoint) const
{
    return gmpi::directx::transformPoint(inverseTransform_, hostPoint);
}

IViewChild* ViewBase::findHoverChild(Point point, int32_t flags)
{
    std::vector<float> distances;
    distances.reserve(children.size());
    for (std::size_t i = 0; i < children.size(); ++i)
        distances.push_back(children[i]->hitTestDistance(flags, point));
    // The choice among the distances belongs to hoverChildIndex; a negative index means that no
    // child is hovered.
    const int32_t index = hoverChildIndex(distances);
    return index < 0 ? nullptr : children[static_cast<std::size_t>(index)].get();
}

void ViewBase::updateHover(int32_t flags)
{
    // Hover is frozen while a child holds the capture, so code that ends a capture must clear
    // captureOwner_ before it calls this.
    if (captureOwner_)
        return;
    searchingHover_ = true;
    IViewChild* winner = findHoverChild(pointerInView_, flags);
    searchingHover_ = false;
    setHoverChild(winner);
}

void ViewBase::refreshHover()
{
    // Replays the last host position through the current inverse transform, so hover and running
    // drags catch up when the content moves under a pointer that stays still.
    onPointerMove(pointerInHost_, 0);
}

int32_t ViewBase::setHover(bool isMouseOverMe)
{
    if (isMouseOverMe)
        return -1;
    if (hoverChild_)
    {
        IViewChild* child = hoverChild_;
        // Cleared before the call, so a child that calls back into the view finds no hover child.
        hoverChild_ = nullptr;
        child->setHover(false);
    }
    return 0;
}

int32_t ViewBase::onPointerDown(gmpi::api::Point hostPoint, int32_t flags)
{
    const Point v = toView(hostPoint);
    if (presenter_)
        presenter_->NotDragging();
    // A press at a new place first runs as a move, so hover and pointerInView_ are current. The
    // mask strips the bits 0xF4, among them the 0x10 that the code below tests for a press.
    if (v.x != pointerInView_.x || v.y != pointerInView_.y)
        onPointerMove(hostPoint, flags & static_cast<int32_t>(0xFFFFFF0Bu));
    if (captureOwner_)
    {
        captureOwner_->onPointerDown(v, flags);
        return 0;
    }
    // With an insert tool armed the press does nothing but claim the event; the module is added in
    // onPointerUp.
    if (!insertToolModuleId_.empty())
        return 1;

    updateHover(flags);
    IViewChild* target = nullptr;
    if (IViewChild* child = hoverChild_)
    {
        const int32_t answer = child->onPointerDown(v, flags);
        // The child may have taken the capture inside its handler, as a started cable drag does.
        // The press then belongs to that drag and must not also begin a module drag or a rubber
        // band.
        if (captureOwner_)
            return answer == 1 ? 1 : 0;
        if (answer == 1)
            return 1;
        // Only an answer of 0 makes the child the target. A negative answer leaves target null,
        // and the press is treated like one on the empty background.
        if (answer == 0)
            target = child;
    }
    if (modulePicker_ && modulePicker_ != target)
        closeModulePicker();
    const bool editable = presenter_ && presenter_->IsEditable();
    if (!target)
    {
        if ((flags & 0x10) != 0)
        {
            // Handle -1 tells the presenter that no object was hit; this is sent even when the
            // view is not editable.
            if (presenter_)
                presenter_->OnObjectClicked(-1, flags);
            if (editable)
            {
                // children takes ownership of the band at emplace_back, while the capture only
                // refers to it. The raw pointer is used for the capture and the repaint first.
                auto* band = new SelectionDragBox(this, v);
                setCapture(band);
                invalidateRect(band->getLayoutRect());
                children.emplace_back(band);
                startTimer();
                return 0;
            }
        }
        return -1;
    }
    // The child's own onPointerDown has already run, so a selection made by this same press
    // counts. Both bits, 0x01 and 0x10, must be set.
    if ((flags & 0x11) == 0x11 && target->getSelected() && target->isDraggable(editable))
    {
        dragStartPoint_ = v;
        draggingModules_ = true;
        dragAccumulated_ = {};
        // The clicked child's corner is what gets snapped during the drag, wherever inside the
        // child the pointer was pressed.
        const Rect layout = target->getLayoutRect();
        dragClickedStart_ = {layout.left, layout.top};
        dragClicked_ = target;
        if (inputHost_)
            inputHost_->setCapture();
        startTimer();
    }
    return 0;
}

int32_t ViewBase::onPointerMove(gmpi::api::Point hostPoint, int32_t flags)
{
    pointerInHost_ = hostPoint;
    const Point v = toView(hostPoint);
    pointerInView_ = v;
    if (captureOwner_)
    {
        captureOwner_->onPointerMove(v, flags);
        return 0;
    }
    if (!draggingModules_)
    {
        updateHover(flags);
        if (hoverChild_)
            hoverChild_->onPointerMove(v, flags);
        return 0;
    }
    const float dx = v.x - dragStartPoint_.x;
    const float dy = v.y - dragStartPoint_.y;
    if (dx == 0.0f && dy == 0.0f)
        return 0;
    const int grid = presenter_ ? presenter_->GetSnapGridSize() : 1;
    // The corner is worked out from the start and the steps sent so far, not read back from the
    // child, so it does not depend on when the layout catches up with the document.
    const float left = dragClickedStart_.x + dragAccumulated_.x;
    const float top = dragClickedStart_.y + dragAccumulated_.y;
    const float sx = snapStep(left, dx, grid);
    const float sy = snapStep(top, dy, grid);
    // The reference point advances by the snapped step, not by the pointer's distance, so the
    // remainder carries over. With the corner at 96, grid 12 and a move of 7, the step is 12 and
    // the next dx starts at -5, which snaps to 0 until the pointer goes further.
    dragStartPoint_.x += sx;
    dragStartPoint_.y += sy;
    if (sx != 0.0f || sy != 0.0f)
    {
        if (presenter_)
            presenter_->DragSelection({sx, sy});
        dragAccumulated_.x += sx;
        dragAccumulated_.y += sy;
    }
    return 0;
}

int32_t ViewBase::onPointerUp(gmpi::api::Point hostPoint, int32_t flags)
{
    const Point v = toView(hostPoint);
    if (presenter_)
        presenter_->NotDragging();
    // A capture owner comes first, then an armed insert tool, then a module drag; one release
    // finishes just one of them.
    if (captureOwner_)
    {
        captureOwner_->onPointerUp(v, flags);
    }
    else if (!insertToolModuleId_.empty())
    {
        if (inputHost_)
            inputHost_->releaseCapture();
        if (presenter_)
            presenter_->AddModule(utf8ToWide(insertToolModuleId_), {v.x, v.y});
        // Each arming places one module. The id is cleared before the callback, so the tool no
        // longer counts as armed while the callback runs.
        insertToolModuleId_.clear();
        if (insertToolFinished_)
            insertToolFinished_();
    }
    else if (draggingModules_)
    {
        draggingModules_ = false;
        releaseCapture();
        stopTimer();
        // A drag that never reached a grid step counts as a plain click on the child.
        if (dragAccumulated_.x == 0.0f && dragAccumulated_.y == 0.0f && dragClicked_)
        {
            dragClicked_->highlightHoveredPin();
            dragClicked_ = nullptr;
        }
    }
    return 0;
}

int32_t ViewBase::onMouseWheel(gmpi::api::Point hostPoint, int32_t flags, int32_t delta)
{
    if (draggingModules_)
        return -1;
    pointerInHost_ = hostPoint;
    pointerInView_ = toView(hostPoint);
    updateHover(flags);
    if (!hoverChild_)
        return -1;
    // The child's answer is dropped: once a hover child exists the wheel counts as done.
    hoverChild_->onMouseWheel(pointerInView_, flags, delta);
    return 0;
}

int32_t ViewBase::populateContextMenu(gmpi::api::Point hostPoint, gmpi::api::IUnknown* menuItemSink)
{
    const Point v = toView(hostPoint);
    if (presenter_)
        presenter_->NotDragging();
    gmpi::api::IContextItemSink* sink = nullptr;
    if (!menuItemSink ||
        menuItemSink->queryInterface(&gmpi::api::IContextItemSink_iid, reinterpret_cast<void**>(&sink)) != 0 || !sink)
        return 0;
    // The presenter's entries are added before the child's. A handle of -1 stands for the
    // background.
    if (presenter_)
        presenter_->populateContextMenu(sink, {v.x, v.y}, hoverChild_ ? hoverChild_->getModuleHandle() : -1, -1);
    if (hoverChild_)
        hoverChild_->populateContextMenu(v, sink);
    // Balances the reference that queryInterface handed out.
    sink->release();
    return 0;
}

int32_t ViewBase::onKeyPress(wchar_t c)
{
    const int32_t key = static_cast<int32_t>(c);
    // Codes 37 to 40 are left, up, right and down, the order of the steps table below, with y
    // growing downwards. Arrow keys skip NotDragging.
    const bool arrow = key >= 37 && key <= 40;
    if (!arrow && presenter_)
        presenter_->NotDragging();
    if (key == escapeKey)
    {
        if (auto* connector = dynamic_cast<ConnectorViewBase*>(captureOwner_))
        {
            stopTimer();
            // A patch cable with modules at both ends was in place before the drag; a freshly
            // started one still has -1 at its loose end. Only the former can be put back.
            const bool existed = connector->kind() == 0 && connector->fromModule() != -1 && connector->toModule() != -1;
            if (existed)
            {
                // The end goes back where it was and the cable stays.
                if (presenter_)
                    presenter_->EditCommand(18, -1);
                // The capture goes first, because updateHover returns at once while it is held.
                captureOwner_ = nullptr;
                if (inputHost_)
                    inputHost_->releaseCapture();
                updateHover(0);
                connector->dropEnd();
                // The end points must be restored before the bounds are computed from them, and
                // the clip area is read last so that the repaint covers the cable's restored
                // place.
                connector->refreshEndPoints();
                connector->calcBounds();
                invalidateRect(connector->getClipArea());
                return 1;
            }
            endCableDrag(pointerInView_, connector, 0);
            return 1;
        }
        if (!insertToolModuleId_.empty())
        {
            // Cancelling adds no module but still runs the finished callback, as a completed
            // insertion does.
            insertToolModuleId_.clear();
            if (inputHost_)
                inputHost_->releaseCapture();
            if (insertToolFinished_)
                insertToolFinished_();
            return 1;
        }
        return -1;
    }
    if (arrow && presenter_)
    {
        static const DocPointF steps[4] = {{-1.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
        presenter_->DragSelection(steps[key - 37]);
    }
    // Arrow keys also answer -1 after the nudge, so the caller sees them as not handled.
    return -1;
}

void ViewBase::setInsertTool(const std::string& moduleId, std::function<void()> finished)
{
    // An empty id disarms the tool, since the handlers test for a non-empty one.
    insertToolModuleId_ = moduleId;
    insertToolFinished_ = std::move(finished);
}

int32_t ViewBase::startCableDrag(ModuleView* from, int32_t pinId, Point fromPoint, Point toPoint)
{
    if (!from)
        return 0;
    ConnectorViewBase* connector = createPatchCableView(1, from->getModuleHandle(), pinId);
    if (!connector)
        return 0;
    connector->setEndPoints(fromPoint, toPoint);
    // From here children owns the connector. The calls after it only borrow the pointer, and end 1
    // is the one that follows the pointer.
    children.emplace_back(connector);
    connector->pickUpEnd(1, toPoint);
    setCapture(connector);
    startTimer();
    return 0;
}

DropPin ViewBase::searchDropPin(ConnectorViewBase* connector)
{
    DropPin best;
    // Seeding the best distance with the limit lets the nearer-than-best rule enforce the search
    // radius too: a pin 20 away scores 400 and qualifies, one 25 away scores 625 and does not.
    best.distanceSquared = dropSearchSquared;
    const CableEnds ends = connector->cableEnds();
    const Point end = ends.draggedEnd == 1 ? connector->toPoint() : connector->fromPoint();
    // Runs from the last child to the first, so children drawn on top offer their pins before
    // those beneath.
    for (std::size_t i = children.size(); i-- > 0;)
        children[i]->findCableDropPin(ends, end, best);
    return best;
}

bool ViewBase::findCableDropTarget(ConnectorViewBase* connector)
{
    if (!connector)
        return false;
    const DropPin best = searchDropPin(connector);
    if (!best.view)
        return false;
    Point position = best.view->getPinPosition(connector->kind(), best.pin);
    // A pin inside a nested view reports its position in that view's coordinates, so it is mapped
    // into this view before the cable end is placed there.
    if (auto* plain = dynamic_cast<ViewChild*>(best.view); plain && plain->parent() && plain->parent() != this)
        position = plain->parent()->mapPointFromView(this, position);
    connector->setDraggedPoint(position);
    return true;
}

int32_t ViewBase::endCableDrag(Point, ConnectorViewBase* connector, int32_t flags)
{
    if (!connector)
        return 0;
    if (presenter_)
        presenter_->EditCommand(18, -1);
    if (captureOwner_ == connector)
    {
        captureOwner_ = nullptr;
        if (inputHost_)
            inputHost_->releaseCapture();
        updateHover(0);
    }
    invalidateRect(connector->getClipArea());
    // The ends are held as a copy, so they stay usable below after the connector has been removed.
    const CableEnds ends = connector->cableEnds();
    const DropPin best = searchDropPin(connector);
    if (connector->kind() == 1)
    {
        const Point end = ends.draggedEnd == 1 ? connector->toPoint() : connector->fromPoint();
        if (best.view && best.view->onCableDrop(end, ends, flags))
        {
            // Connecting may have rebuilt the children already.
            const bool stillHere = std::any_of(children.begin(), children.end(),
                                               [connector](const auto& c) { return c.get() == connector; });
            if (stillHere)
            {
                connector->dropEnd();
                invalidateRect(connector->getClipArea());
            }
            return 1;
        }
        // The hover pointer is dropped before the child goes, so that hoverChild_ cannot be left
        // pointing at it.
        forgetHoverChild(connector);
        removeChildView(connector);
        return 0;
    }
    // Take a cable from module 5 pin 0 to module 7 pin 2 with end 1 dragged: fixed is 5/0 and
    // previous is 7/2. A drop on 9/1 replaces it with 5/0 to 9/1, a drop on 7/2 changes nothing in
    // the document, and a drop on no pin deletes it.
    const bool fromDragged = ends.draggedEnd == 0;
    const int32_t fixedModule = fromDragged ? ends.toModule : ends.fromModule;
    const int32_t fixedPin = fromDragged ? ends.toPin : ends.fromPin;
    const int32_t previousModule = fromDragged ? ends.fromModule : ends.toModule;
    const int32_t previousPin = fromDragged ? ends.fromPin : ends.toPin;
    const bool existed = ends.fromModule != -1 && ends.toModule != -1;
    const int32_t target = best.view ? best.view->getModuleHandle() : -1;
    if (best.view && target == previousModule && best.pin == previousPin)
    {
        connector->dropEnd();
        return 1;
    }
    if (best.view)
    {
        auto* cable = dynamic_cast<PatchCableView*>(connector);
        // Read before the removal below, so that the replacement cable keeps the colour.
        const int colour = cable ? cable->colourIndex() : 0;
        // An existing cable is removed through the document; a new one is only a child view so far
        // and is simply taken out.
        if (existed && presenter_)
            presenter_->RemovePatchCable(ends.fromModule, ends.fromPin, ends.toModule, ends.toPin);
        else
            removeChildView(connector);
        if (presenter_)
            presenter_->AddPatchCable(fixedModule, fixedPin, target, best.pin, colour, false);
        return 1;
    }
    // No pin was near enough: an existing cable is deleted and a new one is abandoned.
    if (existed && presenter_)
        presenter_->RemovePatchCable(ends.fromModule, ends.fromPin, ends.toModule, ends.toPin);
    else
        removeChildView(connector);
    return 0;
}

void ViewBase::selectInRect(int32_t flags, Rect rect)
{
    // The handles are gathered first, so the walk over children is finished before the presenter
    // is called and may change them.
    std::vector<int32_t> handles;
    for (std::size_t i = children.size(); i-- > 0;)
    {
        if (children[i]->hitTestRect(flags, rect))
            handles.push_back(children[i]->getModuleHandle());
    }
    if (!presenter_)
        return;
    for (int32_t handle : handles)
        presenter_->SelectObject(handle);
}

ConnectorViewBase* ViewBase::findConnectorAtPin(int32_t moduleHandle, int32_t pin, int32_t& end)
{
    // The first match in child order wins, and a connector's from end is tested before its to end.
    // The end result is 0, 1, or -1 with a null return.
    for (auto& child : children)
    {
        auto* connector = dynamic_cast<ConnectorViewBase*>(child.get());
        if (!connector)
            continue;
        if (connector->fromModule() == moduleHandle && connector->fromPin() == pin)
        {
            end = 0;
            return connector;
        }
        if (connector->toModule() == moduleHandle && connector->toPin() == pin)
        {
            end = 1;
            return connector;
        }
    }
    end = -1;
    return nullptr;
}
} // namespace WB2
