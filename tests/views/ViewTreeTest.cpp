// The view root's layout, render layers and input, the resize adorner and
// the structure wire's own pointer handling, with synthetic events.

#include "ViewTestSupport.h"
#include "ViewTreeSupport.h"

#include "drawing/DrawingTestHelpers.h"
#include "support/RecordingDeviceContext.h"
#include "views/ConnectorView2.h"
#include "views/PatchCableView.h"
#include "views/ResizeAdorner.h"
#include "views/SelectionDragBox.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cmath>

using namespace viewtest;
using WB2::Point;
using WB2::Rect;

namespace
{
// A child that records its render calls and layers into a shared log.
class LayeredChild final : public WB2::ViewChild
{
public:
    // The log is held by reference, so several children append to one list and the order between
    // them can be read back, not just the order within one child.
    LayeredChild(WB2::ViewBase* parent, std::string name, std::vector<std::string>& log)
        : ViewChild(nullptr, parent), name_(std::move(name)), log_(log)
    {
        // The 10,10 origin is what the layer test later looks for as the offset of a setTransform
        // call.
        rect_ = {10, 10, 20, 20};
    }
    void render(gmpi::drawing::api::IDeviceContext*) override { log_.push_back(name_ + " render"); }
    bool hasRenderLayers() override { return true; }
    void renderLayer(gmpi::drawing::api::IDeviceContext*, int32_t layer) override
    {
        log_.push_back(name_ + " " + std::to_string(layer));
    }
    void setBounds(Rect) override {}
    void setNodes(const std::vector<Point>&) override {}

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// A child at a fixed distance from every point.
class DistanceChild final : public WB2::ViewChild
{
public:
    DistanceChild(WB2::ViewBase* parent, float distance, int32_t handle)
        : ViewChild(nullptr, parent), distance_(distance)
    {
        handle_ = handle;
        rect_ = {0, 0, 10, 10};
    }
    void render(gmpi::drawing::api::IDeviceContext*) override {}
    // The point is ignored, so hover and press results depend only on the distance given and the
    // order of the children, not on where a test points.
    float hitTestDistance(int32_t, Point) override { return distance_; }
    void setBounds(Rect) override {}
    void setNodes(const std::vector<Point>&) override {}
    // Answering 0 leaves the press untaken, which lets the view go on to its own module drag.
    int32_t onPointerDown(Point, int32_t) override { return 0; }
    bool isDraggable(bool) override { return true; }

private:
    float distance_;
};

gmpi::api::Point at(float x, float y)
{
    return {x, y};
}
} // namespace

TEST(ViewLayout, ANewChildWithoutADocumentRectangleIsCentredAndStored)
{
    TestView view;
    auto module = std::make_unique<TestModuleView>(testModuleId, &view, 5);
    // A width above zero makes measure() return this size whatever is offered; with zero it would
    // return the available size instead.
    module->desired = {40, 30};
    TestModuleView* child = module.get();
    view.children.push_back(std::move(module));
    const Rect whole{0, 0, 7968, 7968};
    view.arrange(&whole);
    const Rect r = child->getLayoutRect();
    // The centre of the 7968 square is 3984. Half of 40 taken from it gives the left edge 3964,
    // and half of 30 gives the top edge 3969.
    EXPECT_EQ(r.left, 3964.0f);
    EXPECT_EQ(r.top, 3969.0f);
    EXPECT_EQ(r.right, 4004.0f);
    EXPECT_EQ(r.bottom, 3999.0f);
    ASSERT_EQ(view.recorder->storedRects.size(), 1u);
    EXPECT_EQ(view.recorder->storedRects[0].first, 5);
    EXPECT_EQ(view.recorder->storedRects[0].second, (WB2::RectF{3964, 3969, 4004, 3999}));
    EXPECT_TRUE(view.isArranged());

    // On a panel a size within 3 DIPs stays; beyond that it is resized.
    child->desired = {42, 30};
    // 42 against the placed width of 40 is a difference of 2, within the tolerance, so the
    // presenter is not asked to resize.
    view.arrange(&whole);
    EXPECT_TRUE(view.recorder->resizes.empty());
    child->desired = {45, 30};
    view.arrange(&whole);
    ASSERT_EQ(view.recorder->resizes.size(), 1u);
    // The change is 45 - 40 = 5, not 45 - 42 = 3: it is counted from the rectangle that was kept,
    // not from the last measured size.
    EXPECT_EQ(view.recorder->resizes[0].delta.x, 5.0f);
}

TEST(ViewLayout, TheAdornerOfACentredModuleFollowsItAndStaysOnLaterArranges)
{
    for (int viewType : {128, 256})
    {
        TestView view(viewType);
        auto module = std::make_unique<TestModuleView>(testModuleId, &view, 5);
        module->desired = {40, 30};
        TestModuleView* child = module.get();
        view.children.push_back(std::move(module));
        // Made before the arrange, from the module's empty rectangle at the origin.
        std::unique_ptr<WB2::ResizeAdorner> made;
        // Type 256 takes the structure adorner and 128 the plain one; both must pass the same
        // position checks below.
        if (viewType == 256)
            made = std::make_unique<WB2::ResizeAdornerStructure>(&view, child);
        else
            made = std::make_unique<WB2::ResizeAdorner>(&view, child);
        WB2::ResizeAdorner* adorner = made.get();
        view.children.push_back(std::move(made));
        const Rect whole{0, 0, 7968, 7968};
        // The first pass carries the module from the origin to the centre, and the adorner has to
        // come along. The next two repeat the same arrange to show that offsets do not add up from
        // pass to pass.
        for (int pass = 0; pass < 3; ++pass)
        {
            view.arrange(&whole);
            const Rect placed = child->getLayoutRect();
            const Rect own = adorner->getLayoutRect();
            // An adorner with a grip reaches 4 further up. With the module's top at 3969 its own
            // top is 3962.5 without a grip and 3958.5 with one.
            const float raise = adorner->hasGrip() ? 4.0f : 0.0f;
            EXPECT_EQ(placed.left, 3964.0f) << viewType;
            EXPECT_EQ(own.left, placed.left - 6.5f) << viewType << " pass " << pass;
            EXPECT_EQ(own.top, placed.top - 6.5f - raise) << viewType << " pass " << pass;
            EXPECT_EQ(own.right - own.left, 10.0f);
        }
    }
}

TEST(ViewLayout, LayersComeInTheirOrder)
{
    TestView view;
    std::vector<std::string> log;
    view.children.push_back(std::make_unique<LayeredChild>(&view, "A", log));
    view.children.push_back(std::make_unique<LayeredChild>(&view, "B", log));
    drawtest::Ref<gmpi::drawing::api::IBitmapRenderTarget> target;
    drawtest::makeTarget(target, 40, 40);
    wbtest::RecordingDeviceContext recorder(target.get());
    // The view takes its context as an IUnknown, so the recorder is cast to IDeviceContext first
    // and then to that interface's base. The recorder wraps a real target, which makes the calls
    // both drawn and listed.
    view.render(static_cast<gmpi::api::IUnknown*>(static_cast<gmpi::drawing::api::IDeviceContext*>(&recorder)));
    target->endDraw();
    // Layers form the outer loop and children the inner one: A and B both finish a layer before
    // the next begins. The plain render comes between the negative and the positive layers, in the
    // place of a layer 0.
    EXPECT_EQ(log, (std::vector<std::string>{"A -2", "B -2", "A -1", "B -1", "A render", "B render", "A 1", "B 1"}));
    // Each child is drawn from its layout origin.
    bool moved = false;
    for (const std::string& call : recorder.calls())
        moved = moved || call.find("setTransform(1,0,0,1,10,10)") != std::string::npos;
    EXPECT_TRUE(moved);
}

TEST(ViewInput, ModuleDragsMoveInWholeGridSteps)
{
    TestView view;
    view.recorder->grid = 10;
    auto module = std::make_unique<TestModuleView>(testModuleId, &view, 5);
    module->arrange({100, 100, 140, 130});
    module->setSelected(true);
    view.children.push_back(std::move(module));
    // The module's GUI would take the press; a child answering 0 is enough here.
    view.children.clear();
    auto child = std::make_unique<DistanceChild>(&view, 0.0f, 5);
    child->arrange({100, 100, 140, 130});
    child->setSelected(true);
    view.children.push_back(std::move(child));

    // The press is inside the selected child. Since that child answers 0 and is draggable, the
    // view starts moving the modules itself.
    view.onPointerDown(at(110, 110), 0x11);
    ASSERT_TRUE(view.isDraggingModules());
    // A move of 4 is less than half of the grid step of 10, so it rounds to no step and the
    // presenter hears nothing.
    view.onPointerMove(at(114, 110), 0x10);
    EXPECT_TRUE(view.recorder->drags.empty());
    // A move of 6 is past half a step and rounds up to a whole 10, although the pointer has not
    // travelled that far.
    view.onPointerMove(at(116, 110), 0x10);
    ASSERT_EQ(view.recorder->drags.size(), 1u);
    EXPECT_EQ(view.recorder->drags[0].x, 10.0f);
    EXPECT_EQ(view.recorder->drags[0].y, 0.0f);
    view.onPointerUp(at(116, 110), 0);
    EXPECT_FALSE(view.isDraggingModules());

    TestView other;
    other.recorder->grid = 12;
    auto atZero = std::make_unique<DistanceChild>(&other, 0.0f, 6);
    atZero->arrange({0, 0, 40, 30});
    atZero->setSelected(true);
    other.children.push_back(std::move(atZero));
    other.onPointerDown(at(20, 10), 0x11);
    // From 20 to 13 is -7, past half of the 12 step, so the drag is a whole -12. Cutting towards
    // zero would give no drag here, so this covers rounding in the negative direction.
    other.onPointerMove(at(13, 10), 0x10);
    ASSERT_EQ(other.recorder->drags.size(), 1u);
    EXPECT_EQ(other.recorder->drags[0].x, -12.0f);
}

TEST(ViewInput, ARubberBandSelectsOnlyWhenLargerThanTwoByTwo)
{
    // Both sides have to exceed 2: the 2 by 10 band fails on its width alone, while 3 by 3 passes.
    for (const auto& [w, h, selects] : {std::tuple{2.0f, 10.0f, false}, std::tuple{3.0f, 3.0f, true}})
    {
        TestView view;
        // The distance of 1000 keeps the press from landing on the child, so it counts as a press
        // on empty ground and starts a band. Selection goes by the child's rectangle instead.
        auto child = std::make_unique<DistanceChild>(&view, 1000.0f, 9);
        child->arrange({50, 50, 60, 60});
        view.children.push_back(std::move(child));
        view.onPointerDown(at(49, 49), 0x11);
        ASSERT_NE(dynamic_cast<WB2::SelectionDragBox*>(view.captureOwner()), nullptr);
        // From 49,49 the bands reach 51,59 and 52,52. Both overlap the child at 50,50 without
        // enclosing it, so overlap is enough to select and only the size decides between the two
        // cases.
        view.onPointerMove(at(49 + w, 49 + h), 0x10);
        view.onPointerUp(at(49 + w, 49 + h), 0);
        EXPECT_EQ(view.captureOwner(), nullptr);
        EXPECT_EQ(view.children.size(), 1u); // the band is gone
        EXPECT_EQ(view.recorder->selected == std::vector<int32_t>{9}, selects);
    }
}

TEST(ViewInput, HoverTakesTheNearestBelowTwentyFiveAndTheLaterOnATie)
{
    TestView view;
    // A distance of exactly 25 is already too far, as the limit itself is excluded.
    view.children.push_back(std::make_unique<DistanceChild>(&view, 25.0f, 1));
    view.onPointerMove(at(5, 5), 0);
    EXPECT_EQ(view.hoverChild(), nullptr);
    view.children.push_back(std::make_unique<DistanceChild>(&view, 3.0f, 2));
    // This child ties at 3 with the one before it. The later child wins, so the comparison has to
    // accept an equal distance while going through the children in order.
    view.children.push_back(std::make_unique<DistanceChild>(&view, 3.0f, 3));
    view.onPointerMove(at(6, 5), 0);
    ASSERT_NE(view.hoverChild(), nullptr);
    EXPECT_EQ(view.hoverChild()->getModuleHandle(), 3);
}

TEST(ResizeAdorner, HandlesStepsAndDistances)
{
    TestView view;
    view.recorder->grid = 10;
    // Fixed size: no handles.
    auto fixed = std::make_unique<TestModuleView>(testModuleId, &view, 4);
    // The desired size pins measure() to 80 by 40 whatever is offered, so the adorner finds no
    // direction in which the module could change size.
    fixed->desired = {80, 40};
    fixed->arrange({0, 0, 80, 40});
    fixed->setGuiRect({0, 0, 80, 40});
    WB2::ResizeAdorner fixedAdorner(&view, fixed.get());
    fixedAdorner.measure({0, 0});
    EXPECT_TRUE(fixedAdorner.handles().empty());

    // Resizable, at most 120 wide: the right-middle handle by +50 gives +20.
    class Limited final : public WB2::ModuleView
    {
    public:
        using ModuleView::ModuleView;
        WB2::Size measure(WB2::Size available) override
        {
            // Unlike the fixed module, this one answers differently to small and large offers,
            // which is what gives the adorner its handles. The same limits also cap a drag.
            return {std::clamp(available.width, 20.0f, 120.0f), std::clamp(available.height, 20.0f, 200.0f)};
        }
        void render(gmpi::drawing::api::IDeviceContext*) override {}
        bool isRackModule() override { return false; }
    };
    Limited module(testModuleId, &view, 7);
    module.arrange({100, 100, 200, 150});
    module.setGuiRect({0, 0, 100, 50});
    WB2::ResizeAdorner adorner(&view, &module);
    adorner.measure({0, 0});
    ASSERT_FALSE(adorner.handles().empty());
    // The point is 1.5 outside the module's right edge at 200, because the outline is drawn around
    // the module and not on it.
    const Point rightMiddle{201.5f, 123.25f}; // on the outline's right edge, half way down
    adorner.onPointerMove(rightMiddle, 0);
    adorner.onPointerDown(rightMiddle, 0x10);
    EXPECT_EQ(view.captureOwner(), &adorner);
    // The pointer asks for 100 + 50 = 150 wide, measure() caps that at 120, and so the presenter
    // gets a delta of 20 rather than 50.
    adorner.onPointerMove({rightMiddle.x + 50.0f, rightMiddle.y}, 0x10);
    ASSERT_EQ(view.recorder->resizes.size(), 1u);
    EXPECT_EQ(view.recorder->resizes[0].handle, 7);
    // Columns and rows count from 0, so column 2 with row 1 is the right edge at its middle. A
    // middle row leaves the height alone, hence the zero y delta.
    EXPECT_EQ(view.recorder->resizes[0].column, 2);
    EXPECT_EQ(view.recorder->resizes[0].row, 1);
    EXPECT_EQ(view.recorder->resizes[0].delta.x, 20.0f);
    EXPECT_EQ(view.recorder->resizes[0].delta.y, 0.0f);
    adorner.onPointerUp(rightMiddle, 0);
    EXPECT_EQ(view.captureOwner(), nullptr);

    const Rect outline = adorner.getOutline();
    // 1000 stands for a miss: 17 to the left is out of reach. Just below the bottom edge the true
    // distance of 2 comes back.
    EXPECT_EQ(adorner.hitTestDistance(0, {outline.left - 17.0f, (outline.top + outline.bottom) / 2}), 1000.0f);
    EXPECT_FLOAT_EQ(adorner.hitTestDistance(0, {outline.left + 30.0f, outline.bottom + 2.0f}), 2.0f);
}

TEST(StructureWire, APressOnNoSegmentOfASelectedWireInsertsNothing)
{
    // Declared before the view so that it is destroyed after it. Its addRef and release count
    // nothing, so only this order keeps it alive for as long as the view may use it.
    TestDrawingHost host;
    TreeView view(256);
    view.setHost(static_cast<gmpi::api::IDrawingHost*>(&host));
    auto* presenter = new RecordingPresenter();
    view.setPresenter(presenter);
    Json::Value line;
    Json::Reader().parse(R"({"handle":20,"selected":true})", line);
    auto wire = std::make_unique<WB2::ConnectorView2>(&line, &view);
    // A level wire at y 50, which makes the distances below plain: 200,90 is 40 away from it and
    // 200,51 only 1. The bounds are worked out after the end points they depend on.
    wire->setEndPoints({100, 50}, {300, 50});
    wire->calcBounds();
    WB2::ConnectorView2* w = wire.get();
    view.children.push_back(std::move(wire));
    // Far from the stroke: hover reports no segment.
    w->hitTestDistance(0, {200, 90});
    ASSERT_EQ(w->hoverSegment(), -1);
    w->onPointerDown({200, 90}, 0x10);
    EXPECT_TRUE(presenter->insertedNodes.empty());
    EXPECT_TRUE(w->nodes().empty());

    // On the stroke a bend point is inserted and dragged on the grid.
    presenter->grid = 12;
    w->hitTestDistance(0, {200, 51});
    ASSERT_EQ(w->hoverSegment(), 0);
    w->onPointerDown({200, 51}, 0x10);
    ASSERT_EQ(presenter->insertedNodes.size(), 1u);
    // Segment 0 gives insert position 1, yet the new bend is entry 0 of nodes(), because that list
    // leaves out the two end points.
    EXPECT_EQ(presenter->insertedNodes[0], (std::pair<int32_t, int>{20, 1}));
    ASSERT_EQ(w->nodes().size(), 1u);
    EXPECT_EQ(view.captureOwner(), w);
    w->onPointerMove({207, 63}, 0x10);
    w->onPointerMove({230, 80}, 0x10);
    ASSERT_FALSE(w->nodes().empty());
    const Point node = w->nodes()[0];
    // Snapped nodes sit in the middle of a grid cell, not on its lines. For example 234 / 12 is
    // 19.5, and taking off 0.5 leaves 19 with no remainder, while 240 would leave 0.5.
    EXPECT_EQ(std::fmod(node.x / 12.0f - 0.5f, 1.0f), 0.0f);
    EXPECT_EQ(std::fmod(node.y / 12.0f - 0.5f, 1.0f), 0.0f);
    w->onPointerUp({230, 80}, 0);
    EXPECT_EQ(view.captureOwner(), nullptr);
    // Destroys the wire while the view and its host still exist; w must not be used after this.
    view.children.clear();
}

TEST(PatchCable, EscapeWhileDraggingAnExistingCablesEndKeepsTheCable)
{
    TestView view;
    auto from = std::make_unique<TestModuleView>(testModuleId, &view, 1);
    auto to = std::make_unique<TestModuleView>(testModuleId, &view, 2);
    from->arrange({0, 0, 50, 50});
    to->arrange({200, 0, 250, 50});
    // FindChildView answers from this map, so both modules can be found by handle once the cable
    // asks for its ends. The raw pointers stay valid after the moves below, which hand over
    // ownership without moving the views.
    view.recorder->children[1] = from.get();
    view.recorder->children[2] = to.get();
    view.children.push_back(std::move(from));
    view.children.push_back(std::move(to));
    auto cable = std::make_unique<WB2::PatchCableView>(&view, 1, 0, 2, 1, 0);
    WB2::PatchCableView* c = cable.get();
    view.children.push_back(std::move(cable));
    // Sets the end points from the modules' current places; without it the position saved next
    // would not be that of a connected cable.
    c->refreshEndPoints();
    const Point before = c->toPoint();
    // End 1 is the one at module 2, so toPoint() is the position that has to come back after the
    // drag is given up.
    c->pickUpEnd(1, {120, 90});
    EXPECT_EQ(view.captureOwner(), c);
    view.onKeyPress(27);
    EXPECT_EQ(view.captureOwner(), nullptr);
    EXPECT_EQ(c->draggedEnd(), -1);
    EXPECT_EQ(c->toPoint().x, before.x);
    EXPECT_EQ(c->toPoint().y, before.y);
    bool present = false;
    for (const auto& child : view.children)
        present = present || child.get() == c;
    EXPECT_TRUE(present);
}

TEST(ViewInput, TheInsertToolPlacesOneModuleOnRelease)
{
    TestView view;
    int finished = 0;
    view.setInsertTool("WBT View Module", [&finished] { ++finished; });
    // The press is taken, as the answer 1 shows, but the module is added only on the release. The
    // callback then reports that the tool is done.
    EXPECT_EQ(view.onPointerDown(at(10, 10), 0x11), 1);
    view.onPointerUp(at(10, 10), 0);
    EXPECT_EQ(view.recorder->addedModules, (std::vector<std::wstring>{L"WBT View Module"}));
    EXPECT_EQ(finished, 1);
    // Escape ends it without a module.
    view.setInsertTool("WBT View Module", [&finished] { ++finished; });
    // Escape also runs the callback, which is why the count reaches 2 while the release that
    // follows adds nothing.
    EXPECT_EQ(view.onKeyPress(27), 1);
    view.onPointerUp(at(10, 10), 0);
    EXPECT_EQ(view.recorder->addedModules.size(), 1u);
    EXPECT_EQ(finished, 2);
}

TEST(ViewInput, ClosingTheModulePickerRemovesItAndForgetsIt)
{
    TestView view;
    auto* picker = new DistanceChild(&view, 0.0f, -1);
    // The view takes the picker over as one of its children, so the test does not delete it.
    view.openModulePicker(picker);
    view.onPointerMove(at(5, 5), 0);
    EXPECT_EQ(view.hoverChild(), picker);
    // Closing destroys the picker, so the pointer kept here is dead from now on and only the view
    // is asked. The hover entry has to be cleared too, or the next pointer event would reach a
    // destroyed child.
    view.closeModulePicker();
    EXPECT_EQ(view.modulePicker(), nullptr);
    EXPECT_EQ(view.hoverChild(), nullptr);
    EXPECT_TRUE(view.children.empty());
}

TEST(ViewInput, TheContextMenuAsksThePresenterWithTheHoveredHandle)
{
    // A sink that answers the item-sink interface and takes nothing.
    class Sink final : public gmpi::api::IContextItemSink
    {
    public:
        int32_t queryInterface(const gmpi::api::Guid* iid, void** out) override
        {
            *out = nullptr;
            // Any other interface is refused with -2 and a null result. The sink lives on the
            // stack, so its reference counts are constants and never delete it.
            if (*iid != gmpi::api::IContextItemSink_iid)
                return -2;
            *out = static_cast<gmpi::api::IContextItemSink*>(this);
            return 0;
        }
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
        int32_t addItem(const char*, int32_t, int32_t, gmpi::api::IUnknown*) override { return 0; }
    };
    TestView view;
    view.children.push_back(std::make_unique<DistanceChild>(&view, 0.0f, 8));
    // The menu uses the child found by the last hover, so this move has to come first for handle 8
    // to be passed on.
    view.onPointerMove(at(5, 5), 0);
    Sink sink;
    EXPECT_EQ(view.populateContextMenu(at(5, 5), &sink), 0);
    ASSERT_EQ(view.recorder->menuRequests.size(), 1u);
    EXPECT_EQ(view.recorder->menuRequests[0], (std::pair<int32_t, int32_t>{8, -1}));
}
