/*
 * Checks the form controls and the scroll portal by building real views under a Root and reading
 * back what they drew and how they react to input. Each view test points currentContainer() at the
 * root, declares views, resets the pointer to null, then calls updateAll() so that visuals and
 * mouse targets exist before anything is measured or pressed. Results are read as rectangles in
 * drawing order, as state values, or as the position a press arrived at.
 */
#include "forms/Controls.h"
#include "forms/FormsTestRoot.h"
#include "forms/ScrollPortal.h"

#include <gtest/gtest.h>

using namespace gmpi::ui::builder;
using formstest::Root;
using gmpi::drawing::Rect;
namespace primitive = gmpi::forms::primitive;

namespace
{
// Edges are compared with non-fatal checks, so one failure still reports the other edges. The
// failure location is in this helper, so the text in what identifies the rectangle concerned.
void expectRect(const Rect& expected, const Rect& actual, const char* what)
{
    EXPECT_FLOAT_EQ(expected.left, actual.left) << what;
    EXPECT_FLOAT_EQ(expected.top, actual.top) << what;
    EXPECT_FLOAT_EQ(expected.right, actual.right) << what;
    EXPECT_FLOAT_EQ(expected.bottom, actual.bottom) << what;
}

// A plain view of fixed bounds that counts presses.
class Block : public View
{
public:
    explicit Block(Rect r) : bounds(r) {}
    Rect getBounds() override { return bounds; }
    void Render(gmpi_forms::Environment*, primitive::Canvas& into) override
    {
        auto* style = addFillStyle(into, 3, 1);
        into.visuals.push_back(std::make_unique<primitive::Rectangle>(style, bounds));
        auto target = std::make_unique<primitive::RectangleMouseTarget>(bounds);
        // The callback captures this, so the block has to outlive the interactors on its canvas.
        // Only the latest position is kept, in the coordinates the target receives, which lets
        // tests see any scroll offset applied on the way.
        target->onPointerDownCallback = [this](const primitive::PointerEvent* e) { lastPress = e->position; };
        into.interactors.push_back(std::move(target));
    }
    Rect bounds;
    // Starts outside the content, so a press that never arrived can't pass for one at the origin.
    gmpi::drawing::Point lastPress{-1, -1};
};
} // namespace

TEST(FormsControls, TickBoxDrawsItsBoxAndMarkAndTogglesOnPressesInTheWiderArea)
{
    gmpi_forms::State<bool> state; // outlives the views bound to it
    Root root;
    int told = 0;
    state.addObserver([&] { ++told; });
    currentContainer() = &root;
    auto* tick = addView(std::make_unique<TickBox>(state));
    currentContainer() = nullptr;
    // Bounds must be set before updateAll(), since the drawn rectangles derive from them.
    tick->setBounds({10, 10, 22, 22});
    root.updateAll();

    const auto rects = root.rects(root.visuals);
    ASSERT_EQ(2u, rects.size());
    expectRect({10, 10, 22, 22}, rects[0], "box");
    // The mark's rectangle is 6 wider on each side and 8 taller at the bottom than the box:
    // 10-6=4, 22+6=28, 22+8=30. The presses below probe the same area, whose edges count as
    // inside.
    expectRect({4, 10, 28, 30}, rects[1], "mark");

    EXPECT_TRUE(root.press(4, 30)); // edge of the wider area
    EXPECT_TRUE(state.value);
    root.updateAll();
    EXPECT_TRUE(root.press(28, 10));
    EXPECT_FALSE(state.value);
    EXPECT_EQ(2, told);
    EXPECT_FALSE(root.press(3, 20));
}

TEST(FormsControls, ToggleSwitchLabelIsNotClickable)
{
    gmpi_forms::State<bool> state;
    Root root;
    currentContainer() = &root;
    auto* toggle = declareToggleSwitch("Mute", state);
    currentContainer() = nullptr;
    toggle->setBounds({0, 0, 200, 20});
    root.updateAll();
    const auto rects = root.rects(root.visuals);
    ASSERT_EQ(3u, rects.size());
    // The box is a 20 by 20 square at the right end, and the label stops 3 short of it:
    // 200-20-3=177.
    expectRect({0, 0, 177, 20}, rects[0], "label");
    expectRect({180, 0, 200, 20}, rects[1], "box");
    EXPECT_FALSE(root.press(100, 10));
    EXPECT_FALSE(state.value);
    EXPECT_TRUE(root.press(190, 10));
    EXPECT_TRUE(state.value);
}

TEST(FormsControls, SeparatorAndLabelGeometry)
{
    Root root;
    currentContainer() = &root;
    declareSeperator({0, 40, 100, 60});
    auto* label = declareTextLabel("Gain", {0, 0, 50, 15});
    currentContainer() = nullptr;
    root.updateAll();
    const auto rects = root.rects(root.visuals);
    ASSERT_EQ(2u, rects.size());
    // The line is 1 high and starts at the vertical middle of the given bounds: (40+60)/2=50.
    expectRect({0, 50, 100, 51}, rects[0], "separator");
    auto* box = static_cast<primitive::TextBox*>(label->canvas.visuals.at(0).get());
    EXPECT_FLOAT_EQ(12.0f, box->style->fontSize);
    EXPECT_EQ("Gain", box->text);
}

TEST(FormsControls, PaletteFollowsTheThemeValue)
{
    const auto light = FormsPalette::color(2, 1);
    const auto dark = FormsPalette::color(2, 0);
    // These greys have equal channels, so comparing one channel is enough.
    EXPECT_FLOAT_EQ(primitive::colorFromHex(0x111111).r, light.r);
    EXPECT_FLOAT_EQ(primitive::colorFromHex(0xEEEEEE).r, dark.r);
    EXPECT_FLOAT_EQ(primitive::colorFromHex(0xE0E0E0).g, FormsPalette::color(3, 7).g);
}

// --- scroll portal -------------------------------------------------------------

namespace
{
struct ScrollFixture
{
    Root root;
    ScrollPortal* scroller = nullptr;
    Block* content = nullptr;

    explicit ScrollFixture(float contentHeight)
    {
        currentContainer() = &root;
        {
            auto scope = declareScrollPortal({0, 0, 112, 100});
            content = addView(std::make_unique<Block>(Rect{0, 0, 100, contentHeight}));
        }
        // Clears the shared pointer so it doesn't keep referring to this fixture's root.
        currentContainer() = nullptr;
        // The block went into the portal while the scope was open, so the root's last child is the
        // portal itself.
        scroller = static_cast<ScrollPortal*>(root.children.back().get());
        root.updateAll();
    }
    float value() const { return scroller->scroll.state->value; }
};
} // namespace

TEST(FormsScrollPortal, ThumbTracksTheScrollValue)
{
    ScrollFixture f(300);
    ASSERT_NE(nullptr, f.scroller->thumb);
    EXPECT_NEAR(0.0, f.scroller->thumb->bounds.top, 1e-4);
    // Thumb length is view height squared over content height: 100*100/300=33.33.
    EXPECT_NEAR(33.3333, f.scroller->thumb->bounds.bottom, 1e-3);

    f.scroller->scroll.set(-200);
    // No updateAll() here: setting the value must move the thumb and its mouse target directly.
    // The top is 200/300*100=66.67.
    EXPECT_NEAR(66.6667, f.scroller->thumb->bounds.top, 1e-3);
    EXPECT_NEAR(100.0, f.scroller->thumb->bounds.bottom, 1e-3);
    expectRect(f.scroller->thumb->bounds, f.scroller->thumbTarget->bounds, "thumb target");
}

TEST(FormsScrollPortal, WheelStopsAtTheEndsAndContentShorterThanTheViewDoesNotMove)
{
    ScrollFixture f(300);
    for (int i = 0; i < 20; ++i)
        f.root.mice.onMouseWheel(0, -120, {50, 50});
    // A 120 wheel step scrolls 24, so twenty would reach -480; the value stops at view minus
    // content, 100-300=-200. One step back gives -176.
    EXPECT_FLOAT_EQ(-200.0f, f.value());
    f.root.mice.onMouseWheel(0, 120, {50, 50});
    EXPECT_FLOAT_EQ(-176.0f, f.value());

    ScrollFixture shortContent(60);
    shortContent.root.mice.onMouseWheel(0, -120, {50, 30});
    EXPECT_FLOAT_EQ(0.0f, shortContent.value());
    // Content of 60 fits in the view of 100, so the thumb fills the whole track.
    EXPECT_NEAR(100.0, shortContent.scroller->thumb->bounds.bottom, 1e-3);
}

TEST(FormsScrollPortal, DraggingTheThumbTenDipsScrollsThirty)
{
    ScrollFixture f(300);
    // x 106 lies in the strip right of the 100-wide content, and y 10 is within the thumb's 0 to
    // 33.33.
    EXPECT_TRUE(f.root.press(106, 10));
    ASSERT_TRUE(f.root.captured);
    // The argument is a movement, not a position. Ten along the track is scaled by content over
    // view, 10*300/100=30, and dragging down makes the value more negative.
    f.root.captured({0, 10});
    EXPECT_FLOAT_EQ(-30.0f, f.value());
}

TEST(FormsScrollPortal, PressesReachContentCoordinates)
{
    ScrollFixture f(300);
    f.scroller->scroll.set(-40);
    EXPECT_TRUE(f.root.press(10, 70)); // window y 70 is content y 110
    EXPECT_FLOAT_EQ(110.0f, f.content->lastPress.y);
}

TEST(FormsScrollPortal, RenderingAgainMovesTheChildrenIntoTheNewPortal)
{
    ScrollFixture f(300);
    f.scroller->markDirty();
    f.root.updateAll();
    // The child's primitives live in the new portal and still take presses.
    ASSERT_EQ(1u, f.root.rects(*f.scroller->portal).size());
    EXPECT_TRUE(f.root.press(10, 20));
    EXPECT_FLOAT_EQ(20.0f, f.content->lastPress.y);
    f.content->markDirty();
    f.root.updateAll(); // unlinks from the live list; a stale link would fail under the address checker
    EXPECT_EQ(1u, f.root.rects(*f.scroller->portal).size());
}

TEST(FormsScrollPortal, TwoPortalsShareTheScrollValue)
{
    Root root;
    currentContainer() = &root;
    {
        auto a = declareScrollPortal({0, 0, 112, 100});
        addView(std::make_unique<Block>(Rect{0, 0, 100, 300}));
    }
    {
        auto b = declareScrollPortal({200, 0, 312, 100});
        addView(std::make_unique<Block>(Rect{0, 0, 100, 300}));
    }
    currentContainer() = nullptr;
    root.updateAll();
    // Closing each scope returns to the root as container, so the portals are siblings and not
    // nested.
    auto* first = static_cast<ScrollPortal*>(root.children[0].get());
    auto* second = static_cast<ScrollPortal*>(root.children[1].get());
    first->scroll.set(-50);
    EXPECT_EQ(first->scroll.state, second->scroll.state);
    // Only the first portal was set, yet the second one's vertical translation follows without
    // another updateAll(), because both hold the same state object.
    EXPECT_FLOAT_EQ(-50.0f, second->portal->transform._32);
}
