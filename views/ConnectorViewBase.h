#pragma once
// The base of every line between two module pins: panel patch cables and
// structure-view wires. It keeps the two ends (module handle, pin), follows
// the module views it joins through the presenter, and carries the highlight
// flags. The line draws in the view's own coordinates; the view does not
// place it.

#include "interfaces/DrawingApi.h"
#include "views/ComRef.h"
#include "views/ViewChild.h"

namespace WB2
{
class ConnectorViewBase : public ViewChild
{
public:
    // From a line's JSON ("fMod", "fPlg", "tMod", "tPlg", "selected", "highlightFlags").
    ConnectorViewBase(const Json::Value* node, ViewBase* parent);

    Size measure(Size) override { return {10.0f, 10.0f}; }
    // Ignores the rectangle: refreshes the end points.
    void arrange(Rect) override { refreshEndPoints(); }
    void setBounds(Rect) override {}
    void setNodes(const std::vector<Point>&) override {}
    int32_t onContextMenu(int32_t itemId) override;
    // While dragging an end: the end follows the pointer and snaps onto a pin that takes it.
    int32_t onPointerMove(Point point, int32_t flags) override;
    // Drops the dragged end, unless the press that picked it up is being released.
    int32_t onPointerUp(Point point, int32_t flags) override;

    virtual bool isCurved() { return false; }
    virtual void calcBounds() = 0;
    virtual void createGeometry() = 0;

    // Reads both end points from the module views' pin positions; recomputes the bounds when they moved.
    void refreshEndPoints();
    // Non-zero flags bring the line to the front, zero sends it to the back.
    void setHighlightFlags(int32_t flags);
    int32_t highlightFlags() const { return highlightFlags_; }
    // The view repaints the line when its shown state changed.
    void updateShown();
    // Starts dragging one end (0 from, 1 to) from the point.
    void pickUpEnd(int32_t end, Point point);
    void setEndPoints(Point from, Point to)
    {
        from_ = from;
        to_ = to;
    }
    // Moves the dragged end's point.
    void setDraggedPoint(Point point);
    // Ends the drag: the line is attached at both ends again.
    void dropEnd() { draggedEnd_ = -1; }
    CableEnds cableEnds() const { return {kind_, draggedEnd_, fromModule_, fromPin_, toModule_, toPin_}; }

    int32_t kind() const { return kind_; }
    int32_t fromModule() const { return fromModule_; }
    int32_t fromPin() const { return fromPin_; }
    int32_t toModule() const { return toModule_; }
    int32_t toPin() const { return toPin_; }
    Point fromPoint() const { return from_; }
    Point toPoint() const { return to_; }
    int32_t draggedEnd() const { return draggedEnd_; }
    gmpi::drawing::api::IPathGeometry* geometry() const { return geometry_.get(); }

protected:
    bool isCaptureOwner() const;

    int32_t strokeWidth_ = 6;
    int16_t secondWidth_ = 5;
    int32_t highlightFlags_ = 0;
    ComRef<gmpi::drawing::api::IPathGeometry> geometry_;
    ComRef<gmpi::drawing::api::IStrokeStyle> strokeStyle_;
    int32_t fromModule_ = -1;
    int32_t fromPin_ = -1;
    int32_t toModule_ = -1;
    int32_t toPin_ = -1;
    int32_t draggedEnd_ = -1;
    bool overDropPin_ = false;
    Point from_;
    Point to_;
    bool pickedByClick_ = false;
    int32_t kind_ = 0;
    bool shown_ = true;
};
} // namespace WB2
