/*
 * Views are declared, laid out and drawn in separate passes. Declaring moves a view into the
 * thread's current container and marks it dirty, and the mark climbs through the enclosing
 * containers. Layout works from a grid downwards, handing each child its cell before that child
 * arranges its own contents. Update follows the dirty marks down the tree, and a dirty view
 * replaces its old primitives in the display and mouse lists it shares with the other views.
 */
#include "forms/Views.h"

#include <algorithm>
#include <cmath>

namespace gmpi::ui::builder
{
// Defined where View is a complete type, because destroying children deletes the views.
ViewParent::~ViewParent() = default;

ViewParent*& currentContainer()
{
    thread_local ViewParent* current = nullptr;
    return current;
}

View* addToCurrentContainer(std::unique_ptr<View> view)
{
    auto* container = currentContainer();
    auto* raw = view.get();
    // The parent has to be set before markDirty, which climbs through it.
    raw->parent = container;
    raw->markDirty();
    if (container)
        container->children.push_back(std::move(view));
    return raw;
}

void View::markDirty()
{
    dirty = true;
    // Stops at the first container already marked, since those above it were marked along with it.
    // A container without an owner ends the climb.
    for (auto* p = parent; p && !p->childDirty;)
    {
        p->childDirty = true;
        if (!p->owner)
            break;
        p = p->owner->parent;
    }
}

View::~View()
{
    ownedStates.clear();
    canvas.clear();
}

float View::getNaturalWidth()
{
    const auto r = getBounds();
    return r.right - r.left;
}

float View::getNaturalHeight()
{
    const auto r = getBounds();
    return r.bottom - r.top;
}

bool View::update(gmpi_forms::Environment* environment, primitive::IVisualParent* visualParent,
                  primitive::IMouseParent* mouseParent)
{
    if (!dirty)
        return false;
    dirty = false;

    auto& visuals = visualParent->getDisplayList();
    auto& mice = mouseParent->getMouseList();
    // The anchors are the nodes just before this view's old primitives, so the new ones take the
    // same place among the neighbours. They must be read before the unlinking below. A view that
    // had no primitives goes in at the end of the list.
    primitive::Visual* visualAnchor = firstVisual ? firstVisual->prev : visuals.tail.prev;
    primitive::Interactor* mouseAnchor = firstInteractor ? firstInteractor->prev : mice.tail.prev;

    if (firstVisual)
    {
        for (auto* v = firstVisual;; v = v->next)
        {
            v->parent = visualParent;
            // The old area is invalidated here and the new one after Render, so a view that moved
            // is repainted in both places.
            visualParent->invalidate(v->getClipArea());
            if (v == lastVisual)
                break;
        }
        primitive::displayList::unlinkRange(firstVisual, lastVisual);
    }
    if (firstInteractor)
        primitive::mouseList::unlinkRange(firstInteractor, lastInteractor);
    firstVisual = lastVisual = nullptr;
    firstInteractor = lastInteractor = nullptr;
    // Comes after the unlinking, because the canvas owns the primitives and the lists must not
    // keep pointers to destroyed ones.
    canvas.clear();

    Render(environment, canvas);

    for (auto& v : canvas.visuals)
    {
        primitive::displayList::insertAfter(visualAnchor, v.get());
        // Advancing the anchor keeps the primitives in the order Render produced them.
        visualAnchor = v.get();
        if (!firstVisual)
            firstVisual = v.get();
        lastVisual = v.get();
    }
    for (auto& i : canvas.interactors)
    {
        primitive::mouseList::insertAfter(mouseAnchor, i.get());
        mouseAnchor = i.get();
        if (!firstInteractor)
            firstInteractor = i.get();
        lastInteractor = i.get();
    }
    for (auto& v : canvas.visuals)
    {
        v->parent = visualParent;
        visualParent->invalidate(v->getClipArea());
    }
    for (auto& i : canvas.interactors)
        i->parent = mouseParent;
    return true;
}

// --- grid -----------------------------------------------------------------------

Grid::Grid(const GridDescriptor& descriptor, Rect r) : bounds(r)
{
    static_cast<GridDescriptor&>(*this) = descriptor;
    // Links the container half to the view half, so that markDirty can climb from a child through
    // this grid to its parent.
    owner = this;
}

ContainerScope declareGrid(GridDescriptor descriptor, Rect r)
{
    auto* previous = currentContainer();
    auto grid = std::make_unique<Grid>(descriptor, r);
    auto* raw = grid.get();
    // The grid joins the outer container before it becomes current itself; the other way round it
    // would be added to its own children.
    addToCurrentContainer(std::move(grid));
    currentContainer() = raw;
    return ContainerScope(previous);
}

bool Grid::perChildSizes() const
{
    const auto& sizes = orientation == 0 ? rowHeights : columnWidths;
    return !sizes.empty() || defaultSize != -1.0f;
}

float Grid::sizeOf(size_t i) const
{
    const auto& sizes = orientation == 0 ? rowHeights : columnWidths;
    // Children beyond the end of the list take defaultSize: with rowHeights {20} and three rows,
    // the sizes are 20, -1 and -1.
    return i < sizes.size() ? sizes[i] : defaultSize;
}

float Grid::mainNatural(View& child) const
{
    return orientation == 0 ? child.getNaturalHeight() : child.getNaturalWidth();
}

float Grid::crossNatural(View& child) const
{
    return orientation == 0 ? child.getNaturalWidth() : child.getNaturalHeight();
}

void Grid::layout()
{
    const bool vertical = orientation == 0;
    const float extent = vertical ? bounds.bottom - bounds.top : bounds.right - bounds.left;
    const size_t n = children.size();
    std::vector<float> mains(n, 0.0f);
    bool fixedCells = false;

    if (perChildSizes())
    {
        // Two passes: the first sums fixed sizes and weights, the second shares out what is left.
        // With extent 100, gap 5 and sizes 20, -1, -1, fixed is 20, gaps 10 and remaining 70, so
        // perWeight is 35 and the rows become 20, 35 and 35.
        float fixed = 0.0f;
        float weights = 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            float s = sizeOf(i);
            if (std::isinf(s))
                s = mainNatural(*children[i]);
            if (s >= 0.0f)
                fixed += s;
            else
                weights += -s;
        }
        const float gaps = n > 1 ? static_cast<float>(n - 1) * gap : 0.0f;
        const float remaining = std::max(extent - fixed - gaps, 0.0f);
        const float perWeight = weights > 0.0f ? remaining / weights : 0.0f;
        for (size_t i = 0; i < n; ++i)
        {
            float s = sizeOf(i);
            if (std::isinf(s))
                s = mainNatural(*children[i]);
            mains[i] = s >= 0.0f ? s : -s * perWeight;
        }
    }
    else
    {
        const float cell = vertical ? rowHeight : columnWidth;
        float each = 0.0f;
        if (cell > 0.0f)
        {
            each = cell;
            fixedCells = true;
        }
        else if (n > 0)
        {
            // Equal shares after the gaps: extent 100, four children and gap 4 give (100 - 12) / 4
            // = 22.
            each = (extent - static_cast<float>(n - 1) * gap) / static_cast<float>(n);
        }
        std::fill(mains.begin(), mains.end(), each);
    }

    float cursor = vertical ? bounds.top : bounds.left;
    for (size_t i = 0; i < n; ++i)
    {
        Rect cell;
        if (vertical)
        {
            cell = {bounds.left, cursor, columnWidth > 0.0f ? bounds.left + columnWidth : bounds.right,
                    cursor + mains[i]};
            cursor = cell.bottom + gap;
        }
        else
        {
            cell = {cursor, bounds.top, cursor + mains[i], rowHeight > 0.0f ? bounds.top + rowHeight : bounds.bottom};
            cursor = cell.right + gap;
        }
        // Bounds go first, because a nested grid divides the bounds it has just been given.
        children[i]->setBounds(cell);
        children[i]->layout();
    }
    // A grid that was not placed by a parent shrinks or grows to its fixed cells. From top 10,
    // three rows of 20 with gap 5 leave the cursor at 85, and dropping the trailing gap gives
    // bottom 80.
    if (fixedCells && !boundsFromParent)
    {
        if (vertical)
            bounds.bottom = cursor - gap;
        else
            bounds.right = cursor - gap;
    }
}

float Grid::naturalAlong(bool verticalAxis)
{
    const bool mainAxis = verticalAxis == (orientation == 0);
    const float extent = verticalAxis ? bounds.bottom - bounds.top : bounds.right - bounds.left;
    if (!mainAxis)
    {
        const float fixedCross = verticalAxis ? rowHeight : columnWidth;
        if (fixedCross > 0.0f)
            return fixedCross;
        // Starts from the current extent, so the answer can exceed the present bounds but not fall
        // below them.
        float largest = extent;
        for (auto& child : children)
            largest = std::max(largest, crossNatural(*child));
        return largest;
    }
    const size_t n = children.size();
    if (n == 0)
        return 0.0f;
    const float gaps = n >= 2 ? static_cast<float>(n - 1) * gap : 0.0f;
    if (perChildSizes())
    {
        float sum = gaps;
        for (size_t i = 0; i < n; ++i)
        {
            const float s = sizeOf(i);
            // Weighted children count as 0, since their size depends on the space given: sizes 20,
            // -1, -1 with gap 5 add up to 30.
            sum += std::isinf(s) ? mainNatural(*children[i]) : std::max(s, 0.0f);
        }
        return sum;
    }
    const float cell = verticalAxis ? rowHeight : columnWidth;
    if (cell > 0.0f)
        return static_cast<float>(n) * cell + gaps;
    return extent;
}

float Grid::getNaturalHeight()
{
    return naturalAlong(true);
}

float Grid::getNaturalWidth()
{
    return naturalAlong(false);
}

bool Grid::update(gmpi_forms::Environment* environment, primitive::IVisualParent* visualParent,
                  primitive::IMouseParent* mouseParent)
{
    bool result = false;
    if (dirty)
    {
        View::update(environment, visualParent, mouseParent);
        for (auto& child : children)
            child->update(environment, visualParent, mouseParent);
        result = true;
    }
    else if (childDirty)
    {
        // The hover target is read before the children update, since a re-render replaces their
        // interactors.
        auto* portal = dynamic_cast<primitive::MousePortal*>(mouseParent);
        primitive::Interactor* remembered = portal ? portal->getHoverTarget() : nullptr;
        bool any = false;
        // The call stands to the left of || so that each child is updated even after an earlier
        // one returned true.
        for (auto& child : children)
            any = child->update(environment, visualParent, mouseParent) || any;
        if (any && portal)
            portal->list.refreshHover(remembered);
    }
    childDirty = false;
    // False when only children changed: this grid has then refreshed the hover itself. After its
    // own re-render it returns true, leaving that to the grid around it.
    return result;
}
} // namespace gmpi::ui::builder
