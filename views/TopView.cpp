/*
 * Keeps a zoom and a centre point and turns them into the transform the canvas is drawn through.
 * The wheel changes both and tells the presenter, whose notice comes back through
 * showCentreAndZoom. That notice and the auto-scroll timer rebuild the transform first and the
 * scroll bars second.
 */
#include "views/TopView.h"

#include "drawing/MatrixMath.h"
#include "views/GridDrawing.h"

#include <algorithm>

namespace WB2
{
namespace
{
constexpr int autoScrollPeriodMs = 24;
} // namespace

TopView::TopView() : ViewBase(canvasSize, canvasSize) {}

int32_t TopView::arrange(const gmpi::api::Rect* finalRect)
{
    // calcViewTransform reads viewBounds_, so the base class arranges first.
    const int32_t result = ViewBase::arrange(finalRect);
    calcViewTransform();
    return result;
}

void TopView::calcViewTransform()
{
    const ViewTransforms t = viewTransformAt(drawnZoom(), centre_, viewBounds_.right - viewBounds_.left,
                                             viewBounds_.bottom - viewBounds_.top, rasterizationScale());
    viewTransform_ = t.transform;
    inverseTransform_ = t.inverse;
    if (drawingHost_)
        drawingHost_->invalidateRect(&viewBounds_);
}

void TopView::updateScrollBars()
{
    if (!horizontalScroll_ || !verticalScroll_)
        return;
    // While this is set showCentreAndZoom returns at once, so a callback that reports a location
    // back cannot start another round.
    updatingScrollBars_ = true;
    ScrollInfo horizontal = scrollInfoFor(viewBounds_.right - viewBounds_.left, zoom_, centre_.x);
    ScrollInfo vertical = scrollInfoFor(viewBounds_.bottom - viewBounds_.top, zoom_, centre_.y);
    horizontalScroll_(horizontal);
    verticalScroll_(vertical);
    updatingScrollBars_ = false;
}

void TopView::showCentreAndZoom(DocPointF centre, float zoom)
{
    if (updatingScrollBars_)
        return;
    centre_ = {centre.x, centre.y};
    zoom_ = zoom;
    calcViewTransform();
    updateScrollBars();
}

int32_t TopView::onMouseWheel(gmpi::api::Point point, int32_t flags, int32_t delta)
{
    if (draggingModules_)
        return -1;
    pointerInHost_ = point;
    if ((flags & 0x40000) == 0 && horizontalScroll_ && verticalScroll_)
    {
        if ((flags & 0x20000) == 0)
        {
            // Dividing by the zoom keeps the step about equal on screen: a delta of 120 moves the
            // centre 30 units at a usable zoom of 1 and 15 at 2.
            const float d = static_cast<float>(delta) * 0.25f / usableZoom(zoom_);
            if ((flags & 0x18000) != 0)
                centre_.x -= d;
            else
                centre_.y -= d;
            if (presenter_)
                presenter_->SetViewCenter({centre_.x, centre_.y});
        }
        else
        {
            // The document point under the pointer is taken before the zoom changes, and the new
            // centre keeps it there: with width 800, pointer x 600, z 2 and q.x 1000, the centre
            // is (400 - 600) / 2 + 1000 = 900.
            const Point q = gmpi::directx::transformPoint(inverseTransform_, point);
            zoom_ = std::clamp(usableZoom(zoom_) * (delta >= 0 ? 1.25f : 0.8f), minimumZoom, maximumZoom);
            const float z = snappedZoom(zoom_, rasterizationScale());
            centre_.x = ((viewBounds_.right - viewBounds_.left) * 0.5f - point.x) / z + q.x;
            centre_.y = ((viewBounds_.bottom - viewBounds_.top) * 0.5f - point.y) / z + q.y;
            if (presenter_)
                presenter_->SetViewCenterAndZoom({centre_.x, centre_.y}, zoom_);
        }
        return 0;
    }
    return ViewBase::onMouseWheel(point, flags, delta);
}

void TopView::startTimer()
{
    timerRunning_ = true;
    gmpi::TimerClient::startTimer(autoScrollPeriodMs);
}

void TopView::stopTimer()
{
    // Only the flag changes; the next onTimer sees it and returns false.
    timerRunning_ = false;
}

bool TopView::onTimer()
{
    if (!timerRunning_)
        return false;
    const float dx = autoScrollStep(pointerInHost_.x, viewBounds_.left, viewBounds_.right);
    const float dy = autoScrollStep(pointerInHost_.y, viewBounds_.top, viewBounds_.bottom);
    if (dx == 0.0f && dy == 0.0f)
        return true;
    centre_.x -= dx / usableZoom(zoom_);
    centre_.y -= dy / usableZoom(zoom_);
    calcViewTransform();
    updateScrollBars();
    // The canvas has moved under a still pointer, so the move is replayed through the new
    // transform to carry the drag along.
    onPointerMove(pointerInHost_, 0x2404);
    return true;
}

void TopView::drawGrid(gmpi::drawing::api::IDeviceContext* context, const gmpi::drawing::Color& colour)
{
    drawCanvasGrid(context, colour, rasterizationScale());
}
} // namespace WB2
