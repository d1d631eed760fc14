/*
 * Checks how a declared grid divides its space, and how views pass on a dirty mark and keep their
 * drawing order. The tests make a Root the current container, declare grids and boxes into it,
 * then read the bounds, flags and visuals that result. A declaration scope makes its grid the
 * current container until the scope ends, so nested blocks give nested views. The containers own
 * the views; the tests hold plain pointers that are good only while the Root lives.
 */
#include "forms/Views.h"
#include "forms/FormsTestRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace gmpi::ui::builder;
using formstest::Root;
using gmpi::drawing::Rect;
namespace primitive = gmpi::forms::primitive;

namespace
{
// A view of a given natural height that records the cell it was given.
class Box : public View
{
public:
    explicit Box(float naturalHeight = 0.0f) : natural(naturalHeight) {}
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    float getNaturalHeight() override { return natural; }
    void Render(gmpi_forms::Environment*, primitive::Canvas& into) override
    {
        ++renders;
        // The rectangle is given a plain pointer to the style, so the style has to be kept in
        // children; moving the unique_ptr there leaves the object at the same address.
        auto style = std::make_unique<primitive::ShapeStyle>();
        into.visuals.push_back(std::make_unique<primitive::Rectangle>(style.get(), bounds));
        into.children.push_back(std::move(style));
    }
    Rect bounds{};
    float natural;
    int renders = 0;
};

// Declares a grid holding boxes of the given natural heights inside root.
Grid* declareBoxes(Root& root, const GridDescriptor& d, Rect r, const std::vector<float>& naturals,
                   std::vector<Box*>& boxes)
{
    currentContainer() = &root;
    {
        auto scope = declareGrid(d, r);
        for (float h : naturals)
            boxes.push_back(addView(std::make_unique<Box>(h)));
    }
    // The scope has ended, so the root must be current again. It is then cleared, because the root
    // belongs to the calling test and must not be reachable after it.
    EXPECT_EQ(&root, currentContainer());
    currentContainer() = nullptr;
    return static_cast<Grid*>(root.children.back().get());
}

struct Span
{
    float from, to;
};
} // namespace

TEST(FormsGrid, CellSizesFollowTheDescriptor)
{
    const float inf = naturalSize;
    // Fixed and weights: 100 less two gaps of 4 and the fixed 20 leaves 72, shared 1 to 3 as 18
    // and 54. Equal shares: 100 less two gaps of 5 gives three cells of 30. Default size: the
    // second cell has no entry of its own and takes 25.
    struct Case
    {
        const char* name;
        GridDescriptor d;
        std::vector<float> naturals;
        std::vector<Span> expected;
    } cases[] = {
        {"fixed and weights", {4, 0, 0, 0, {}, {20, -1, -3}, -1}, {0, 0, 0}, {{0, 20}, {24, 42}, {46, 100}}},
        {"natural size", {4, 0, 0, 0, {}, {20, inf}, -1}, {0, 30}, {{0, 20}, {24, 54}}},
        {"equal shares", {5, 0, 0, 0, {}, {}, -1}, {0, 0, 0}, {{0, 30}, {35, 65}, {70, 100}}},
        {"default size", {0, 0, 0, 0, {}, {10}, 25}, {0, 0}, {{0, 10}, {10, 35}}},
    };
    for (const auto& c : cases)
    {
        Root root;
        std::vector<Box*> boxes;
        auto* grid = declareBoxes(root, c.d, {0, 0, 50, 100}, c.naturals, boxes);
        grid->layout();
        ASSERT_EQ(c.expected.size(), boxes.size()) << c.name;
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_FLOAT_EQ(c.expected[i].from, boxes[i]->bounds.top) << c.name << " cell " << i;
            EXPECT_FLOAT_EQ(c.expected[i].to, boxes[i]->bounds.bottom) << c.name << " cell " << i;
            EXPECT_FLOAT_EQ(50.0f, boxes[i]->bounds.right) << c.name;
        }
        EXPECT_FLOAT_EQ(100.0f, grid->bounds.bottom) << c.name << ": sized grids keep their bounds";
    }
}

TEST(FormsGrid, FixedRowHeightShrinksTheGridUnlessAParentSizedIt)
{
    GridDescriptor d;
    d.gap = 2;
    d.rowHeight = 15;
    {
        Root root;
        std::vector<Box*> boxes;
        auto* grid = declareBoxes(root, d, {0, 0, 80, 300}, {0, 0, 0}, boxes);
        grid->layout();
        // Row 1 starts at 15 + 2 = 17, and three rows with two gaps end at 3 * 15 + 2 * 2 = 49.
        EXPECT_FLOAT_EQ(17.0f, boxes[1]->bounds.top);
        EXPECT_FLOAT_EQ(49.0f, boxes[2]->bounds.bottom);
        EXPECT_FLOAT_EQ(49.0f, grid->bounds.bottom);
        EXPECT_FLOAT_EQ(49.0f, grid->getNaturalHeight());
    }
    {
        Root root;
        std::vector<Box*> boxes;
        auto* grid = declareBoxes(root, d, {0, 0, 80, 300}, {0, 0, 0}, boxes);
        // The rectangle is the one already declared; the call itself is what makes the grid keep
        // 300 although its rows need only 49.
        grid->setBounds({0, 0, 80, 300});
        grid->layout();
        EXPECT_FLOAT_EQ(300.0f, grid->bounds.bottom);
    }
}

TEST(FormsGrid, HorizontalGridSplitsTheWidth)
{
    GridDescriptor d;
    d.orientation = 1;
    // The fixed 30 comes off the width of 100, so the weighted column gets 70, from 10 to 80.
    d.columnWidths = {-1, 30};
    Root root;
    std::vector<Box*> boxes;
    auto* grid = declareBoxes(root, d, {10, 5, 110, 25}, {0, 0}, boxes);
    grid->layout();
    EXPECT_FLOAT_EQ(10.0f, boxes[0]->bounds.left);
    EXPECT_FLOAT_EQ(80.0f, boxes[0]->bounds.right);
    EXPECT_FLOAT_EQ(80.0f, boxes[1]->bounds.left);
    EXPECT_FLOAT_EQ(110.0f, boxes[1]->bounds.right);
    EXPECT_FLOAT_EQ(25.0f, boxes[1]->bounds.bottom);
}

TEST(FormsViews, MarkDirtyClimbsToTheFirstMarkedContainer)
{
    Root root;
    currentContainer() = &root;
    Box* deep = nullptr;
    Grid *outer = nullptr, *inner = nullptr;
    {
        auto s1 = declareGrid({});
        outer = static_cast<Grid*>(root.children.back().get());
        auto s2 = declareGrid({});
        inner = static_cast<Grid*>(outer->children.back().get());
        deep = addView(std::make_unique<Box>());
    }
    currentContainer() = nullptr;
    // Cleared by hand so that the flags checked below can only come from markDirty.
    root.childDirty = outer->childDirty = inner->childDirty = false;
    deep->dirty = false;

    deep->markDirty();
    EXPECT_TRUE(deep->dirty);
    EXPECT_TRUE(inner->childDirty);
    EXPECT_TRUE(outer->childDirty);
    EXPECT_TRUE(root.childDirty);

    root.childDirty = false; // a second mark stops at the inner grid
    deep->markDirty();
    EXPECT_FALSE(root.childDirty);
}

TEST(FormsViews, ARenderedAgainViewKeepsItsPlaceBetweenItsNeighbours)
{
    Root root;
    currentContainer() = &root;
    auto* a = addView(std::make_unique<Box>());
    auto* b = addView(std::make_unique<Box>());
    auto* c = addView(std::make_unique<Box>());
    currentContainer() = nullptr;
    a->bounds = {0, 0, 1, 1};
    b->bounds = {0, 1, 1, 2};
    c->bounds = {0, 2, 1, 3};
    for (auto& v : root.children)
        v->update(&root.environment, &root, &root);

    b->bounds = {5, 5, 6, 6};
    b->markDirty();
    EXPECT_FALSE(a->update(&root.environment, &root, &root));
    EXPECT_TRUE(b->update(&root.environment, &root, &root));
    std::vector<float> order;
    for (auto* v = root.visuals.first(); v && v != &root.visuals.tail; v = v->next)
        order.push_back(v->getLayoutRect().top);
    // Tops in drawing order: b has moved to 5 but still comes between a at 0 and c at 2.
    EXPECT_EQ((std::vector<float>{0, 5, 2}), order);
    EXPECT_EQ(2, b->renders);
}
