/*
 * Ownership runs down the tree through children, while the raw parent and owner pointers lead back
 * up for dirty marks. A Grid is both a view and a container, which is how trees nest.
 * ContainerScope makes the nesting follow C++ scopes: a grid stays the current container for as
 * long as the scope returned by declareGrid lives.
 */
#pragma once
// Builder views: a form's Body declares views as nested scopes; each view renders
// itself into primitives and re-renders in place when marked dirty. Containers
// collect the views declared inside them through a per-thread current container.

#include "forms/Environment.h"
#include "forms/Interactors.h"

#include <limits>
#include <memory>
#include <vector>

namespace gmpi::ui::builder
{
using gmpi::drawing::Rect;
namespace primitive = gmpi::forms::primitive;

class View;

// In the size lists and defaultSize, zero or more is a fixed size, a negative number is a weight
// for sharing the free space, and infinity asks for the child's natural size.
struct GridDescriptor
{
    float gap = 0.0f;
    // Above 0 it fixes the height of each cell; otherwise rows share the height evenly, or fill it
    // in a horizontal grid. The per-child sizes win along the main axis.
    float rowHeight = 0.0f;
    float columnWidth = 0.0f;
    int32_t orientation = 0; // 0 vertical, 1 horizontal
    std::vector<float> columnWidths;
    std::vector<float> rowHeights;
    // Here -1 means unset, and other values switch on per-child sizing. Once a list has done so,
    // -1 acts as weight 1.
    float defaultSize = -1.0f;
};

class ViewParent : public GridDescriptor
{
public:
    ViewParent() = default;
    ViewParent(const ViewParent&) = delete;
    ViewParent& operator=(const ViewParent&) = delete;
    virtual ~ViewParent();

    std::vector<std::unique_ptr<View>> children;
    // Starts true so that the first update reaches the children.
    bool childDirty = true;
    // The view this container is part of; null marks the top of the tree.
    View* owner = nullptr;
};

class View : public gmpi_forms::IObserver
{
public:
    View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    void markDirty() override;
    ~View() override;
    virtual void layout() {}
    virtual void Render(gmpi_forms::Environment*, primitive::Canvas&) {}
    virtual Rect getBounds() { return {}; }
    virtual void setBounds(const Rect&) {}
    virtual float getNaturalWidth();
    virtual float getNaturalHeight();
    virtual bool update(gmpi_forms::Environment* environment, primitive::IVisualParent* visualParent,
                        primitive::IMouseParent* mouseParent);

    bool dirty = true;
    ViewParent* parent = nullptr;
    // First and last are the inclusive ends of this view's run in the shared list, both null when
    // it drew nothing. The canvas owns the nodes.
    primitive::Visual* firstVisual = nullptr;
    primitive::Visual* lastVisual = nullptr;
    primitive::Interactor* firstInteractor = nullptr;
    primitive::Interactor* lastInteractor = nullptr;
    primitive::Canvas canvas;
    std::vector<std::unique_ptr<gmpi_forms::thing>> ownedStates;
};

// The thread's container for declarations; null outside a Body.
ViewParent*& currentContainer();
// Gives the view to the current container and marks it dirty.
View* addToCurrentContainer(std::unique_ptr<View> view);

template <class T> T* addView(std::unique_ptr<T> view)
{
    auto* raw = view.get();
    addToCurrentContainer(std::move(view));
    return raw;
}

class Grid : public View, public ViewParent
{
public:
    explicit Grid(const GridDescriptor& descriptor = {}, Rect r = {});

    void layout() override;
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override
    {
        bounds = r;
        // From now on layout leaves the bounds alone, even with fixed cells, because the parent
        // decides them.
        boundsFromParent = true;
    }
    float getNaturalWidth() override;
    float getNaturalHeight() override;
    bool update(gmpi_forms::Environment* environment, primitive::IVisualParent* visualParent,
                primitive::IMouseParent* mouseParent) override;

    Rect bounds;
    bool boundsFromParent = false;

private:
    bool perChildSizes() const;
    float sizeOf(size_t i) const;
    float mainNatural(View& child) const;
    float crossNatural(View& child) const;
    float naturalAlong(bool verticalAxis);
};

// Restores the container that was current when the scope began.
class ContainerScope
{
public:
    explicit ContainerScope(ViewParent* previous) : saved(previous) {}
    ContainerScope(const ContainerScope&) = delete;
    ContainerScope& operator=(const ContainerScope&) = delete;
    // Disarms the source, so the saved container is restored once only.
    ContainerScope(ContainerScope&& other) noexcept : saved(other.saved), active(other.active) { other.active = false; }
    ~ContainerScope()
    {
        if (active)
            currentContainer() = saved;
    }

    ViewParent* saved;
    bool active = true;
};

// Keep the result in a named variable while declaring the children; a discarded one restores the
// outer container at once.
ContainerScope declareGrid(GridDescriptor descriptor, Rect r = {});

inline constexpr float naturalSize = std::numeric_limits<float>::infinity();
} // namespace gmpi::ui::builder
