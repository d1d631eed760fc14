/*
 * Shows a selected module's outline and handles and turns pointer drags into requests to the
 * presenter; the module itself is not changed here. Geometry is derived afresh from the module's
 * layout and GUI rectangles, while position_ is the origin for rendering and drawingRect_ the area
 * to repaint. A pointer move without capture records the handle under the pointer, a press starts
 * the drag, and later moves use that recorded handle until release. The structure variant replaces
 * the outline and the repaint area and drops the grip.
 */
#include "views/ResizeAdorner.h"

#include "views/DrawingHelpers.h"
#include "views/ModuleView.h"
#include "views/ViewBase.h"
#include "views/ViewGeometry.h"

#include <algorithm>
#include <cmath>

namespace WB2
{
namespace drawing = gmpi::drawing;

namespace
{
const drawing::Color normalColour{0.012983f, 0.278894f, 1.0f, 1.0f};
const drawing::Color ignoreMouseColour{0.215861f, 0.215861f, 0.215861f, 1.0f};
const drawing::Color activeHandleColour{0.0f, 0.520996f, 1.0f, 1.0f};
constexpr float outlineWidth = 2.5f;

Rect offsetRect(const Rect& r, float dx, float dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
} // namespace

ResizeAdorner::ResizeAdorner(ViewBase* parent, ModuleView* module)
    : parent_(parent), module_(module), handle_(module ? module->getModuleHandle() : -1), colour_(normalColour)
{
    if (module_ && module_->ignoresMouse())
    {
        // Must be settled before place() below, which leaves extra room above the module for a
        // grip.
        grip_ = false;
        colour_ = ignoreMouseColour;
    }
    if (module_)
    {
        const Rect layout = module_->getLayoutRect();
        place({layout.left, layout.top});
    }
    drawingRect_ = computeDrawingRect();
}

IPresenter* ResizeAdorner::presenter()
{
    return parent_ ? parent_->getPresenter() : nullptr;
}

void ResizeAdorner::place(Point moduleTopLeft)
{
    // A module at (100, 50) gives (93.5, 39.5) with a grip and (93.5, 43.5) without.
    position_ = {moduleTopLeft.x - 6.5f, moduleTopLeft.y - 6.5f - (grip_ ? 4.0f : 0.0f)};
}

Rect ResizeAdorner::guiRectInView() const
{
    if (!module_)
        return {};
    const Rect layout = module_->getLayoutRect();
    // guiRect() is relative to the module's top left, so the layout position is added to reach
    // view coordinates.
    return offsetRect(module_->guiRect(), layout.left, layout.top);
}

Rect ResizeAdorner::getOutline()
{
    // A GUI rectangle of (100, 50, 200, 90) becomes (98.5, 48.5, 201.5, 91.5); the grip then lifts
    // the top to 45.
    Rect outline = grown(guiRectInView(), 1.5f);
    if (grip_)
        outline.top -= 3.5f;
    return outline;
}

Rect ResizeAdorner::computeDrawingRect()
{
    // The margin takes in what is drawn across the outline, such as the outer 1.25 DIPs of its
    // stroke.
    return grown(getOutline(), 4.5f);
}

Size ResizeAdorner::measure(Size available)
{
    if (module_)
    {
        // An axis counts as resizable when the module answers a tiny and a huge offer differently.
        // A module that reports a width of 40 for both gets resizableX_ false.
        const Size smallest = module_->measure({0.0f, 0.0f});
        const Size largest = module_->measure({10000.0f, 10000.0f});
        resizableX_ = smallest.width != largest.width;
        resizableY_ = smallest.height != largest.height;
    }
    return available;
}

void ResizeAdorner::arrange(Rect)
{
    // The view hands back the adorner's own layout rectangle; the adorner follows its module
    // instead, which the view has just arranged (it may have moved, or been centred when new).
    if (module_)
    {
        const Rect layout = module_->getLayoutRect();
        place({layout.left, layout.top});
    }
    drawingRect_ = computeDrawingRect();
}

void ResizeAdorner::setBounds(Rect)
{
    const Rect old = drawingRect_;
    drawingRect_ = computeDrawingRect();
    // The union also repaints the area the adorner has just left. setHover and onPointerMove call
    // this with an empty rectangle purely to get a repaint.
    if (parent_)
        parent_->invalidateRect(unionOf(old, drawingRect_));
}

std::vector<AdornerHandle> ResizeAdorner::handles()
{
    return adornerHandles(getOutline(), resizableX_, resizableY_, isStructure());
}

AdornerHit ResizeAdorner::hitAt(Point point)
{
    return adornerHitTest(getOutline(), handles(), guiRectInView(), grip_, point);
}

bool ResizeAdorner::hitTestRect(int32_t, Rect rect)
{
    return overlaps(getOutline(), rect);
}

float ResizeAdorner::hitTestDistance(int32_t, Point point)
{
    return hitAt(point).distance;
}

int32_t ResizeAdorner::hitTest(Point point, int32_t)
{
    // A distance above 0 is near but not a hit; hitTestDistance still reports it.
    return hitAt(point).distance <= 0.0f ? 0 : -1;
}

int32_t ResizeAdorner::setHover(bool mouseIsOver)
{
    if (!mouseIsOver)
    {
        // Nothing is needed on entering, as the next pointer move finds the handle.
        activeColumn_ = activeRow_ = -1;
        setBounds({});
    }
    return 0;
}

int32_t ResizeAdorner::onPointerDown(Point point, int32_t)
{
    // No hit test is made here: the drag uses the column and row found by the last move before the
    // press.
    dragPoint_ = point;
    if (parent_)
    {
        parent_->setCapture(this);
        parent_->startTimer();
    }
    return -1;
}

int32_t ResizeAdorner::onPointerMove(Point point, int32_t)
{
    const bool capturing = parent_ && parent_->captureOwner() == this;
    // While captured this branch is skipped, so the active handle stays fixed even if the pointer
    // runs off it.
    if (!capturing)
    {
        const AdornerHit hit = hitAt(point);
        if (hit.column != activeColumn_ || hit.row != activeRow_)
            setBounds({});
        activeColumn_ = hit.column;
        activeRow_ = hit.row;
        return -1;
    }
    IPresenter* p = presenter();
    if (!p || !module_)
        return -1;
    const int grid = p->GetSnapGridSize();
    const float dx = point.x - dragPoint_.x;
    const float dy = point.y - dragPoint_.y;
    if (dx == 0.0f && dy == 0.0f)
        return -1;
    const Rect layout = module_->getLayoutRect();
    // Without an active column the drag moves the selection instead of resizing.
    if (activeColumn_ == -1)
    {
        const float sx = snapStep(layout.left, dx, grid);
        const float sy = snapStep(layout.top, dy, grid);
        // The drag point advances by the snapped step, not by the whole pointer travel, so the
        // remainder counts towards the next move. If 15 DIPs snap to 12, the other 3 are carried
        // over.
        dragPoint_.x += sx;
        dragPoint_.y += sy;
        if (sx != 0.0f || sy != 0.0f)
            p->DragSelection({sx, sy});
        return -1;
    }
    // The same two offers as in measure() now serve as the size limits for the step.
    const Size minimum = module_->measure({0.0f, 0.0f});
    const Size maximum = module_->measure({10000.0f, 10000.0f});
    const Point step = adornerResizeStep(activeColumn_, activeRow_, layout, minimum, maximum, dx, dy, grid);
    if (step.x != 0.0f || step.y != 0.0f)
    {
        dragPoint_.x += step.x;
        dragPoint_.y += step.y;
        p->ResizeObject(handle_, activeColumn_, activeRow_, {step.x, step.y});
    }
    return 0;
}

int32_t ResizeAdorner::onPointerUp(Point, int32_t)
{
    // A release that arrives without the capture must not stop a timer or capture belonging to
    // another child.
    if (parent_ && parent_->captureOwner() == this)
    {
        parent_->releaseCapture();
        parent_->stopTimer();
    }
    return -1;
}

void ResizeAdorner::render(drawing::api::IDeviceContext* context)
{
    if (!context || !module_)
        return;
    // Drawing is relative to position_, so view coordinates have it subtracted here and for the
    // handles below.
    const Rect outline = offsetRect(getOutline(), -position_.x, -position_.y);
    ComRef<drawing::api::ISolidColorBrush> brush = solidBrush(context, colour_);
    if (!brush)
        return;
    ComRef<drawing::api::IFactory> factory;
    context->getFactory(factory.put());
    ComRef<drawing::api::IPathGeometry> shape(factory ? module_->getOutline(factory.get()) : nullptr);
    if (!shape)
    {
        context->drawRectangle(&outline, brush.get(), outlineWidth, nullptr);
    }
    else
    {
        drawing::Matrix3x2 saved;
        context->getTransform(&saved);
        const Rect layout = module_->getLayoutRect();
        // The module's shape is in its own coordinates. With the layout at 100 and position_ at
        // 93.5 it is shifted by 6.5.
        const drawing::Matrix3x2 moved =
            multiply(translation(layout.left - position_.x, layout.top - position_.y), saved);
        context->setTransform(&moved);
        ComRef<drawing::api::ISolidColorBrush> blue = solidBrush(context, normalColour);
        context->drawGeometry(shape.get(), blue.get(), outlineWidth, nullptr);
        // The grip and handles below are placed in the adorner's coordinates, so the shift must be
        // undone first.
        context->setTransform(&saved);
    }
    if (grip_)
    {
        // 1.25 is half of outlineWidth, so the strip lines up with the outer edge of the stroke.
        const Rect strip{outline.left - 1.25f, outline.top - 1.25f, outline.right + 1.25f, outline.top - 1.25f + 4.0f};
        context->fillRectangle(&strip, brush.get());
        ComRef<drawing::api::ISolidColorBrush> dots = solidBrush(context, {0.0f, 0.0f, 0.0f, 0.125f});
        const float width = outline.right - outline.left;
        for (int i = 1; static_cast<float>(i) < width - 1.0f; i += 3)
        {
            // i runs 1, 4, 7, 10 and so on, and odd thirds are kept: dots 2 DIPs wide start at 4,
            // 10, 16, one in every 6 DIPs.
            if ((i / 3) % 2 == 1)
            {
                const Rect dot{outline.left + i, outline.top + 1.0f, outline.left + i + 2.0f, outline.top + 2.0f};
                context->fillRectangle(&dot, dots.get());
            }
        }
    }
    ComRef<drawing::api::ISolidColorBrush> white = solidBrush(context, {1.0f, 1.0f, 1.0f, 1.0f});
    ComRef<drawing::api::ISolidColorBrush> active = solidBrush(context, activeHandleColour);
    for (const AdornerHandle& h : handles())
    {
        const drawing::Ellipse circle{
            {h.centre.x - position_.x, h.centre.y - position_.y}, adornerHandleRadius, adornerHandleRadius};
        const bool isActive = h.column == activeColumn_ && h.row == activeRow_;
        context->fillEllipse(&circle, isActive ? active.get() : white.get());
        context->drawEllipse(&circle, brush.get(), 1.0f, nullptr);
    }
}

ResizeAdornerStructure::ResizeAdornerStructure(ViewBase* parent, ModuleView* module) : ResizeAdorner(parent, module)
{
    // The base constructor placed the adorner with its own grip setting, and virtual calls made
    // there do not reach this class's overrides. Position and drawing rectangle are therefore
    // worked out again.
    grip_ = false;
    if (module_)
    {
        const Rect layout = module_->getLayoutRect();
        place({layout.left, layout.top});
    }
    drawingRect_ = computeDrawingRect();
}

Rect ResizeAdornerStructure::getOutline()
{
    return grown(guiRectInView(), 2.5f);
}

Rect ResizeAdornerStructure::computeDrawingRect()
{
    const Rect own = grown(getOutline(), 4.5f);
    // render() strokes the module's own shape, which may reach outside the GUI rectangle, so the
    // clip area is added with half the stroke width.
    return module_ ? unionOf(own, grown(module_->getClipArea(), 1.25f)) : own;
}
} // namespace WB2
