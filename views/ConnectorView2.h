#pragma once
// A wire of the structure view: from an output's dot through its bend points
// to an input's dot, straight or curved, coloured by the datatype of the pin
// it leaves, with an arrow head in the middle. Clicking selects it; a press
// on a selected wire inserts a bend point or drags one, snapped to the grid.

#include "interfaces/DrawingApi.h"
#include "views/ConnectorViewBase.h"

#include <memory>

namespace WB2
{
struct WireResources;

class ConnectorView2 : public ConnectorViewBase
{
public:
    // From a "Line" element of the container's JSON ("lineType", "nodes").
    ConnectorView2(const Json::Value* node, ViewBase* parent);
    // A wire being pulled out of a pin: no JSON, no handle.
    ConnectorView2(ViewBase* parent, int32_t moduleHandle, int32_t pinId);
    ~ConnectorView2() override;

    // Reads the datatype of the from pin (and whether to draw an arrow) from the box it leaves.
    Size measure(Size available) override;
    void render(gmpi::drawing::api::IDeviceContext* context) override;
    bool hitTestRect(int32_t flags, Rect rect) override;
    float hitTestDistance(int32_t flags, Point point) override;
    int32_t setHover(bool mouseIsOver) override;
    int32_t hitTest(Point point, int32_t flags) override;
    int32_t onPointerDown(Point point, int32_t flags) override;
    int32_t onPointerMove(Point point, int32_t flags) override;
    int32_t onPointerUp(Point point, int32_t flags) override;
    void setNodes(const std::vector<Point>& nodes) override;
    void calcBounds() override;
    void createGeometry() override;

    // One geometry per segment between the stubs, made on demand.
    const std::vector<ComRef<gmpi::drawing::api::IPathGeometry>>& segmentGeometries();
    const std::vector<Point>& nodes() const { return nodes_; }
    int32_t lineType() const { return lineType_; }
    int32_t datatype() const { return datatype_; }
    bool noArrow() const { return noArrow_; }
    int32_t hoverSegment() const { return hoverSegment_; }
    int32_t hoverNode() const { return hoverNode_; }

private:
    struct Hit;
    void hitAt(Point point, int32_t& segment, int32_t& node, float& distance);

    float arrowLength_ = 8.0f;
    float arrowWidth_ = 4.0f;
    float hitWidth_ = 5.0f;
    int32_t lineType_ = 1;
    std::vector<Point> nodes_;
    std::vector<ComRef<gmpi::drawing::api::IPathGeometry>> segmentCache_;
    int32_t dragNode_ = -1;
    int32_t hoverNode_ = -1;
    int32_t hoverSegment_ = -1;
    std::shared_ptr<WireResources> resources_;
    bool hover_ = false;
    int32_t datatype_ = 5;
    bool noArrow_ = false;
};
} // namespace WB2
