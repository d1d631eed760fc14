#include "ViewTestSupport.h"

#include "views/guihost/GmpiHelper.h"

#include <gtest/gtest.h>

#include <json/reader.h>

#include <cstring>

using namespace viewtest;
using WB2::Point;
using WB2::Rect;

namespace
{
// The parser's result is not checked, so the text has to be well-formed JSON; a typo shows up
// later as failed expectations.
Json::Value parse(const char* text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}

int32_t intValue(const PinCall& call)
{
    // Starting from zero and copying at most four bytes keeps a shorter payload from reading past
    // its end; the bytes not covered stay zero.
    int32_t value = 0;
    std::memcpy(&value, call.bytes.data(), std::min<std::size_t>(call.bytes.size(), 4));
    return value;
}

void deliver(WB2::ModuleView& view, int32_t pin, int32_t value)
{
    // A new path for each call, so separate deliveries share no record of where a value has been.
    WB2::DeliveryPath path;
    view.setPinFromConnection(nullptr, 0, pin, 0, 4, &value, path);
}
} // namespace

TEST(ModuleView, RectangleKeysDependOnTheViewType)
{
    registerTestModules();
    // Both sets of rectangle keys are present, so the view type alone decides which is read. There
    // is no "sb" key, which is why the rows for 256 and 512 expect a bottom of 0.
    const Json::Value node = parse(R"({"handle":7,"type":"WBT View Module","selected":true,
        "pl":1,"pt":2,"pr":30,"pb":40,"sl":100,"st":200,"sr":300})");
    struct Row
    {
        int viewType;
        Rect expected;
    };
    for (const Row& row : {Row{128, {1, 2, 30, 40}}, Row{256, {100, 200, 300, 0}}, Row{512, {100, 200, 300, 0}}})
    {
        SCOPED_TRACE(row.viewType);
        TestView view(row.viewType);
        TestModuleView module(&node, &view);
        const Rect r = module.getLayoutRect();
        EXPECT_EQ(r.left, row.expected.left);
        EXPECT_EQ(r.top, row.expected.top);
        EXPECT_EQ(r.right, row.expected.right);
        EXPECT_EQ(r.bottom, row.expected.bottom);
        EXPECT_EQ(module.getModuleHandle(), 7);
        EXPECT_TRUE(module.getSelected());
        ASSERT_NE(module.moduleInfo(), nullptr);
    }
    TestView view;
    // An unknown type still yields a usable view: it has no module info, createGui() leaves it
    // without a helper, and a pointer move answers -1.
    const Json::Value unknown = parse(R"({"handle":3,"type":"No Such Module"})");
    TestModuleView module(&unknown, &view);
    EXPECT_EQ(module.moduleInfo(), nullptr);
    module.createGui();
    EXPECT_EQ(module.gmpiHelper(), nullptr);
    EXPECT_EQ(module.onPointerMove({1, 1}, 0), -1);
}

TEST(ModuleView, AGmpiGuiGetsItsHost)
{
    TestView view;
    // A baseline instead of zero, so GUIs that are alive for other reasons do not disturb the
    // count.
    const int before = RecordingGui::liveCount();
    {
        // The inner block destroys the module views before the last check, which then proves that
        // the GUI went with its view.
        auto module = makeModuleView(view, 1, {100, 100, 200, 150});
        ASSERT_NE(module->gmpiHelper(), nullptr);
        RecordingGui* gui = module->gui();
        ASSERT_NE(gui, nullptr);
        EXPECT_EQ(gui->host, static_cast<gmpi::api::IEditorHost*>(module->gmpiHelper()));
        EXPECT_EQ(gui->host->getHandle(), 1);
        EXPECT_EQ(RecordingGui::liveCount(), before + 1);

        // A type without a GUI keeps no interface.
        auto plain = makeModuleView(view, 2, {0, 0, 10, 10}, plainModuleId);
        EXPECT_EQ(plain->gmpiHelper(), nullptr);
        EXPECT_EQ(plain->onPointerDown({5, 5}, 0x10), 0);
    }
    EXPECT_EQ(RecordingGui::liveCount(), before);
}

TEST(ModuleView, APressOnAPatchPointStartsACableDrag)
{
    TestView view;
    auto module = makeModuleView(view, 4, {100, 100, 200, 150});
    RecordingGui* gui = module->gui();
    // Patch point of pin 1 at (30, 10) in the GUI: (130, 110) in the view.
    EXPECT_EQ(module->onPointerDown({132, 111}, 0x10), 1);
    ASSERT_EQ(view.cableDrags.size(), 1u);
    EXPECT_EQ(view.cableDrags[0].from, module.get());
    EXPECT_EQ(view.cableDrags[0].pin, 1);
    EXPECT_EQ(view.cableDrags[0].fromPoint.x, 130.0f);
    EXPECT_EQ(view.cableDrags[0].fromPoint.y, 110.0f);
    EXPECT_EQ(view.cableDrags[0].toPoint.x, 132.0f);
    // The cable drag takes the press before the GUI can see it, yet the click is still recorded
    // once.
    EXPECT_TRUE(gui->pointer.empty());
    EXPECT_EQ(view.recorder->clicks.size(), 1u);

    // Outside every circle the press reaches the GUI, in its own coordinates.
    gui->pressAnswer = 1;
    EXPECT_EQ(module->onPointerDown({150, 140}, 0x10), 1);
    // 150 - 100 = 50 and 140 - 100 = 40 give the GUI's coordinates; the flags 0x10 are logged in
    // decimal as 16.
    EXPECT_EQ(gui->pointer, std::vector<std::string>{"down 50,40 16"});
    EXPECT_EQ(view.cableDrags.size(), 1u);
}

TEST(ModuleView, AnUnhandledPressAnswersByFlag)
{
    TestView view;
    auto module = makeModuleView(view, 4, {0, 0, 100, 50});
    RecordingGui* gui = module->gui();
    // With the GUI answering 0, the result depends on the flags: 0x20 turns it into -1, and no
    // flags leave 0.
    gui->pressAnswer = 0;
    EXPECT_EQ(module->onPointerDown({60, 40}, 0x20), -1);
    EXPECT_EQ(module->onPointerDown({60, 40}, 0), 0);
    gui->hitAnswer = -1; // the GUI's hit test refuses: the press never reaches it
    // Earlier presses may be in the log, so it is emptied to make the check below speak for this
    // press alone.
    gui->pointer.clear();
    EXPECT_EQ(module->onPointerDown({60, 40}, 0), 0);
    EXPECT_TRUE(gui->pointer.empty());
    // Outside the GUI rectangle.
    EXPECT_EQ(module->onPointerDown({160, 40}, 0x20), -1);

    module->setHover(true);
    module->onPointerMove({10, 20}, 0);
    // The exact list also shows that the press outside the rectangle left no entry, and that hover
    // and moves arrive although hitAnswer is still -1.
    EXPECT_EQ(gui->pointer, (std::vector<std::string>{"hover on", "move 10,20"}));
}

TEST(ModuleView, ValuesFromTheGuiReachLinkedViewsAndEchoOnlyOnInputPins)
{
    TestView view;
    auto a = makeModuleView(view, 1, {0, 0, 50, 50});
    auto b = makeModuleView(view, 2, {100, 0, 150, 50});
    WB2::ModuleView::link(*a, 1, *b, 0);
    // Marks pin 0 of A as an input, which the echo further down depends on. Pin 1 is left unmarked
    // on purpose.
    a->addInputGuiPin(0);
    const int32_t value = 42;

    // Pin 1 of A is no input: B gets the value, A's GUI is not told again.
    a->gui()->host->setPin(1, 0, 4, &value);
    ASSERT_EQ(b->gui()->pins.size(), 1u);
    EXPECT_EQ(b->gui()->pins[0].pin, 0);
    EXPECT_EQ(intValue(b->gui()->pins[0]), 42);
    EXPECT_EQ(b->gui()->notifications, 1);
    EXPECT_TRUE(a->gui()->pins.empty());

    // Pin 0 of A is an input: its own GUI hears it.
    a->gui()->host->setPin(0, 0, 4, &value);
    ASSERT_EQ(a->gui()->pins.size(), 1u);
    EXPECT_EQ(a->gui()->pins[0].pin, 0);

    // Before initialisation the pins that received values are remembered.
    EXPECT_EQ(b->earlyPins(), std::vector<int32_t>{0});
    b->initializeGui();
    EXPECT_TRUE(b->earlyPins().empty());

    // Disconnecting one side has to clear the link from both, since each view keeps its own list.
    a->disconnectGuiPins();
    EXPECT_TRUE(a->links().empty());
    EXPECT_TRUE(b->links().empty());
}

TEST(ModuleView, ALoopOfMirroringGuisStopsAtDepthTen)
{
    TestView view;
    auto a = makeModuleView(view, 1, {0, 0, 50, 50});
    auto b = makeModuleView(view, 2, {100, 0, 150, 50});
    WB2::ModuleView::link(*a, 0, *b, 0);
    a->gui()->echo = true;
    b->gui()->echo = true;
    deliver(*a, 0, 7);
    // Each GUI sends every value back, which starts a new delivery: every view
    // takes exactly ten nested deliveries, then the values are dropped.
    EXPECT_EQ(a->gui()->deepestNesting, 10);
    EXPECT_EQ(b->gui()->deepestNesting, 10);
    // A loose ceiling on the total: ten deliveries in each of two views make 20 for a single
    // chain, so a loop that branched at each step would exceed it.
    EXPECT_LT(a->gui()->pins.size() + b->gui()->pins.size(), 50u);
}

TEST(ModuleView, AMeshOfLinkedGuisFinishesInBoundedWork)
{
    TestView view;
    std::vector<std::unique_ptr<TestModuleView>> mesh;
    for (int i = 0; i < 4; ++i)
        mesh.push_back(makeModuleView(view, 20 + i, {0, 0, 10, 10}));
    // Starting j at i + 1 links each pair once and no view to itself: six links for four views.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            WB2::ModuleView::link(*mesh[i], 0, *mesh[j], 0);
    const int32_t value = 3;
    mesh[0]->gui()->host->setPin(0, 0, 4, &value);
    std::size_t calls = 0;
    for (const auto& module : mesh)
        calls += module->gui()->pins.size();
    // Every path visits each of the other three pins at most once: 3 + 3*2 + 3*2*1.
    EXPECT_EQ(calls, 15u);
}

TEST(ModuleView, DropPinsAreNeverTheFixedEndsOwnAndNeverForWires)
{
    TestView view;
    auto module = makeModuleView(view, 5, {100, 100, 200, 150});
    // End 1 is being dragged, so the end at module 5, pin 0 stays fixed and may not be offered as
    // its own target.
    WB2::CableEnds cable;
    cable.kind = 0;
    cable.draggedEnd = 1;
    cable.fromModule = 5;
    cable.fromPin = 0;
    // The limit is a squared distance: 576 is 24 * 24. Pin 1 at (130, 110) is 19 across and 1 up
    // from the pointer, and 361 + 1 = 362 is within it.
    WB2::DropPin best{576.0f};
    module->findCableDropPin(cable, {111, 111}, best); // nearest to pin 0's point, which is the fixed end
    EXPECT_EQ(best.view, module.get());
    EXPECT_EQ(best.pin, 1);
    EXPECT_EQ(best.distanceSquared, 19.0f * 19.0f + 1.0f);
    ASSERT_EQ(view.recorder->connectQuestions.size(), 1u);
    // A single question, with the fixed end 5/0 followed by the candidate 5/1: pin 0 was ruled out
    // without asking.
    EXPECT_EQ(view.recorder->connectQuestions[0], (std::vector<int32_t>{0, 5, 0, 5, 1}));

    // A fresh result, so the match found above cannot be mistaken for one made with kind 1.
    WB2::DropPin none{576.0f};
    cable.kind = 1;
    module->findCableDropPin(cable, {111, 111}, none);
    EXPECT_EQ(none.view, nullptr);

    EXPECT_EQ(module->getPinPosition(0, 1).x, 130.0f);
    EXPECT_EQ(module->getPinPosition(0, 1).y, 110.0f);
    // A pin without a patch point gives 0, not the module's own corner at 100.
    EXPECT_EQ(module->getPinPosition(0, 9).x, 0.0f);
}

TEST(ModuleView, SetBoundsMeasuresOnlyForANewSize)
{
    TestView view;
    auto module = makeModuleView(view, 6, {0, 0, 50, 40});
    // Building the module may already have measured it, so counting restarts here.
    module->measures = 0;
    // Moved by 10 both ways but still 50 by 40, so the earlier measurement holds.
    module->setBounds({10, 10, 60, 50});
    EXPECT_EQ(module->measures, 0);
    EXPECT_EQ(module->getLayoutRect().left, 10.0f);
    module->desired = {70, 30};
    // Offers 90 by 90, a new size. The view keeps the corner (10, 10) but takes the desired 70 by
    // 30, hence right 80 and bottom 40.
    module->setBounds({10, 10, 100, 100});
    EXPECT_EQ(module->measures, 1);
    EXPECT_EQ(module->getLayoutRect().right, 80.0f);
    EXPECT_EQ(module->getLayoutRect().bottom, 40.0f);
}

TEST(ModuleView, PinsAreListedWithTheDuplicatesOfTheLastOne)
{
    struct Collect final : WB2::IGuiPinReceiver
    {
        void onPin(bool isOutput, int32_t datatype) override { pins.emplace_back(isOutput, datatype); }
        std::vector<std::pair<bool, int32_t>> pins;
    };
    TestView view;
    auto module = makeModuleView(view, 7, {0, 0, 10, 10});
    Collect three;
    module->listGuiPins(three);
    EXPECT_EQ(three.pins, (std::vector<std::pair<bool, int32_t>>{{false, 8}, {true, 6}, {false, 8}}));

    // Two more than the three declared pins, so the last one, an input of datatype 8, is repeated
    // at positions 3 and 4.
    module->setPinCount(5);
    Collect five;
    module->listGuiPins(five);
    EXPECT_EQ(five.pins.size(), 5u);
    EXPECT_EQ(five.pins[4], (std::pair<bool, int32_t>{false, 8}));

    // The count is clamped to 4096 when it is set, so listing stays bounded whatever number was
    // asked for.
    module->setPinCount(100000000);
    EXPECT_EQ(module->pinCount(), 4096);
    Collect capped;
    module->listGuiPins(capped);
    EXPECT_EQ(capped.pins.size(), 4096u);
}
