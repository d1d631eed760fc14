/*
 * Tests the drawing and input primitives directly, without a form. The drawing half converts
 * colours, moves and clips a Portal, and paints shapes into a bitmap whose pixels are read back;
 * RecordingParent and the counting visuals show which invalidations and draws took place. The
 * input half links mouse targets into a mouseList or MousePortal, sends pointer events and
 * compares the lines written to a Log, so that the order of calls is checked as well as their
 * number. The lists link objects that the test itself owns, so each object has to live as long as
 * its list is used.
 */
#include "forms/Primitives.h"
#include "drawing/DrawingTestHelpers.h"
#include "forms/Environment.h"
#include "forms/Interactors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gmpi::forms::primitive;
using drawtest::Ref;

namespace
{
// Records what reaches the top of a visual tree.
class RecordingParent : public IVisualParent
{
public:
    // Called for each area that travels up from a child, so the vector's size is the number of
    // invalidations.
    void invalidate(const Rect& r) override { invalidated.push_back(r); }
    gmpi_forms::Environment* getEnvironment() override { return &environment; }
    displayList& getDisplayList() override { return list; }
    Matrix3x2 getTransform() override { return {}; }

    std::vector<Rect> invalidated;
    gmpi_forms::Environment environment;
    displayList list;
};

// Counts its draws.
class CountingVisual : public RectangularVisual
{
public:
    using RectangularVisual::RectangularVisual;
    void draw(DrawContext&) override { ++draws; }
    int draws = 0;
};

// Has no rectangle, unlike CountingVisual, so it keeps the clip area that Visual itself supplies.
class CountingPlain : public Visual
{
public:
    void draw(DrawContext&) override { ++draws; }
    int draws = 0;
};
} // namespace

TEST(FormsColor, HexCodesBecomeLinearLight)
{
    const auto grey = colorFromHex(0x808080, 1.0f);
    // 0x80 is 128/255, about 0.502 in sRGB, and the sRGB curve turns that into about 0.2159
    // linear. A plain division by 255 would fail here.
    EXPECT_NEAR(0.215861, grey.r, 5e-7);
    EXPECT_NEAR(0.215861, grey.g, 5e-7);
    EXPECT_NEAR(0.215861, grey.b, 5e-7);
    EXPECT_EQ(1.0f, grey.a);
    const auto white = colorFromHex(0xFFFFFF, 0.5f);
    EXPECT_FLOAT_EQ(1.0f, white.r);
    // Alpha is passed through as given: it neither follows the curve nor scales the colour, so red
    // stays at 1.
    EXPECT_FLOAT_EQ(0.5f, white.a);
    // The high byte is red, so swapped channels would show up here.
    const auto red = colorFromHex(0xFF0000, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, red.r);
    EXPECT_EQ(0.0f, red.g);
    EXPECT_EQ(0.0f, red.b);
}

TEST(FormsPortal, SetOffsetPlacesContentAtTheCornerAndInvalidatesOnlyOnChange)
{
    RecordingParent parent;
    Portal portal({10, 20, 110, 220});
    // The qualified name picks the parent pointer of the visual base, the one invalidations go
    // through.
    portal.RectangularVisual::parent = &parent;
    portal.setOffset(0, -30);
    // The translation is the portal's corner plus the offset: x is 10 + 0 and y is 20 - 30 = -10.
    // The inverse, which leads from outside to content coordinates, has both signs turned.
    EXPECT_EQ(10.0f, portal.transform._31);
    EXPECT_EQ(-10.0f, portal.transform._32);
    EXPECT_EQ(-10.0f, portal.inverseTransform._31);
    EXPECT_EQ(10.0f, portal.inverseTransform._32);
    // A real change invalidates twice. Repeating the offset adds one more, which makes 3.
    EXPECT_EQ(2u, parent.invalidated.size());

    portal.setOffset(0, -30);
    EXPECT_EQ(3u, parent.invalidated.size()) << "the same offset invalidates once, not twice";
}

TEST(FormsPortal, DrawsOnlyChildrenOverlappingTheClipByAPositiveArea)
{
    Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 100, 100);
    DrawContext context{target.get()};

    Portal portal({0, 0, 100, 100});
    CountingVisual inside({10, 10, 20, 20});
    CountingVisual touching({100, 0, 120, 10}); // shares only the right edge
    CountingPlain zero;                         // all-zero clip area
    // Inserting after tail.prev appends, so children are drawn in the order they are linked.
    displayList::insertAfter(portal.tail.prev, &inside);
    displayList::insertAfter(portal.tail.prev, &touching);
    displayList::insertAfter(portal.tail.prev, &zero);

    // With the corner and the offset both at 0 the translation is zero, so child coordinates equal
    // target coordinates in this test.
    portal.setOffset(0, 0);
    portal.draw(context);
    EXPECT_EQ(1, inside.draws);
    // The child starts at x = 100, where the clip ends, so the overlap has no width and must not
    // count.
    EXPECT_EQ(0, touching.draws);
    EXPECT_EQ(0, zero.draws);
    target->endDraw();
}

TEST(FormsPortal, ContentBoundsUniteTheChildrenAndAreKept)
{
    Portal portal({0, 0, 50, 50});
    CountingVisual a({5, 10, 20, 30});
    CountingVisual b({0, 40, 15, 90});
    displayList::insertAfter(portal.tail.prev, &a);
    displayList::insertAfter(portal.tail.prev, &b);
    // Each side takes the outermost child: left 0 and bottom 90 come from b, top 10 and right 20
    // from a.
    const auto r = portal.getContentBounds();
    EXPECT_EQ(0.0f, r.left);
    EXPECT_EQ(10.0f, r.top);
    EXPECT_EQ(20.0f, r.right);
    EXPECT_EQ(90.0f, r.bottom);
    b.bounds.bottom = 200; // cached until the owner clears it
    EXPECT_EQ(90.0f, portal.getContentBounds().bottom);
    // An empty rectangle marks the cache as unset, so the next call unites the children again and
    // finds the new bottom. Whoever changes a child has to do this.
    portal.contentBounds = {};
    EXPECT_EQ(200.0f, portal.getContentBounds().bottom);
}

TEST(FormsShapes, RectangleAndTextAreDrawnWithTheirStyles)
{
    Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 60, 40);
    DrawContext context{target.get()};

    ShapeStyle fill;
    fill.fillColor = colorFromHex(0x0000FF, 1.0f);
    // Zero alpha keeps the outline invisible, so the pixels below show the fill alone.
    fill.strokeColor = {0, 0, 0, 0};
    // Shapes keep a pointer to their style, so the style must outlive them.
    Rectangle a(&fill, {0, 0, 30, 40});
    Rectangle b(&fill, {30, 0, 60, 10}); // same style: one pair of brushes
    a.draw(context);
    // The brush is stored in the style, not in the shape. The second rectangle has to leave the
    // same pointer there instead of making its own.
    auto* madeFill = fill.fillBrush.get();
    ASSERT_NE(nullptr, madeFill);
    b.draw(context);
    EXPECT_EQ(madeFill, fill.fillBrush.get());

    TextBoxStyle text;
    text.fontFamily = "no such family at all";
    text.textColor = colorFromHex(0xFFFFFF, 1.0f);
    TextBox label(&text, {0, 20, 60, 40}, "WWWW");
    label.draw(context);
    EXPECT_NE(nullptr, text.textFormat) << "falls back to another family";
    target->endDraw();

    const auto blue = drawtest::pixel(target.get(), 5, 5);
    // Channel 0 is blue and channel 2 is red in the pixel data.
    EXPECT_EQ(255, blue[0]);
    EXPECT_EQ(0, blue[2]);
    // x = 45 is right of a, and y = 15 is below b and above the label.
    EXPECT_EQ(0, drawtest::alphaAt(target.get(), 45, 15)) << "outside every rectangle";
    bool light = false;
    // Where the glyphs land depends on the fallback font, so the whole label area is searched.
    // Channel 1 is tested because the blue rectangle under the label's left half has no green and
    // cannot pass for text.
    for (int y = 20; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            light = light || drawtest::pixel(target.get(), x, y)[1] > 200;
    EXPECT_TRUE(light) << "the text drew white pixels";
}

TEST(FormsEnvironment, NamedFloatStatesAreSharedAndOtherTypesAreNotBound)
{
    gmpi_forms::Environment environment;
    gmpi_forms::StateRef<float> first, second, third;
    // The first binding creates the state with the value 0; the second finds it by name and joins
    // it.
    gmpi_forms::bindNamedState(environment, first, "ScrollPortal.scroll");
    gmpi_forms::bindNamedState(environment, second, "ScrollPortal.scroll");
    ASSERT_NE(nullptr, first.state);
    EXPECT_EQ(first.state, second.state);
    EXPECT_EQ(2u, first.state->refs.size());
    EXPECT_EQ(0.0f, first.state->value);

    environment.namedStates["count"] = std::make_unique<gmpi_forms::State<int>>(3);
    // Attached to the float state first, so that the failed binding has something to undo. The
    // name holds an int state, so third ends up with no state and the float state's count falls
    // from 3 back to 2.
    third.attach(first.state);
    gmpi_forms::bindNamedState(environment, third, "count");
    EXPECT_EQ(nullptr, third.state);
    EXPECT_EQ(2u, first.state->refs.size()) << "the reference left its old state";
}

// --- input ----------------------------------------------------------------

namespace
{
struct Log
{
    std::vector<std::string> lines;
};

// The callbacks hold the log by reference and the name by copy, so the log must outlive the
// target. Positions are cut to whole numbers, in the coordinates the target receives.
std::unique_ptr<RectangleMouseTarget> pressTarget(Rect r, Log& log, std::string name)
{
    auto t = std::make_unique<RectangleMouseTarget>(r);
    t->onPointerDownCallback = [&log, name](const PointerEvent* e)
    {
        log.lines.push_back(name + " down " + std::to_string(int(e->position.x)) + "," +
                            std::to_string(int(e->position.y)));
    };
    t->onHover = [&log, name](bool on) { log.lines.push_back(name + (on ? " hover" : " leave")); };
    t->onPointerMoveCallback = [&log, name](Point) { log.lines.push_back(name + " move"); };
    return t;
}

void append(mouseList& list, Interactor* i)
{
    // The list is only linked to the interactor; the test's unique_ptr goes on owning it.
    mouseList::insertAfter(list.tail.prev, i);
}
} // namespace

TEST(FormsInput, LaterTargetWinsAndEdgesAreInside)
{
    Log log;
    mouseList list;
    auto lower = pressTarget({0, 0, 50, 50}, log, "lower");
    auto upper = pressTarget({20, 20, 40, 40}, log, "upper");
    append(list, lower.get());
    append(list, upper.get());

    // The later target is on top. Right and bottom edges belong to a target, so (40, 40) hits
    // upper, while x = 41 falls through to lower.
    struct Case
    {
        Point p;
        const char* expected;
    } cases[] = {
        {{30, 30}, "upper down 30,30"},
        {{40, 40}, "upper down 40,40"}, // bottom-right corner
        {{41, 30}, "lower down 41,30"},
        {{50, 50}, "lower down 50,50"},
    };
    for (const auto& c : cases)
    {
        log.lines.clear();
        EXPECT_TRUE(list.onPointerDown({c.p, 0, nullptr}));
        ASSERT_EQ(1u, log.lines.size());
        EXPECT_EQ(c.expected, log.lines[0]);
    }
    EXPECT_FALSE(list.onPointerDown({{51, 10}, 0, nullptr}));
}

TEST(FormsInput, WheelOnlyTargetTakesTheWheelButNeitherPressNorHover)
{
    Log log;
    mouseList list;
    auto press = pressTarget({0, 0, 50, 50}, log, "press");
    // With no press, move or hover handler, this target must let those events through to the one
    // beneath, although it lies on top.
    auto wheel = std::make_unique<RectangleMouseTarget>(Rect{0, 0, 50, 50});
    int wheels = 0;
    wheel->onMouseWheelCallback = [&](int32_t, int32_t, Point) { ++wheels; };
    append(list, press.get());
    append(list, wheel.get());

    EXPECT_TRUE(list.onPointerDown({{10, 10}, 0, nullptr}));
    EXPECT_EQ("press down 10,10", log.lines.at(0));
    EXPECT_TRUE(list.onMouseWheel(0, 120, {10, 10}));
    EXPECT_EQ(1, wheels);
    list.onPointerMove({10, 10});
    EXPECT_EQ(press.get(), list.hoverTarget);
}

TEST(FormsInput, HoverMovesLeaveBeforeEnterThenMove)
{
    Log log;
    mouseList list;
    auto a = pressTarget({0, 0, 10, 10}, log, "a");
    // Starts at 11 because x = 10 still belongs to a; touching edges would make both targets match
    // there.
    auto b = pressTarget({11, 0, 20, 10}, log, "b");
    append(list, a.get());
    append(list, b.get());
    // Puts the hover on a, and the log is then cleared so that only the change to b is compared.
    list.onPointerMove({5, 5});
    log.lines.clear();
    list.onPointerMove({15, 5});
    EXPECT_EQ((std::vector<std::string>{"a leave", "b hover", "b move"}), log.lines);

    log.lines.clear();
    list.setHover(false);
    EXPECT_EQ((std::vector<std::string>{"b leave"}), log.lines);
    EXPECT_EQ(nullptr, list.hoverTarget);
}

TEST(FormsInput, PortalOffsetMovesPressesButNotTheWheel)
{
    Log log;
    MousePortal portal({0, 0, 100, 100});
    portal.setOffset(0, -50);
    // High enough to contain both y = 60, where the press arrives, and y = 10, where the wheel
    // arrives.
    auto child = pressTarget({0, 0, 100, 200}, log, "child");
    Point wheelAt{};
    child->onMouseWheelCallback = [&](int32_t, int32_t, Point p) { wheelAt = p; };
    append(portal.list, child.get());

    PointerEvent press{{10, 10}, 0, nullptr};
    EXPECT_TRUE(portal.onPointerDown(&press));
    // The offset is taken off the point: 10 - (-50) = 60. The wheel passes the same point on
    // unchanged.
    EXPECT_EQ("child down 10,60", log.lines.at(0));
    EXPECT_TRUE(portal.onMouseWheel(0, 1, {10, 10}));
    EXPECT_EQ(10.0f, wheelAt.x);
    EXPECT_EQ(10.0f, wheelAt.y);
}

TEST(FormsInput, ScrollingAHoveredPortalMovesTheHoverToWhatIsNowUnderThePointer)
{
    Log log;
    MousePortal portal({0, 0, 100, 100});
    auto top = pressTarget({0, 0, 100, 30}, log, "top");
    auto below = pressTarget({0, 31, 100, 60}, log, "below");
    append(portal.list, top.get());
    append(portal.list, below.get());
    portal.setHover(true);
    portal.onPointerMove({5, 10});
    EXPECT_EQ(top.get(), portal.getHoverTarget());
    // No pointer event follows the scroll. The portal uses the last point, whose y of 10 now falls
    // on content y = 10 + 30 = 40, inside below, which spans 31 to 60.
    portal.setOffset(0, -30);
    EXPECT_EQ(below.get(), portal.getHoverTarget());
}

TEST(FormsInput, RefreshHoverForgetsAnInteractorNoLongerListed)
{
    Log log;
    mouseList list;
    auto a = pressTarget({0, 0, 10, 10}, log, "a");
    append(list, a.get());
    list.onPointerMove({5, 5});
    ASSERT_EQ(a.get(), list.hoverTarget);
    // Takes a out of the list while hoverTarget still points to it, the situation that follows
    // when a view replaces its targets.
    mouseList::unlinkRange(a.get(), a.get());
    auto replacement = pressTarget({0, 0, 10, 10}, log, "r");
    append(list, replacement.get());
    log.lines.clear();
    // No point is passed, so the list searches at the last one it saw, (5, 5). The old interactor
    // must not be called, since in real use it may already be destroyed.
    list.refreshHover(a.get());
    EXPECT_EQ(replacement.get(), list.hoverTarget);
    EXPECT_EQ((std::vector<std::string>{"r hover", "r move"}), log.lines) << "the old one is told nothing";
}
