#pragma once
// The rubber band of a click on empty space: it follows the pointer while it
// holds the capture and, on release, selects every child it touches when it
// is larger than 2 x 2 DIPs.

#include "views/ViewChild.h"

namespace WB2
{
class SelectionDragBox : public ViewChild
{
public:
    SelectionDragBox(ViewBase* parent, Point start);

    void render(gmpi::drawing::api::IDeviceContext* context) override;
    int32_t onPointerMove(Point point, int32_t flags) override;
    int32_t onPointerUp(Point point, int32_t flags) override;
    void setBounds(Rect) override {}
    void setNodes(const std::vector<Point>&) override {}

private:
    Point start_;
};
} // namespace WB2
