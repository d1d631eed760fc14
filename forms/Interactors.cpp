/*
 * Delivers pointer input to the last-declared interactor that accepts it and tracks which one the
 * pointer is over. Presses, releases and wheel turns walk the list from the tail until an
 * interactor that is hit returns true. Moves settle on one hover target, which hears of a change
 * through setHover and then gets the move itself. A MousePortal is one interactor in an outer list
 * and keeps a list of its own inside.
 */
#include "forms/Interactors.h"

namespace gmpi::forms::primitive
{
bool RectangleMouseTarget::hitTest(Point p)
{
    // Edges are inside.
    return bounds.left <= p.x && p.x <= bounds.right && bounds.top <= p.y && p.y <= bounds.bottom;
}

bool RectangleMouseTarget::wantsInput()
{
    // The wheel callback does not count here. ScrollPortal lays a target with only that callback
    // over its content, and hover has to pass through it to the mouse portal beneath.
    return onPointerDownCallback || onPointerUpCallback || onPointerMoveCallback;
}

bool RectangleMouseTarget::onPointerDown(const PointerEvent* e)
{
    // An empty callback refuses the event, so the list search goes on to the next interactor.
    if (!onPointerDownCallback)
        return false;
    onPointerDownCallback(e);
    return true;
}

bool RectangleMouseTarget::onPointerUp(Point p)
{
    if (!onPointerUpCallback)
        return false;
    onPointerUpCallback(p);
    return true;
}

bool RectangleMouseTarget::onPointerMove(Point p)
{
    if (!onPointerMoveCallback)
        return false;
    onPointerMoveCallback(p);
    return true;
}

bool RectangleMouseTarget::onMouseWheel(int32_t flags, int32_t delta, Point p)
{
    if (!onMouseWheelCallback)
        return false;
    onMouseWheelCallback(flags, delta, p);
    return true;
}

bool RectangleMouseTarget::setHover(bool entered)
{
    if (!onHover)
        return false;
    onHover(entered);
    return true;
}

mouseList::mouseList()
{
    clearList();
}

void mouseList::clearList()
{
    head.prev = nullptr;
    head.next = &tail;
    tail.prev = &head;
    tail.next = nullptr;
}

bool mouseList::contains(const Interactor* item) const
{
    for (auto* i = head.next; i != &tail; i = i->next)
        if (i == item)
            return true;
    return false;
}

bool mouseList::onPointerDown(const PointerEvent& e)
{
    // A copy is changed, so the caller's event keeps its position in parent coordinates.
    PointerEvent local = e;
    local.position = transformPoint(parentToChild, e.position);
    for (auto* i = tail.prev; i != &head; i = i->prev)
        if (i->hitTest(local.position) && i->onPointerDown(&local))
            return true;
    return false;
}

bool mouseList::onPointerUp(Point p)
{
    const auto local = transformPoint(parentToChild, p);
    for (auto* i = tail.prev; i != &head; i = i->prev)
        if (i->hitTest(local) && i->onPointerUp(local))
            return true;
    return false;
}

bool mouseList::onMouseWheel(int32_t flags, int32_t delta, Point p)
{
    for (auto* i = tail.prev; i != &head; i = i->prev)
        if (i->hitTest(p) && i->onMouseWheel(flags, delta, p))
            return true;
    return false;
}

bool mouseList::onPointerMove(Point p)
{
    // Compared with the new choice below, so moving about inside one target causes no setHover
    // calls.
    auto* old = hoverTarget;
    hoverTarget = nullptr;
    lastPoint = transformPoint(parentToChild, p);
    for (auto* i = tail.prev; i != &head; i = i->prev)
    {
        if (i->hitTest(lastPoint) && i->wantsInput())
        {
            hoverTarget = i;
            break;
        }
    }
    if (hoverTarget != old)
    {
        if (old)
            old->setHover(false);
        if (hoverTarget)
            hoverTarget->setHover(true);
    }
    if (hoverTarget)
        hoverTarget->onPointerMove(lastPoint);
    return hoverTarget != nullptr;
}

bool mouseList::setHover(bool hovered)
{
    isHovered = hovered;
    if (!hovered && hoverTarget)
    {
        // The member is cleared before the call, so a handler that comes back into this list finds
        // no old target.
        auto* target = hoverTarget;
        hoverTarget = nullptr;
        target->setHover(false);
    }
    return true;
}

// contains only compares addresses, so remembered is not dereferenced once it has left the list.
void mouseList::refreshHover(Interactor* remembered)
{
    // A destroyed interactor is never told anything.
    hoverTarget = (remembered && contains(remembered)) ? remembered : nullptr;
    onPointerMove(transformPoint(childToParent, lastPoint));
}

bool MousePortal::hitTest(Point p)
{
    const auto local = transformPoint(list.parentToChild, p);
    for (auto* i = list.tail.prev; i != &list.head; i = i->prev)
        if (i->hitTest(local))
            return true;
    return false;
}

bool MousePortal::onPointerMove(Point p)
{
    list.onPointerMove(p);
    return list.hoverTarget != nullptr;
}

void MousePortal::setOffset(float dx, float dy)
{
    // lastPoint was computed with the old matrices, so the old one is needed to turn it back into
    // a parent position.
    const auto old = list.childToParent;
    list.childToParent = translation(bounds.left + dx, bounds.top + dy);
    list.parentToChild = translation(-bounds.left - dx, -bounds.top - dy);
    const bool changed = old._31 != list.childToParent._31 || old._32 != list.childToParent._32 || old._11 != 1.0f ||
                         old._22 != 1.0f || old._12 != 0.0f || old._21 != 0.0f;
    // Tests a resting pointer again after the content has moved under it. With bounds.top 20 and
    // dy going from 0 to -50, a pointer at parent y 30 goes from child y 10 to child y 60.
    if (list.isHovered && changed)
        onPointerMove(transformPoint(old, list.lastPoint));
}
} // namespace gmpi::forms::primitive
