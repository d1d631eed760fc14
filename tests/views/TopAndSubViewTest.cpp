// The top view's transform, scroll record and wheel, and the sub-view that
// shows a container's panel inside its module.

#include "ViewTestSupport.h"
#include "ViewTreeSupport.h"

#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "views/SubView.h"
#include "views/TopView.h"

#include <gtest/gtest.h>
#include <json/reader.h>

using namespace viewtest;
using WB2::Point;
using WB2::Rect;

namespace
{
// The least a top view needs to run in a test: the panel modules come from the shared helper, and
// the type is 128, the value the panel sub-views below are built with.
class PanelTopView final : public WB2::TopView
{
public:
    PanelTopView() { gmpi::editor::PluginEditor::clearCurrentEditor(); }
    void buildModules(const Json::Value& model, WB2::ChildMap& map) override { buildPanelModules(model, map); }
    int getViewType() override { return 128; }
};

// Keeps a copy of each scroll record the view hands to its callbacks, so back() is the latest
// state of that axis.
struct ScrollRecorder
{
    std::vector<WB2::ScrollInfo> horizontal;
    std::vector<WB2::ScrollInfo> vertical;
};
} // namespace

TEST(TopView, TransformFollowsZoomCentreAndScale)
{
    TestDrawingHost host;
    PanelTopView view;
    view.setHost(static_cast<gmpi::api::IDrawingHost*>(&host));
    const gmpi::api::Rect bounds{0, 0, 800, 600};
    // The centre is set before the view has a size, so arrange must keep it and work out the
    // translation afterwards: 800 / 2 - 3984 = -3584 across and 600 / 2 - 3984 = -3684 down.
    view.showCentreAndZoom({3984, 3984}, 1.0f);
    view.arrange(&bounds);
    WB2::Matrix3x2 t = view.getViewTransform();
    EXPECT_EQ(t._11, 1.0f);
    EXPECT_EQ(t._31, -3584.0f);
    EXPECT_EQ(t._32, -3684.0f);

    // A grid cell is 12 units, so 1.03 would make it 12.36 pixels wide. That rounds to 12, which
    // is zoom 1 again.
    view.showCentreAndZoom({3984, 3984}, 1.03f);
    EXPECT_EQ(view.getViewTransform()._11, 1.0f);

    // At scale 1.5 a cell at zoom 0.5 covers 12 * 0.5 * 1.5 = 9 whole pixels, so the zoom stays as
    // asked, apart from float rounding.
    host.scale = 1.5f;
    view.showCentreAndZoom({3984, 3984}, 0.5f);
    EXPECT_FLOAT_EQ(view.getViewTransform()._11, 0.5f);

    // A stored zoom that is not usable counts as 1.
    host.scale = 1.0f;
    view.showCentreAndZoom({3984, 3984}, 0.0f);
    EXPECT_EQ(view.getViewTransform()._11, 1.0f);
}

TEST(TopView, ScrollRecordsAndTheWheelGoThroughThePresenter)
{
    PanelTopView view;
    auto* presenter = new RecordingPresenter();
    view.setPresenter(presenter);
    ScrollRecorder scrolls;
    view.setScrollCallbacks([&scrolls](WB2::ScrollInfo& info) { scrolls.horizontal.push_back(info); },
                            [&scrolls](WB2::ScrollInfo& info) { scrolls.vertical.push_back(info); });
    const gmpi::api::Rect bounds{0, 0, 1000, 600};
    view.arrange(&bounds);
    // Half of the 1000 wide view lies left of the centre, so centre 500 puts the left edge at 0.
    // The maximum is the 7968 canvas less the view, 6968; the large step is a fifth of that and
    // the small step a twentieth.
    view.showCentreAndZoom({500, 3984}, 1.0f);
    ASSERT_FALSE(scrolls.horizontal.empty());
    // This reference holds only until the next record arrives, because a growing vector may move
    // its elements. Read it before the wheel is turned.
    const WB2::ScrollInfo& h = scrolls.horizontal.back();
    EXPECT_DOUBLE_EQ(h.position, 0.0);
    EXPECT_DOUBLE_EQ(h.minimum, 0.0);
    EXPECT_DOUBLE_EQ(h.maximum, 6968.0);
    EXPECT_NEAR(h.largeStep, 1393.6, 1e-9);
    EXPECT_NEAR(h.smallStep, 348.4, 1e-9);
    EXPECT_DOUBLE_EQ(h.visibleSize, 1000.0);

    // Wheel towards the user with the zoom bit: 0.8 per step, never below 0.1.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(view.onMouseWheel({500, 300}, 0x20000, -120), 0);
    // Ten steps give about 0.107 and the eleventh would give 0.086, so only the last one meets the
    // limit. zoom() reports this value unsnapped.
    EXPECT_FLOAT_EQ(view.zoom(), 0.1f);
    // Plain wheel scrolls vertically.
    const float y = view.centre().y;
    // A quarter of the wheel delta is 30 view units, which at zoom 0.1 is 300 units of the
    // document.
    view.onMouseWheel({500, 300}, 0, 120);
    EXPECT_FLOAT_EQ(view.centre().y, y - 120 * 0.25f / 0.1f);
}

TEST(TopView, AutoScrollMovesTwentyTwoHostDipsATick)
{
    PanelTopView view;
    const gmpi::api::Rect bounds{0, 0, 800, 600};
    view.arrange(&bounds);
    view.showCentreAndZoom({3984, 3984}, 2.0f);
    view.startTimer();
    // The pointer is 50 to the left of the view. Half of that, 25, is capped at 22 host units, and
    // zoom 2 turns it into 11 document units.
    view.onPointerMove({-50, 300}, 0);
    EXPECT_TRUE(view.onTimer());
    EXPECT_FLOAT_EQ(view.centre().x, 3984.0f - 22.0f / 2.0f);
    view.stopTimer();
    EXPECT_FALSE(view.onTimer());
}

TEST(SubView, ContentSizeAndOriginFollowTheInnerModules)
{
    registerTestModules();
    TestView parent;
    auto host = std::make_unique<TestModuleView>(testModuleId, &parent, 3);
    auto* sub = new WB2::SubView(host.get(), 128);
    sub->setPresenter(new RecordingPresenter());
    for (const Rect& r : {Rect{120, 80, 170, 120}, Rect{300, 200, 350, 240}})
    {
        // The inner modules have the sub-view as their parent and go straight into its children,
        // so no JSON build is involved. Together they span 120 to 350 across and 80 to 240 down,
        // hence the 230 by 160 below.
        auto inner =
            std::make_unique<TestModuleView>(testModuleId, sub, static_cast<int32_t>(sub->children.size() + 1));
        inner->desired = {50, 40};
        inner->arrange(r);
        sub->children.push_back(std::move(inner));
    }
    const gmpi::api::Size available{1000, 1000};
    gmpi::api::Size desired{};
    ASSERT_EQ(sub->measure(&available, &desired), 0);
    EXPECT_EQ(desired.width, 230.0f);
    EXPECT_EQ(desired.height, 160.0f);
    // The transform also holds where the host module and its GUI area lie. With both taken off,
    // what remains moves the leftmost inner module, at 120, to the edge of the GUI.
    EXPECT_EQ(sub->getViewTransform()._31 - host->getLayoutRect().left - host->guiRect().left, -120.0f);
    EXPECT_EQ(sub->mapPointFromView(sub, {5, 6}).x, 5.0f);

    auto* empty = new WB2::SubView(host.get(), 128);
    ASSERT_EQ(empty->measure(&available, &desired), 0);
    // desired still holds 230 by 160 from the first sub-view, so the 10 by 10 must have been
    // written by this call.
    EXPECT_EQ(desired.width, 10.0f);
    EXPECT_EQ(desired.height, 10.0f);
    empty->release();
    sub->release();
}

TEST(SubView, ShownOnlyByItsPinsAndNothingWithoutAHost)
{
    registerTestModules();
    TestView parent;
    auto host = std::make_unique<TestModuleView>(testModuleId, &parent, 3);
    auto* sub = new WB2::SubView(host.get(), 128);
    EXPECT_FALSE(sub->isShown());
    EXPECT_EQ(sub->onPointerDown({1, 1}, 0x10), -1);
    const unsigned char on = 1;
    sub->setPin(2, 0, 1, &on); // "Visible"
    EXPECT_TRUE(sub->isShown());
    sub->release();

    auto* structure = new WB2::SubView(host.get(), 256);
    structure->setPin(2, 0, 1, &on);
    EXPECT_FALSE(structure->isShown());
    // The view type decides which pin counts: type 128 follows pin 2, while type 256 ignores it
    // and follows pin 1.
    structure->setPin(1, 0, 1, &on); // "Controls on Module"
    EXPECT_TRUE(structure->isShown());
    structure->release();

    // The module database's GUI of "ContainerX".
    const Module_Info* info = ModuleRegistry::instance().findModule(L"ContainerX");
    ASSERT_NE(info, nullptr);
    void* made = const_cast<Module_Info*>(info)->createInstance(2, true);
    ASSERT_NE(made, nullptr);
    // A void pointer carries no base class offset, so it must be cast back to the very type the
    // factory stored, IEditor.
    auto* editor = static_cast<gmpi::api::IEditor*>(made);
    WB2::ISubView* face = nullptr;
    // The query adds a reference of its own, so face and editor are both released at the end. The
    // dynamic_cast to SubView adds none.
    ASSERT_EQ(editor->queryInterface(&WB2::ISubView_iid, reinterpret_cast<void**>(&face)), 0);
    auto* orphan = dynamic_cast<WB2::SubView*>(face);
    ASSERT_NE(orphan, nullptr);
    // No host module was ever given, so each call from here on has to answer with a neutral result
    // instead of reaching for one.
    EXPECT_FALSE(orphan->isShown());
    EXPECT_EQ(orphan->getSkinName(), "");
    EXPECT_EQ(orphan->mapPointFromView(nullptr, {7, 8}).x, 7.0f);
    EXPECT_EQ(orphan->startCableDrag(nullptr, 0, {}, {}), 0);
    orphan->onChildMoved();
    face->release();
    editor->release();
}
