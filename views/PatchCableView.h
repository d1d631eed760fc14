#pragma once
// A patch cable of a front panel: a coloured curve sagging between two patch
// points, grabbed near a plug and carried to another patch point, or dropped
// anywhere else to remove it. Its brushes are shared by every cable drawn
// with one drawing factory.

#include "interfaces/DrawingApi.h"
#include "views/ConnectorViewBase.h"

#include <array>
#include <memory>

namespace WB2
{
struct PatchCableResources
{
    // Per colour: alpha 1, then alpha 0.5.
    std::array<ComRef<gmpi::drawing::api::ISolidColorBrush>, 10> colours;
    ComRef<gmpi::drawing::api::ISolidColorBrush> white;
    ComRef<gmpi::drawing::api::ISolidColorBrush> black;

    static std::shared_ptr<PatchCableResources> forContext(gmpi::drawing::api::IDeviceContext* context);
};

class PatchCableView : public ConnectorViewBase
{
public:
    // The colour by the rotation rule (-1 the next colour, other negatives the current one).
    PatchCableView(ViewBase* parent, int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin,
                   int32_t colour);
    ~PatchCableView() override;

    void render(gmpi::drawing::api::IDeviceContext* context) override;
    int32_t setHover(bool mouseIsOver) override;
    int32_t hitTest(Point point, int32_t flags) override;
    float hitTestDistance(int32_t flags, Point point) override;
    int32_t onPointerDown(Point point, int32_t flags) override;
    bool isShown() override;
    bool isCurved() override { return true; }
    void calcBounds() override;
    void createGeometry() override;

    int32_t colourIndex() const { return colour_; }
    bool hovered() const { return hover_; }

private:
    bool hover_ = false;
    std::shared_ptr<PatchCableResources> resources_;
    int32_t colour_ = 0;
};
} // namespace WB2
