/*
 * Declares a chain in which, for presses, releases and the wheel, an interactor's true ends the
 * search and its false lets the next one try. Moves go to a single hover target chosen by hitTest
 * and wantsInput. Since MousePortal is both an interactor and the holder of a mouseList, lists can
 * nest. The lists link interactors without owning them, so whoever destroys one must first unlink
 * it or clear the list.
 */
#pragma once
// The input side of the forms toolkit: rectangles that react to the pointer and
// the mouse lists that route pointer events to them. Searches walk a list from
// its last element, so the interactor declared last is tried first.

#include "forms/Primitives.h"

#include <functional>

namespace gmpi::forms::primitive
{
using gmpi::drawing::Size;

// Travels with a pointer-down so that its handler can start a drag, as the scroll bar thumb does.
class IPointerBoss
{
public:
    virtual ~IPointerBoss() = default;
    // Until the next pointer-up, pointer moves reach f as movements.
    virtual int32_t captureMouse(std::function<void(Size)> f) = 0;
};

struct PointerEvent
{
    Point position;
    int32_t flags = 0;
    // May be null, so handlers check it before capturing.
    IPointerBoss* boss = nullptr;
};

class mouseList;

class IMouseParent
{
public:
    virtual ~IMouseParent() = default;
    // Passed up unchanged by portals; nothing in this program calls it.
    virtual void forwardToParent() = 0;
    virtual mouseList& getMouseList() = 0;
};

class Interactor : public intrusiveListItem<Interactor>
{
public:
    virtual ~Interactor() = default;
    // False by default, so a plain Interactor, such as a list's sentinel, is not hit.
    virtual bool hitTest(Point) { return false; }
    virtual bool wantsInput() { return true; }
    virtual bool onPointerDown(const PointerEvent*) { return false; }
    virtual bool onPointerUp(Point) { return false; }
    virtual bool onPointerMove(Point) { return false; }
    virtual bool onMouseWheel(int32_t, int32_t, Point) { return false; }
    virtual bool setHover(bool) { return false; }

    IMouseParent* parent = nullptr;
};

class RectangularInteractor : public Interactor
{
public:
    explicit RectangularInteractor(Rect r = {}) : bounds(r) {}
    Rect bounds;
};

class RectangleMouseTarget : public RectangularInteractor
{
public:
    explicit RectangleMouseTarget(Rect r = {}) : RectangularInteractor(r) {}

    bool hitTest(Point p) override;
    bool wantsInput() override;
    bool onPointerDown(const PointerEvent* e) override;
    bool onPointerUp(Point p) override;
    bool onPointerMove(Point p) override;
    bool onMouseWheel(int32_t flags, int32_t delta, Point p) override;
    bool setHover(bool entered) override;

    std::function<void(bool)> onHover;
    std::function<void(const PointerEvent*)> onPointerDownCallback;
    std::function<void(Point)> onPointerUpCallback;
    std::function<void(Point)> onPointerMoveCallback;
    std::function<void(int32_t, int32_t, Point)> onMouseWheelCallback;
};

class mouseList
{
public:
    mouseList();
    // The first and last elements point at the sentinels inside this object, so a copy would hold
    // links into the list it was copied from.
    mouseList(const mouseList&) = delete;
    mouseList& operator=(const mouseList&) = delete;
    virtual ~mouseList() = default;

    bool empty() const { return head.next == &tail; }
    void clearList();
    bool contains(const Interactor* item) const;
    // Pass the head sentinel to insert at the front, or tail.prev to append, which makes the item
    // the first one tried.
    static void insertAfter(Interactor* after, Interactor* item) { linkAfter(after, item); }
    // Both items must be in the same list with firstItem not after lastItem; links between them
    // are kept.
    static void unlinkRange(Interactor* firstItem, Interactor* lastItem) { unlinkItems(firstItem, lastItem); }

    bool onPointerDown(const PointerEvent& e);
    bool onPointerUp(Point p);
    bool onPointerMove(Point p);
    bool onMouseWheel(int32_t flags, int32_t delta, Point p);
    bool setHover(bool hovered);
    void refreshHover(Interactor* remembered);

    Interactor head;
    Interactor tail;
    Matrix3x2 childToParent{};
    // Inverse of childToParent; the two must be changed together, as MousePortal::setOffset does.
    Matrix3x2 parentToChild{};
    // Not owned. When the interactor is destroyed, refreshHover has to replace this pointer before
    // the next move.
    Interactor* hoverTarget = nullptr;
    // Latest pointer position, in child coordinates.
    Point lastPoint{};
    // While false, setOffset moves the content without testing the hover again.
    bool isHovered = false;
};

class MousePortal : public RectangularInteractor, public IMouseParent
{
public:
    explicit MousePortal(Rect r) : RectangularInteractor(r) {}

    bool hitTest(Point p) override;
    // Accepts hover wherever hitTest succeeds, so that moves reach the inner list, which then
    // picks its own target.
    bool wantsInput() override { return true; }
    bool onPointerDown(const PointerEvent* e) override { return list.onPointerDown(*e); }
    bool onPointerUp(Point p) override { return list.onPointerUp(p); }
    bool onPointerMove(Point p) override;
    bool onMouseWheel(int32_t flags, int32_t delta, Point p) override { return list.onMouseWheel(flags, delta, p); }
    bool setHover(bool hovered) override { return list.setHover(hovered); }

    void forwardToParent() override
    {
        if (Interactor::parent)
            Interactor::parent->forwardToParent();
    }
    mouseList& getMouseList() override { return list; }

    void setOffset(float dx, float dy);
    Interactor* getHoverTarget() const { return list.hoverTarget; }

    mouseList list;
};
} // namespace gmpi::forms::primitive
