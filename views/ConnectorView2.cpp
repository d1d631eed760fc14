/*
 * Implements a wire of the structure view: its path, bounds, drawing, hit testing and pointer
 * handling. calcBounds rebuilds the path through createGeometry, which also drops the cached
 * segment pieces, so a change to the ends or bend points has to be followed by it. Hit tests store
 * the segment and bend point under the pointer, and a later press uses them to insert or grab a
 * bend point. Edits to bend points go to the presenter first and then into the local list, while
 * dragging a loose end is left to the base class.
 */
#include "views/ConnectorView2.h"

#include "views/JsonRead.h"
#include "views/ModuleViewStruct.h"
#include "views/PointerRules.h"
#include "views/ViewBase.h"
#include "views/WireDrawing.h"
#include "views/WireHit.h"
#include "views/WireShape.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
// Where the dragged bend point was last put (one drag at a time in the process).
Point dragAnchor;

bool sameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
} // namespace

ConnectorView2::ConnectorView2(const Json::Value* node, ViewBase* parent) : ConnectorViewBase(node, parent)
{
    kind_ = 1;
    if (!node_)
        return;
    lineType_ = json::readInt(*node_, "lineType", 1);
    for (const Json::Value& element : json::readArray(*node_, "nodes"))
        nodes_.push_back({json::readFloat(element, "x"), json::readFloat(element, "y")});
}

ConnectorView2::ConnectorView2(ViewBase* parent, int32_t moduleHandle, int32_t pinId)
    : ConnectorViewBase(nullptr, parent)
{
    kind_ = 1;
    handle_ = -1;
    fromModule_ = moduleHandle;
    fromPin_ = pinId;
}

ConnectorView2::~ConnectorView2()
{
    // Keeps the parent from holding on to a destroyed wire as its hover child.
    if (parent_)
        parent_->forgetHoverChild(this);
}

Size ConnectorView2::measure(Size)
{
    IPresenter* p = presenter();
    // A from end that is not a structure box leaves the datatype and arrow flag as they were; a
    // box without that pin gives datatype 0 and keeps the arrow.
    if (auto* box = dynamic_cast<ModuleViewStruct*>(p ? p->FindChildView(fromModule_) : nullptr))
    {
        const std::vector<StructPin>& pins = box->pins();
        const StructPin* row =
            fromPin_ >= 0 && fromPin_ < static_cast<int32_t>(pins.size()) ? &pins[fromPin_] : nullptr;
        datatype_ = row ? row->datatype : 0;
        noArrow_ = row && row->isGuiPin && !box->hasLayoutClient();
    }
    return {10.0f, 10.0f};
}

void ConnectorView2::createGeometry()
{
    drawing::api::IFactory* factory = drawingFactory();
    segmentCache_.clear();
    if (!factory)
        return;
    drawing::StrokeStyleProperties properties;
    properties.lineCap = 2;
    properties.lineJoin = 2;
    properties.miterLimit = 10.0f;
    strokeStyle_.reset();
    factory->createStrokeStyle(&properties, nullptr, 0, strokeStyle_.put());
    const WireRoute route = wireRoute(from_, to_, nodes_, draggedEnd_ != -1);
    WireShapeOptions options;
    options.lineType = lineType_;
    options.noArrow = noArrow_;
    options.arrowLength = arrowLength_;
    options.arrowWidth = arrowWidth_;
    geometry_ = wireRecipe(route, options).makeGeometry(factory);
}

const std::vector<ComRef<drawing::api::IPathGeometry>>& ConnectorView2::segmentGeometries()
{
    if (!segmentCache_.empty())
        return segmentCache_;
    drawing::api::IFactory* factory = drawingFactory();
    if (!factory)
        return segmentCache_;
    WireRoute route;
    route.points.push_back(from_);
    // A wire from (300, 50) to (100, 80) gets stubs, since 300 is more than 90 and the heights
    // differ by 30. route.stub tells wireSegmentRecipes about them, so that segments are numbered
    // by bend points alone, which inserting a bend point relies on.
    const bool stubs = draggedEnd_ == -1 && from_.x > to_.x - 10.0f && std::fabs(from_.y - to_.y) > 10.0f;
    if (stubs)
        route.points.push_back({from_.x + 10.0f, from_.y});
    route.points.insert(route.points.end(), nodes_.begin(), nodes_.end());
    if (stubs)
        route.points.push_back({to_.x - 10.0f, to_.y});
    route.points.push_back(to_);
    route.stub = stubs ? 10.0f : 0.0f;
    for (const PathRecipe& piece : wireSegmentRecipes(route, lineType_))
        segmentCache_.push_back(piece.makeGeometry(factory));
    return segmentCache_;
}

void ConnectorView2::calcBounds()
{
    createGeometry();
    const Rect old = rect_;
    Rect bounds{};
    if (geometry_)
        geometry_->getWidenedBounds(static_cast<float>(strokeWidth_), strokeStyle_.get(), nullptr, &bounds);
    // The markers of a selected wire's bend points reach past the stroke: a node at (50, 8) adds
    // the area from (44, 2) to (56, 14).
    if (getSelected())
    {
        for (const Point& n : nodes_)
            bounds = unionOf(bounds, {n.x - 6.0f, n.y - 6.0f, n.x + 6.0f, n.y + 6.0f});
    }
    rect_ = bounds;
    // Old and new areas are repainted together so that no trace of the old wire stays. An
    // unchanged rectangle repaints nothing, which is why the bend point code invalidates rect_
    // itself after calling this.
    if (!sameRect(old, rect_) && parent_)
        parent_->invalidateRect(unionOf(old, rect_));
}

void ConnectorView2::setNodes(const std::vector<Point>& nodes)
{
    nodes_ = nodes;
    calcBounds();
    if (parent_)
    {
        parent_->onChildLayoutInvalid(this);
        parent_->invalidateHostRect();
    }
}

void ConnectorView2::render(drawing::api::IDeviceContext* context)
{
    if (!context || !geometry_)
        return;
    if (!resources_)
        resources_ = WireResources::forContext(context);
    if (!resources_)
        return;
    WireLook look;
    look.from = from_;
    look.to = to_;
    look.datatype = datatype_;
    look.highlightFlags = highlightFlags_;
    look.selected = getSelected();
    look.hovered = hover_;
    look.dragging = draggedEnd_ != -1;
    look.overDropPin = overDropPin_;
    look.draggedPoint = draggedEnd_ == 0 ? from_ : to_;
    look.hoverSegment = hoverSegment_;
    look.nodes = &nodes_;
    // The pieces are built for drawing only when a hovered segment has to be picked out.
    if (look.selected && hover_ && hoverSegment_ != -1)
        look.segments = &segmentGeometries();
    look.rasterizationScale = parent_ ? parent_->rasterizationScale() : 1.0f;
    drawWire(context, *resources_, geometry_.get(), strokeStyle_.get(), look);
}

void ConnectorView2::hitAt(Point point, int32_t& segment, int32_t& node, float& distance)
{
    WireHitShape shape;
    shape.geometry = geometry_.get();
    shape.segments = &segmentGeometries();
    shape.bounds = rect_;
    shape.from = from_;
    shape.to = to_;
    shape.nodes = &nodes_;
    shape.hitWidth = hitWidth_;
    const WireHit hit = wireHitTest(shape, point);
    segment = hit.segment;
    node = hit.node;
    distance = hit.distance;
}

float ConnectorView2::hitTestDistance(int32_t, Point point)
{
    float distance = 1000.0f;
    // The hover fields are overwritten even when a caller only wants the distance. onPointerDown
    // reads them, so a hit test at the pointer has to come before the press.
    hitAt(point, hoverSegment_, hoverNode_, distance);
    return distance;
}

int32_t ConnectorView2::hitTest(Point point, int32_t flags)
{
    return hitTestDistance(flags, point) <= 0.0f ? 0 : -1;
}

bool ConnectorView2::hitTestRect(int32_t, Rect rect)
{
    if (!overlaps(getClipArea(), rect) || !geometry_)
        return false;
    return wireCrossesRect(geometry_.get(), getClipArea(), rect);
}

int32_t ConnectorView2::setHover(bool mouseIsOver)
{
    hover_ = mouseIsOver;
    // Stale indices would let a later press act on a bend point the pointer has left.
    if (!mouseIsOver)
        hoverNode_ = hoverSegment_ = -1;
    if (parent_)
        parent_->invalidateRect(getClipArea());
    return 0;
}

int32_t ConnectorView2::onPointerDown(Point point, int32_t flags)
{
    // Holding the capture at a press means the wire is already following the pointer, and this
    // press drops it. No member is used after endCableDrag.
    if (isCaptureOwner())
    {
        parent_->stopTimer();
        parent_->releaseCapture();
        parent_->endCableDrag(point, this, flags);
        return -1;
    }
    // Read before the click is reported, because the presenter may change the selection. Bend
    // points can be edited only if the wire was selected before the click and still is, so a first
    // click just selects.
    const bool wasSelected = getSelected();
    IPresenter* p = presenter();
    if (p)
        p->OnObjectClicked(handle_, flags);
    if ((flags & 0x10) == 0)
        return -1;
    if (wasSelected && getSelected() && (flags & 0x30000) == 0 && parent_)
    {
        if (hoverNode_ < 0)
        {
            // A press on no segment inserts nothing.
            if (hoverSegment_ < 0)
                return -1;
            if (p)
                p->InsertNode(handle_, hoverSegment_ + 1, {point.x, point.y});
            // Segment n lies between bend points n - 1 and n, so a press on segment 1 inserts at
            // index 1 here, while the presenter is given 2. The minimum keeps the index within the
            // list.
            const auto at = std::min<std::size_t>(static_cast<std::size_t>(hoverSegment_), nodes_.size());
            nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(at), point);
            dragNode_ = static_cast<int32_t>(at);
            dragAnchor = point;
            parent_->setCapture(this);
            parent_->startTimer();
            calcBounds();
            parent_->invalidateRect(rect_);
            // The insertion has shifted the numbering, so the hover fields are found again.
            hitTest(point, flags);
        }
        else
        {
            dragNode_ = hoverNode_;
            dragAnchor = point;
            parent_->setCapture(this);
            parent_->startTimer();
        }
        return -1;
    }
    return 1;
}

int32_t ConnectorView2::onPointerMove(Point point, int32_t flags)
{
    if (!isCaptureOwner())
        return -1;
    if (dragNode_ == -1)
        return ConnectorViewBase::onPointerMove(point, flags);
    // setNodes may have put in a shorter list during the drag.
    if (dragNode_ >= static_cast<int32_t>(nodes_.size()))
        return -1;
    IPresenter* p = presenter();
    const int grid = p ? p->GetSnapGridSize() : 1;
    Point& node = nodes_[static_cast<std::size_t>(dragNode_)];
    // The anchor advances by the returned step rather than jumping to the pointer, so movement too
    // small for a step still counts towards the next one.
    const Point step = bendPointStep(node, dragAnchor, point, grid);
    dragAnchor.x += step.x;
    dragAnchor.y += step.y;
    if (step.x != 0.0f || step.y != 0.0f)
    {
        if (p)
            p->MoveLineNode(handle_, dragNode_, {dragAnchor.x, dragAnchor.y});
        node = dragAnchor;
        calcBounds();
        parent_->invalidateRect(rect_);
    }
    return -1;
}

int32_t ConnectorView2::onPointerUp(Point point, int32_t flags)
{
    // With no bend point in hand it is a loose end, and the base class may keep the capture after
    // the release.
    if (isCaptureOwner() && dragNode_ == -1)
        return ConnectorViewBase::onPointerUp(point, flags);
    if (parent_)
    {
        parent_->stopTimer();
        if (isCaptureOwner())
            parent_->releaseCapture();
    }
    return -1;
}
} // namespace WB2
