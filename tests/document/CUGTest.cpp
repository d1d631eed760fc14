// Module objects: state, rectangles, the inspected pin.

#include "DocumentTestSupport.h"

#include "core/Datatypes.h"
#include "document/CLine2.h"
#include "document/IPlug.h"
#include "document/SerialisationContext.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

using namespace doctest;

// Exercises module objects inside a fixture's document: activity, titles, rectangles, the
// inspected pin, export and panel visibility. What a call does is seen through the module's own
// getters, through listeners on the module or its container, and through the fixture's
// application, which records rebuild requests, opened views and inspected pins. Containers take
// the same calls as other modules, and their state can affect what lies inside them. The view
// numbers 256 and 128 choose the structure and the panel rectangle. The export test also sets a
// global flag word, which has to be put back to 0.
TEST(CUG, ModulesInsideAMutedContainerOrOfAnUnavailableTypeAreInactive)
{
    DocumentFixture fx;
    CContainer* c = fx.addContainer();
    CUG* inside = fx.add(floatType(), c);
    EXPECT_FALSE(inside->IsInactive());
    c->SetMuted(true);
    EXPECT_TRUE(inside->IsInactive());
    // Being inactive is worked out from the containers around it; the module's own mute flag stays
    // untouched.
    EXPECT_FALSE(inside->IsMuted());
    c->SetMuted(false);

    Module_Info* gone = testType(L"Test Unavailable", 0x100, {}, {});
    gone->available = false;
    EXPECT_TRUE(fx.add(gone)->IsInactive());
}

TEST(CUG, MutingTellsListenersAndAsksForARebuild)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    RecordingListener own;
    RecordingListener parent;
    module->AddListener(&own);
    fx.master()->AddListener(&parent);
    // The fixture may have asked for rebuilds already, so the check below counts from this value.
    const int rebuilds = fx.application.rebuildRequests;
    module->SetMuted(true);
    EXPECT_EQ(own.count(notify::muteChanged), 1);
    // The container's listeners hear of the same change as a change of a child.
    EXPECT_EQ(parent.count(notify::childChanged), 1);
    EXPECT_EQ(fx.application.rebuildRequests, rebuilds + 1);
    module->RemoveListener(&own);
    fx.master()->RemoveListener(&parent);
}

TEST(CUG, ContainerPathAndTitleNotifications)
{
    DocumentFixture fx;
    CContainer* voice = fx.addContainer();
    voice->SetTitle(L"Voice");
    CUG* osc = fx.add(floatType(), voice);
    osc->SetTitle(L"Osc");
    EXPECT_EQ(osc->GetContainerPath(), L"/Main/Voice/Osc");

    // The listener sits on the container, since a title change is reported to the parent.
    RecordingListener listener;
    voice->AddListener(&listener);
    fx.document->SetModified(false);
    // Setting the same title again is no change, so nothing is sent.
    osc->SetTitle(L"Osc");
    EXPECT_EQ(listener.count(notify::childChanged), 0);
    osc->SetTitle(L"Osc 2");
    EXPECT_EQ(listener.count(notify::childChanged), 1);
    EXPECT_TRUE(fx.document->IsModified());
    voice->RemoveListener(&listener);
}

TEST(CUG, StructureRectangleMovesAndPlacementSnapsNothingItself)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    module->SetRect(256, {10, 20, 110, 80});
    module->MoveTo({100, 200}, 256);
    // MoveTo places the top left corner and keeps the size, here 100 by 60; Move below adds an
    // offset.
    EXPECT_EQ(module->GetRect(256), (DocRect{100, 200, 200, 260}));
    module->Move(256, -5, 5);
    EXPECT_EQ(module->GetRect(256), (DocRect{95, 205, 195, 265}));
    EXPECT_TRUE(module->GetRect(128).isEmpty());
    // This type keeps no panel rectangle, so the call has no effect.
    module->SetRect(128, {1, 1, 5, 5});
    EXPECT_TRUE(module->GetRect(128).isEmpty());
}

TEST(CUG, ShowInStructureViewCentresTheParentOnTheModule)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    module->SetRect(256, {100, 50, 201, 80});
    fx.application.openedViews.clear(); // the new document opened its own view
    module->ShowInStructureView();
    EXPECT_TRUE(module->IsSelected());
    const auto centre = fx.master()->GetViewCenter(256);
    // The middle is (100 + 201) / 2 = 150.5; the odd width shows that the half is not cut off.
    EXPECT_FLOAT_EQ(centre.x, 150.5f);
    EXPECT_FLOAT_EQ(centre.y, 65.0f);
    ASSERT_EQ(fx.application.openedViews.size(), 1u);
    // The view that opens is the parent's, because that is where the module can be seen.
    EXPECT_EQ(fx.application.openedViews[0].first, fx.master());
    EXPECT_EQ(fx.application.openedViews[0].second, 256);
}

TEST(CUG, InspectedPinTextAndEngineRequests)
{
    DocumentFixture fx;
    CUG* source = fx.add(floatType());
    CUG* module = fx.add(floatType());
    RecordingListener listener;
    fx.master()->AddListener(&listener);

    // Pin -1 ends the inspection: the engine is told, but no text is sent.
    module->SetInspectedPin(-1);
    EXPECT_EQ(listener.count(notify::inspectedPinText), 0);
    ASSERT_EQ(fx.application.inspected.size(), 1u);
    EXPECT_EQ(fx.application.inspected.back().pin, -1);

    // The notification's data lives only during the call: record the text there.
    struct TextListener : Notifiable
    {
        void OnNotify(Notifier*, int code, void* data) override
        {
            // Other notifications arrive here too, and the cast is valid only for this code.
            if (code == notify::inspectedPinText)
                texts.push_back(static_cast<InspectedPinText*>(data)->text);
        }
        std::vector<std::string> texts;
    } texts;
    fx.master()->AddListener(&texts);

    // The plug count is one past the last index, so the text is "Invalid IDX".
    module->SetInspectedPin(module->GetPlugCount());
    module->SetInspectedPin(0); // unconnected input: its value
    fx.connect(source, 1, module, 0);
    module->SetInspectedPin(0); // connected DSP input: the engine watches it
    // The last text is empty because a connected pin's value has to come from the running engine.
    // The middle one goes through normaliseValueText, so the test does not fix the number format.
    EXPECT_EQ(texts.texts, (std::vector<std::string>{"Invalid IDX", normaliseValueText(L"1", 6), ""}));
    EXPECT_EQ(fx.application.inspected.back().pin, 0);
    EXPECT_EQ(fx.application.inspected.back().module, module->GetHandle());
    fx.master()->RemoveListener(&listener);
    fx.master()->RemoveListener(&texts);
}

TEST(CUG, ExportExclusionsFollowTheExportKind)
{
    DocumentFixture fx;
    CUG* module = fx.add(floatType());
    module->excludeFromVst = true;
    // No export is running, so the exclusion does not count yet.
    EXPECT_TRUE(module->IsIncludedInExport());
    doccontext::exportFlags = 0x4000;
    EXPECT_FALSE(module->IsIncludedInExport());
    doccontext::exportFlags = 0x24000;
    // The first exclusion is taken back so that only the JUCE one can explain the result.
    module->excludeFromVst = false;
    module->excludeFromJUCE = true;
    EXPECT_FALSE(module->IsIncludedInExport());
    // The flags are global and would otherwise change how later tests see their modules.
    doccontext::exportFlags = 0;
    EXPECT_TRUE(module->IsIncludedInExport());
    module->SetMuted(true);
    // A muted module is left out even when no export flag is set.
    EXPECT_FALSE(module->IsIncludedInExport());
}

TEST(CUG, VisiblePanelRectangleDependsOnTheFirstNestedContainerShowingItsControls)
{
    DocumentFixture fx;
    CContainer* top = fx.addContainer();
    CContainer* nested = fx.addContainer(top);
    // A container is used because a plain float module would not keep a panel rectangle.
    CContainer* control = fx.addContainer(nested); // a module with a panel rectangle
    control->SetRect(128, {10, 10, 50, 30});
    // The rectangle is set, but it stays hidden until the nested container's Visible pin is on.
    EXPECT_TRUE(control->GetVisiblePanelRect().isEmpty());
    nested->GetPlugByName(L"Visible")->SetDefault(L"1");
    EXPECT_EQ(control->GetVisiblePanelRect(), (DocRect{10, 10, 50, 30}));

    CContainer* shallow = fx.addContainer(top);
    shallow->SetRect(128, {1, 2, 3, 4});
    // This one lies directly in the top container, whose Visible pin was never set, and shows at
    // once; the pin matters only from the next level down.
    EXPECT_EQ(shallow->GetVisiblePanelRect(), (DocRect{1, 2, 3, 4}));
}
