#pragma once
// The top-level view of a container: a view root on the 7968 x 7968 canvas,
// seen through a zoom and a centre point. It turns them into the view
// transform (snapped so the 12-DIP grid falls on whole device pixels),
// reports scroll ranges to its host, zooms and scrolls with the wheel through
// the presenter, auto-scrolls while a drag leaves the view and draws the
// canvas grid for the panel and structure views built on it.

#include "views/ViewBase.h"
#include "views/ViewGeometry.h"

#include <functional>

namespace WB2
{
class TopView : public ViewBase
{
public:
    using ScrollCallback = std::function<void(ScrollInfo&)>;

    TopView();

    int32_t arrange(const gmpi::api::Rect* finalRect) override;
    int32_t onMouseWheel(gmpi::api::Point point, int32_t flags, int32_t delta) override;
    void startTimer() override;
    void stopTimer() override;
    bool onTimer() override;
    std::string getSkinName() override { return skinName_; }
    // The presenter's view-location notice: ignored while the scroll bars are being updated.
    void showCentreAndZoom(DocPointF centre, float zoom) override;

    void calcViewTransform();
    void updateScrollBars();
    // The canvas grid in the context's current transform.
    void drawGrid(gmpi::drawing::api::IDeviceContext* context, const gmpi::drawing::Color& colour);

    void setSkinName(const std::string& name) { skinName_ = name; }
    void setScrollCallbacks(ScrollCallback horizontal, ScrollCallback vertical)
    {
        horizontalScroll_ = std::move(horizontal);
        verticalScroll_ = std::move(vertical);
    }
    Point centre() const { return centre_; }
    float zoom() const { return zoom_; }
    bool isTimerRunning() const { return timerRunning_; }

protected:
    // The zoom the transform draws at: snapped so that a grid cell covers whole device pixels.
    virtual float drawnZoom() { return snappedZoom(zoom_, rasterizationScale()); }

    std::string skinName_;
    Point centre_;
    float zoom_ = 1.0f;
    bool updatingScrollBars_ = false;
    bool timerRunning_ = false;
    ScrollCallback horizontalScroll_;
    ScrollCallback verticalScroll_;
};
} // namespace WB2
