/*
 * Tracks a rubber band from a fixed start point to the pointer, draws it, and on release hands the
 * final rectangle to the view for selection. Moves rebuild rect_ in view coordinates, and render
 * uses just its size. The box ends its own life in onPointerUp, so nothing may use it after that
 * call.
 */
#include "views/SelectionDragBox.h"

#include "views/DrawingHelpers.h"
#include "views/PointerRules.h"
#include "views/ViewBase.h"
#include "views/ViewGeometry.h"

#include <algorithm>

namespace WB2
{
SelectionDragBox::SelectionDragBox(ViewBase* parent, Point start) : ViewChild(nullptr, parent), start_(start)
{
    handle_ = -1;
    // Starts with no size, so a click without a move is too small to select.
    rect_ = {start.x, start.y, start.x, start.y};
}

void SelectionDragBox::render(gmpi::drawing::api::IDeviceContext* context)
{
    if (!context)
        return;
    const Rect area{0.0f, 0.0f, rect_.right - rect_.left, rect_.bottom - rect_.top};
    ComRef<gmpi::drawing::api::ISolidColorBrush> fill = solidBrush(context, {0.2422810f, 0.6172070f, 0.8307700f, 0.3f});
    ComRef<gmpi::drawing::api::ISolidColorBrush> white = solidBrush(context, {1.0f, 1.0f, 1.0f, 1.0f});
    if (fill)
        context->fillRectangle(&area, fill.get());
    if (white)
        context->drawRectangle(&area, white.get(), 1.0f, nullptr);
}

int32_t SelectionDragBox::onPointerMove(Point point, int32_t)
{
    const Rect old = rect_;
    // Sorting the corners allows a drag in any direction: start (50, 50) and pointer (30, 80) give
    // (30, 50, 50, 80).
    rect_ = {std::min(start_.x, point.x), std::min(start_.y, point.y), std::max(start_.x, point.x),
             std::max(start_.y, point.y)};
    if (parent_)
    {
        const Rect both{std::min(old.left, rect_.left), std::min(old.top, rect_.top), std::max(old.right, rect_.right),
                        std::max(old.bottom, rect_.bottom)};
        parent_->invalidateRect(grown(both, 2.0f));
    }
    return -1;
}

int32_t SelectionDragBox::onPointerUp(Point, int32_t flags)
{
    ViewBase* parent = parent_;
    if (!parent)
        return -1;
    parent->releaseCapture();
    parent->stopTimer();
    // The band and the parent are copied to locals because the members cannot be read after the
    // removal below. Removing the box before selecting also keeps it out of the children being
    // selected.
    const Rect band = rect_;
    parent->invalidateRect(grown(band, 2.0f));
    parent->removeChildView(this); // this object is gone from here on
    if (bandSelects(band))
        parent->selectInRect(flags, band);
    return -1;
}
} // namespace WB2
