/*
 * Builds a scrolling view and drives it from one value, which is 0 at the top and grows more
 * negative as the content moves up. Render makes the portals, the wheel target and the scroll bar,
 * and the children are then updated into the portals. The wheel and drag handlers only change the
 * value; position, run as its callback, moves the portals and the thumb. Callbacks must run after
 * the children's update, because the content height is measured from what they placed.
 */
#include "forms/ScrollPortal.h"

#include "forms/Controls.h"

#include <algorithm>

namespace gmpi::ui::builder
{
namespace
{
constexpr float barWidth = 12.0f;
const char* const scrollStateName = "ScrollPortal.scroll";
} // namespace

ScrollPortal::ScrollPortal(Rect r) : bounds(r)
{
    owner = this;
}

ContainerScope declareScrollPortal(Rect r)
{
    auto* previous = currentContainer();
    auto view = std::make_unique<ScrollPortal>(r);
    auto* raw = view.get();
    // The view joins the enclosing container before becoming the current one; in the other order
    // it would be added to itself.
    addToCurrentContainer(std::move(view));
    currentContainer() = raw;
    return ContainerScope(previous);
}

void ScrollPortal::layout()
{
    for (auto& child : children)
        child->layout();
}

void ScrollPortal::Render(gmpi_forms::Environment* environment, primitive::Canvas& into)
{
    const int theme = formsThemeValue();
    const Rect content{bounds.left, bounds.top, bounds.right - barWidth, bounds.bottom};

    auto newPortal = std::make_unique<primitive::Portal>(content);
    portal = newPortal.get();
    into.visuals.push_back(std::move(newPortal));

    auto newMousePortal = std::make_unique<primitive::MousePortal>(content);
    mousePortal = newMousePortal.get();
    into.interactors.push_back(std::move(newMousePortal));

    // Listed after the mouse portal, so it is asked about the wheel first. Having no pointer
    // callbacks, it lets presses and hover through to the portal.
    auto wheel = std::make_unique<primitive::RectangleMouseTarget>(content);
    wheel->onMouseWheelCallback = [this](int32_t, int32_t delta, gmpi::drawing::Point) { onWheel(delta); };
    into.interactors.push_back(std::move(wheel));

    const Rect strip{bounds.right - barWidth, bounds.top, bounds.right, bounds.bottom};
    into.visuals.push_back(std::make_unique<primitive::Rectangle>(addFillStyle(into, 5, theme), strip));

    // With bounds.right 200 the strip spans 188 to 200 and the thumb 192 to 196. The full height
    // given here lasts until position runs.
    auto newThumb = std::make_unique<primitive::RoundedRectangle>(
        addFillStyle(into, 6, theme), Rect{bounds.right - 8.0f, bounds.top, bounds.right - 4.0f, bounds.bottom}, 4.0f,
        4.0f);
    thumb = newThumb.get();
    into.visuals.push_back(std::move(newThumb));

    auto target = std::make_unique<primitive::RectangleMouseTarget>(strip);
    target->onPointerDownCallback = [this](const primitive::PointerEvent* e)
    {
        // Without a boss no drag starts, though the press still counts as taken.
        if (e->boss)
            e->boss->captureMouse([this](gmpi::drawing::Size d) { onDrag(d); });
    };
    thumbTarget = target.get();
    into.interactors.push_back(std::move(target));

    // Each render gives the reference one positioning callback for its own primitives.
    scroll.callbacks.clear();
    // content is captured by value, so position keeps using this render's rectangle and changed
    // bounds need a new render.
    scroll.addCallback([this, content] { position(content); });
    if (environment)
        gmpi_forms::bindNamedState(*environment, scroll, scrollStateName);
}

void ScrollPortal::position(Rect content)
{
    if (!portal)
        return;
    const float s = value();
    // Both portals get the same offset, so input lands where the content is drawn.
    portal->setOffset(0.0f, s);
    mousePortal->setOffset(0.0f, s);
    const float viewH = content.bottom - content.top;
    const auto contentBounds = portal->getContentBounds();
    const float contentH = std::max(contentBounds.bottom - contentBounds.top, viewH);
    // contentH is at least viewH, so the range is never negative; the 0.01 keeps the division
    // below off zero when nothing can scroll.
    const float range = std::max(contentH - viewH, 0.01f);
    // With a view of 100 and content of 400 the thumb is 25 high. At s = -150 the range is 300,
    // and -0.5 * (25 - 100) puts it 37.5 below the top, halfway along its travel of 75.
    const float thumbH = contentH > 0.0f ? viewH / contentH * viewH : viewH;
    const float thumbTop = s / range * (thumbH - viewH) + content.top;
    const Rect old = thumb->bounds;
    const Rect now{old.left, thumbTop, old.right, thumbTop + thumbH};
    if (now.top != old.top || now.bottom != old.bottom)
    {
        thumb->bounds = now;
        // Covers the old and new places together, or the old thumb would remain on screen.
        if (thumb->parent)
            thumb->parent->invalidate({std::min(old.left, now.left), std::min(old.top, now.top),
                                       std::max(old.right, now.right), std::max(old.bottom, now.bottom)});
    }
    thumbTarget->bounds = thumb->bounds;
}

void ScrollPortal::onWheel(int32_t delta)
{
    const float viewH = bounds.bottom - bounds.top;
    const float maxScroll = std::max(portal->getContentBounds().bottom - viewH, 0.0f);
    // A delta of -120 adds -24. With the content's bottom at 400 and a view of 100, the result is
    // held between -300 and 0.
    float v = static_cast<float>(delta) * 0.2f + value();
    if (v > 0.0f)
        v = 0.0f;
    if (v < -maxScroll)
        v = -maxScroll;
    setValue(v);
}

void ScrollPortal::onDrag(gmpi::drawing::Size movement)
{
    const float viewH = bounds.bottom - bounds.top;
    const auto contentBounds = portal->getContentBounds();
    const float contentH = std::max(contentBounds.bottom - contentBounds.top, viewH);
    // movement counts as the step since the last call, because it is applied to the current value.
    // With a view of 100 and content of 400, a drag of 10 down scrolls by -40, which keeps the
    // thumb under the pointer.
    float v = value() - movement.height * (std::max(contentH, 0.0f) / std::max(viewH, 1.0f));
    if (v > 0.0f)
        v = 0.0f;
    if (v < viewH - contentH)
        v = viewH - contentH;
    setValue(v);
}

// The view and the views inside it (down to a nested scroll portal, which moves its
// own children) render again from scratch: their old primitives lie in lists that
// the new render has destroyed, so they are not unlinked from there.
static void forgetPlacement(View& view)
{
    view.firstVisual = view.lastVisual = nullptr;
    view.firstInteractor = view.lastInteractor = nullptr;
    view.dirty = true;
    // The nested portal is now dirty, so its own update will do this for its children.
    if (dynamic_cast<ScrollPortal*>(&view))
        return;
    if (auto* container = dynamic_cast<ViewParent*>(&view))
    {
        container->childDirty = true;
        for (auto& child : container->children)
            forgetPlacement(*child);
    }
}

void ScrollPortal::runCallbacks()
{
    for (auto& callback : scroll.callbacks)
        callback();
}

bool ScrollPortal::update(gmpi_forms::Environment* environment, primitive::IVisualParent* visualParent,
                          primitive::IMouseParent* mouseParent)
{
    if (dirty)
    {
        // The render replaces the portals: children rendered into the old ones render
        // again into the new, so none of their primitives stays in a destroyed list.
        const bool rerender = portal != nullptr;
        View::update(environment, visualParent, mouseParent);
        for (auto& child : children)
        {
            if (rerender)
                forgetPlacement(*child);
            child->update(environment, portal, mousePortal);
        }
        childDirty = false;
        // position now measures content that the children have already placed.
        runCallbacks();
        return true;
    }
    if (!childDirty)
        return false;
    bool any = false;
    // The call stands left of the ||, so children after the first changed one are still updated.
    for (auto& child : children)
        any = child->update(environment, portal, mousePortal) || any;
    if (any)
    {
        // A child's render may have destroyed the hovered interactor. It is dropped without a
        // call, before the callbacks below can reach it through setOffset.
        mousePortal->list.refreshHover(nullptr);
        // Makes getContentBounds measure the changed list again when the callbacks run.
        portal->contentBounds = {};
    }
    childDirty = false;
    if (any)
        runCallbacks();
    // True is returned only when this view itself was rendered; changed children stay within the
    // portals' own lists.
    return false;
}
} // namespace gmpi::ui::builder
