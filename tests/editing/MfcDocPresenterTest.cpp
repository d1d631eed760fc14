// The presenter over a container: inserting modules on the grid, connecting,
// dragging, resizing, edit commands and what each records for undo, patch
// cables, and how a view is kept in step.

#include "EditingTestSupport.h"

#include "core/CableList.h"
#include "document/CLine2.h"
#include "document/CPlugIO4.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "editing/MfcDocPresenter.h"
#include "editing/MfcDocSubPresenter.h"
#include "moduledb/Module_Info.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace edittest;

namespace
{
struct Presenter : ::testing::Test
{
    CommandMgr& history() { return fx.application.history; }
    // Null both for an unknown handle and for an object that is not a CUG, so tests can use it to
    // ask whether a module still exists.
    CUG* module(int32_t handle) { return dynamic_cast<CUG*>(fx.find(handle)); }
    const std::vector<std::wstring>& messages() { return fx.application.messages; }

    EditingFixture fx;
};

// A parameter that keeps one value's bytes, as the patch-cable list needs.
struct BytesParameter : IPatchParameter
{
    double getNumericValue(int, int, int) const override { return 0.0; }
    // Copies exactly `size` bytes, so the value may hold zero bytes. The unnamed arguments are
    // ignored: every field shares the one value, and the last write wins.
    void setField(int, const void* data, int32_t size, int, int) override
    {
        bytes.assign(static_cast<const char*>(data), static_cast<std::size_t>(size));
    }
    std::string getFieldBytes(int, int, int) const override { return bytes; }
    std::string bytes;
};

// Gives out `cables` for host control 49 and the shared `other` for everything else, so a test can
// read the stored cable list straight from `cables.bytes` without a full patch manager.
struct CableManager : doctest::NullPatchManager
{
    IPatchParameter* CreateModuleParameter(CUG*, const ParameterDescription&) override { return &other; }
    IPatchParameter* GetHostControlParameter(int hostControl, bool, CUG*, const std::wstring&) override
    {
        return hostControl == 49 ? &cables : &other;
    }

    BytesParameter cables;
    BytesParameter other;
};

// Swaps the patch manager factory for the life of the scope and puts the earlier one back at the
// end. Declare it before the fixture whose document should use it: a document that already exists,
// such as the one in `fx`, made its managers with the earlier factory.
struct CableManagerScope
{
    CableManagerScope()
    {
        replaced = setPatchManagerFactory(
            [this](CContainer*)
            {
                auto* manager = new CableManager;
                // `made` only observes: nothing in this scope deletes a manager. The tests read it
                // while the document that asked for the manager is still alive.
                made.push_back(manager);
                return manager;
            });
    }
    ~CableManagerScope() { setPatchManagerFactory(std::move(replaced)); }
    PatchManagerFactory replaced;
    std::vector<CableManager*> made;
};

struct FakeChild : WB2::IPresentedChild
{
    explicit FakeChild(WB2::IPresenter* owner) : owner_(owner) {}
    WB2::IPresenter* presenter() override { return owner_; }
    // Pin 0 is an input (0), pin 1 an output (1), and every other id answers -1 for no such pin.
    // Tests with a view rely on this pair to form a cable from pin 1 to pin 0.
    int pinDirection(int pinId) const override { return pinId == 0 ? 0 : pinId == 1 ? 1 : -1; }
    void setStatusText(const std::string& text) override { status = text; }
    // Takes the block over, so the sender's pointer is empty afterwards and a later block replaces
    // the earlier one.
    void addCpuSamples(std::unique_ptr<std::vector<float>> block) override { samples = std::move(block); }
    WB2::IPresenter* owner_;
    std::string status;
    std::unique_ptr<std::vector<float>> samples;
};
} // namespace

// The grid is 12 units in the structure view and 8 in the panel, and a point goes to the nearest
// line. 100 lies 4 past 96 and 8 short of 108, so it falls back to 96; 200 is 4 short of 204 and
// goes up. In the panel 13 is nearer to 16 than to 8.
TEST_F(Presenter, InsertedModulesSnapToTheGridOfTheView)
{
    struct Case
    {
        int view;
        float x;
        int32_t expected;
    };
    for (const Case c : {Case{viewtype::structure, 100.0f, 96}, Case{viewtype::structure, 200.0f, 204},
                         Case{viewtype::structure, 800.0f, 804}, Case{viewtype::panel, 13.0f, 16},
                         Case{viewtype::structure, 13.9f, 12}})
    {
        // The view type is fixed when the presenter is made, so each case makes its own.
        MfcDocPresenter presenter(fx.master(), c.view);
        const int32_t handle = presenter.AddModule(L"Container", {c.x, c.x});
        ASSERT_GE(handle, 0);
        const DocRect r = module(handle)->GetRect(c.view);
        EXPECT_EQ(r.left, c.expected) << c.view << " " << c.x;
        EXPECT_EQ(r.top, c.expected) << c.view << " " << c.x;
    }
}

TEST_F(Presenter, AnInsertedModuleIsSelectedAloneAndAnnounced)
{
    CUG* before = fx.add(oscillatorType());
    before->SetSelected(true);
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    const int32_t handle = presenter.AddModule(L"Test Filter", {24.0f, 24.0f});
    // The earlier selection has to be dropped, or the next command on the selection would take the
    // old module along with the new one.
    EXPECT_FALSE(before->IsSelected());
    EXPECT_TRUE(module(handle)->IsSelected());
    // A new module enters at the head of the child list, ahead of the one added before it.
    EXPECT_EQ(fx.master()->GetChildren().front(), module(handle));
}

TEST_F(Presenter, AnIdThatCannotBeInsertedGivesMinusOneAndNoUndoStep)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    const std::size_t steps = history().GetStepCount();
    const std::size_t children = fx.master()->GetChildren().size();

    EXPECT_EQ(presenter.AddModule(L"No Such Module", {10.0f, 10.0f}), -1);
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), L"Module not found in factory: No Such Module");

    // This type is known, as the fixture registers it; it is the top container that refuses it.
    // The message therefore speaks of the place and not of a missing module.
    EXPECT_EQ(presenter.AddModule(L"IO Mod", {10.0f, 10.0f}), -1);
    EXPECT_EQ(messages().back(), L"IO Modules only go inside a Container");

    EXPECT_EQ(history().GetStepCount(), steps);
    EXPECT_EQ(fx.master()->GetChildren().size(), children);
    // With no step recorded the label is the bare word; a step would add its own name, as in "Undo
    // Insert Module".
    EXPECT_EQ(history().GetUndoLabel(), L"Undo");
}

TEST_F(Presenter, APrefabInsertAnswersItsFirstPastedModuleAndRecordsOneFullStep)
{
    wbtest::TempFolder folder;
    // The prefab id below holds a file name without a folder, so the application needs this base
    // to find the file that was just saved.
    fx.application.resolveBase = folder.path().wstring() + L"/";
    CUG* osc = fx.add(oscillatorType());
    CUG* filter = fx.add(filterType());
    fx.master()->AddLine(osc->GetPlug(1), filter->GetPlug(0), -1);
    // Saving takes the selection, so both modules and the wire between them have to be selected to
    // end up in the prefab.
    fx.master()->SelectAll();
    ASSERT_TRUE(fx.master()->SaveSelectionAsPrefab((folder.path() / "pair.wirebenchprefab").wstring()));

    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    const std::size_t steps = history().GetStepCount();
    const int32_t first = presenter.AddModule(L"*P=pair.wirebenchprefab", {300.0f, 300.0f});
    ASSERT_GE(first, 0);
    CUG* pasted = module(first);
    ASSERT_NE(pasted, nullptr);
    // The answer has to be the handle of a pasted copy, not of one of the two modules the prefab
    // was saved from, which are still in the container.
    EXPECT_NE(pasted, osc);
    EXPECT_NE(pasted, filter);
    EXPECT_TRUE(pasted->IsSelected());
    // The prefab doubles what was there: 2 + 2 modules and 1 + 1 wires.
    EXPECT_EQ(modulesOf(fx.master()).size(), 4u);
    EXPECT_EQ(wiresOf(fx.master()).size(), 2u);
    // One step covers the whole paste, so a single undo takes both modules and their wire back
    // together.
    ASSERT_EQ(history().GetStepCount(), steps + 1);
    EXPECT_FALSE(history().GetStep(0)->IsFast());
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Insert Module");

    // A prefab that cannot be read, or a file of another kind, inserts and records nothing.
    for (const wchar_t* id : {L"*P=absent.wirebenchprefab", L"*P=notes.txt"})
    {
        EXPECT_EQ(presenter.AddModule(id, {0.0f, 0.0f}), -1) << id;
        // The count stays at the one step of the good insert above.
        EXPECT_EQ(history().GetStepCount(), steps + 1) << id;
    }
    EXPECT_EQ(modulesOf(fx.master()).size(), 4u);
}

TEST_F(Presenter, AnIoModuleGoesInsideAContainer)
{
    auto* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    ASSERT_NE(inner, nullptr);
    // The id that the top container refuses is accepted here because the presenter works on an
    // inner container.
    MfcDocPresenter presenter(inner, viewtype::structure);
    const int32_t handle = presenter.AddModule(L"IO Mod", {10.0f, 10.0f});
    CUG* io = module(handle);
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->GetTypeId(), L"IO Mod");
    EXPECT_EQ(io->GetParent(), inner);
    // The link is checked from both ends: the child's parent pointer and the parent's own answer
    // about its children.
    EXPECT_TRUE(inner->IsChild(io));
}

TEST_F(Presenter, PointsThatAreNotFiniteOrAbsurdInsertNothing)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    const std::size_t children = fx.master()->GetChildren().size();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The type is a valid one, so the point alone is the reason for each refusal. NaN, infinity
    // and -3.0e9 do not fit a 32-bit integer, and converting them would be undefined in C++, so
    // the test of the point has to come before the conversion. 2.0e7 would fit but is refused as
    // absurd.
    for (DocPointF p : {DocPointF{nan, 0.0f}, DocPointF{0.0f, inf}, DocPointF{2.0e7f, 0.0f}, DocPointF{0.0f, -3.0e9f}})
        EXPECT_EQ(presenter.AddModule(L"Test Filter", p), -1);
    EXPECT_EQ(fx.master()->GetChildren().size(), children);

    CUG* filter = fx.add(filterType());
    filter->SetSelected(true);
    const DocRect before = filter->GetRect(viewtype::structure);
    // A refused step must not start a drag either; otherwise the end of the drag would record a
    // step for a move that never happened.
    presenter.DragSelection({nan, 1.0f});
    presenter.DragSelection({1.0e9f, 1.0f});
    EXPECT_FALSE(presenter.IsDragging());
    EXPECT_EQ(filter->GetRect(viewtype::structure), before);
}

TEST_F(Presenter, ConnectingRecordsOneStepAndRefusalsShowTheRulesMessage)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* osc = fx.add(oscillatorType());
    CUG* filter = fx.add(filterType());
    const std::size_t steps = history().GetStepCount();

    // Pin 1 is the oscillator's output and pin 0 its input, so the pins face each other and the
    // shared module is the one reason to refuse.
    EXPECT_FALSE(presenter.AddConnector(osc->GetHandle(), 1, osc->GetHandle(), 0, false));
    EXPECT_EQ(messages().back(), L"Can't connect module to itself.");
    // The oscillator has pins 0 and 1, so pin 7 does not exist, and below 12345 names no object
    // and -1 no pin. None of these four refusals may leave a step.
    EXPECT_FALSE(presenter.AddConnector(osc->GetHandle(), 7, filter->GetHandle(), 0, false));
    EXPECT_FALSE(presenter.AddConnector(osc->GetHandle(), 1, 12345, 0, false));
    EXPECT_FALSE(presenter.CanConnect(1, osc->GetHandle(), -1, filter->GetHandle(), 0));
    EXPECT_EQ(history().GetStepCount(), steps);

    // The first argument of CanConnect tells the kind of link: 1 here for a wire, 0 in the patch
    // cable tests.
    EXPECT_TRUE(presenter.CanConnect(1, osc->GetHandle(), 1, filter->GetHandle(), 0));
    ASSERT_TRUE(presenter.AddConnector(osc->GetHandle(), 1, filter->GetHandle(), 0, false));
    ASSERT_EQ(history().GetStepCount(), steps + 1);
    // This second wire is added to the container directly, so it has no step of its own. Undo has
    // to find the wire that the presenter made and not simply take the newest one. Comparing
    // pointers below also shows that the undo did not rebuild the document.
    CLine2* other = fx.master()->AddLine(osc->GetPlug(1), filter->GetPlug(1), -1);
    presenter.EditCommand(editcmd::undo, -1);
    // Exactly the new wire went.
    EXPECT_EQ(wiresOf(fx.master()), std::vector<CLine2*>{other});
}

TEST_F(Presenter, APatchCableNeedsFacingPinsEvenWithoutAView)
{
    MfcDocPresenter presenter(fx.master(), viewtype::panel);
    CUG* osc = fx.add(oscillatorType());
    CUG* filter = fx.add(filterType());
    // No view has been set, so the pin directions have to come from the modules in the document.
    // CanConnect looks at the pins here: these modules do not show on the panel, which is a reason
    // for AddPatchCable to refuse.
    EXPECT_TRUE(presenter.CanConnect(0, osc->GetHandle(), 1, filter->GetHandle(), 0));
    // Pin 1 of the oscillator and pin 2 of the filter are both outputs, so they do not face each
    // other. Below, pin 9 does not exist and 4242 names no module.
    EXPECT_FALSE(presenter.CanConnect(0, osc->GetHandle(), 1, filter->GetHandle(), 2));
    EXPECT_FALSE(presenter.CanConnect(0, osc->GetHandle(), 9, filter->GetHandle(), 0));
    EXPECT_FALSE(presenter.CanConnect(0, 4242, 1, filter->GetHandle(), 0));
}

namespace
{
// Types whose modules are drawn on the panel (a GUI section of a newer SDK module).
Module_Info* panelType(const std::wstring& id, const std::vector<doctest::PinSpec>& pins)
{
    Module_Info* type = doctest::testType(id, 0x180, {}, pins, true);
    // Together with the flags and the last argument above, this sets these types apart from
    // filterType(), whose modules AddPatchCable refuses for having no panel view.
    type->hasGuiSection = true;
    return type;
}
Module_Info* panelOscillatorType()
{
    return panelType(L"Test Panel Oscillator", {{L"Pitch", 0, 5}, {L"Audio Out", 1, 5}});
}
Module_Info* panelFilterType()
{
    return panelType(L"Test Panel Filter", {{L"Signal In", 0, 5}, {L"Pitch", 0, 5}, {L"Signal Out", 1, 5}});
}
} // namespace

TEST_F(Presenter, APatchCableWithoutAViewNeedsTwoModulesThatShowOnThePanel)
{
    // The scope comes before the fixture so that the local document is built with the fake
    // managers. Locals are destroyed in reverse order, so the document also goes before the
    // earlier factory returns.
    CableManagerScope managers;
    EditingFixture local;
    // The presenter shows the structure view here, so whether a module shows on the panel is asked
    // of the module and not of the view in use.
    MfcDocPresenter presenter(local.master(), viewtype::structure);
    CUG* osc = local.add(panelOscillatorType());
    CUG* hidden = local.add(filterType());
    const int32_t o = osc->GetHandle();

    EXPECT_FALSE(presenter.AddPatchCable(o, 1, o, 0, 0, false));
    EXPECT_EQ(presenter.PatchCableRefusal(), "Can't connect module to itself.");
    // The text before the colon names the end at fault: "to" for the filter without a panel view,
    // and "from" below for a handle that names no module.
    EXPECT_FALSE(presenter.AddPatchCable(o, 1, hidden->GetHandle(), 0, 0, false));
    EXPECT_EQ(presenter.PatchCableRefusal(), "to: module has no panel view");
    EXPECT_FALSE(presenter.AddPatchCable(4242, 1, o, 0, 0, false));
    EXPECT_EQ(presenter.PatchCableRefusal(), "from: handle is not a module");
    // Every manager made is looked at, so a cable stored under another container would be noticed
    // too.
    for (CableManager* manager : managers.made)
        EXPECT_TRUE(CableListXml::parse(manager->cables.bytes).empty());
}

TEST_F(Presenter, PatchCablesWithoutAViewAreStoredOutputFirstOnceAndRemovedEitherWayRound)
{
    CableManagerScope managers;
    EditingFixture local;
    // Making the new document has already asked the factory for a manager. The cables of the top
    // container turn up in the first one.
    ASSERT_FALSE(managers.made.empty());
    CableManager* manager = managers.made.front();
    MfcDocPresenter presenter(local.master(), viewtype::panel);
    CUG* osc = local.add(panelOscillatorType());
    CUG* filter = local.add(panelFilterType());
    const int32_t o = osc->GetHandle();
    const int32_t f = filter->GetHandle();

    // Given input first, stored from the output.
    ASSERT_TRUE(presenter.AddPatchCable(f, 0, o, 1, 7, false));
    auto cables = CableListXml::parse(manager->cables.bytes);
    ASSERT_EQ(cables.size(), 1u);
    // The call named the filter's input first, so the ends were swapped before storing: from
    // module o to module f, from pin 1 to pin 0, with the 7 passed along unchanged.
    EXPECT_EQ(cables[0], (CableListXml::Cable{o, f, 1, 0, 7}));

    // The same two pins are joined already. Naming them from the other end, with another fifth
    // argument and another last one, does not make it a different cable.
    EXPECT_FALSE(presenter.AddPatchCable(o, 1, f, 0, 3, true));
    // Pin 2 of the filter is an output like the oscillator's pin 1, and below 999 names no module.
    EXPECT_FALSE(presenter.AddPatchCable(o, 1, f, 2, 0, false));
    EXPECT_FALSE(presenter.AddPatchCable(o, 1, 999, 0, 0, false));
    ASSERT_TRUE(presenter.AddPatchCable(o, 1, f, 1, 0, true));
    cables = CableListXml::parse(manager->cables.bytes);
    ASSERT_EQ(cables.size(), 2u);
    // The new cable stands ahead of the one stored before it, so the list now holds the cable to
    // pin 1 and then the cable to pin 0.
    EXPECT_EQ(cables[0].toPin, 1);

    // The ends are named input first, the reverse of how the cable is stored, and it still has to
    // be found. The cable to pin 1 joins the same two modules and must stay.
    presenter.RemovePatchCable(f, 0, o, 1);
    cables = CableListXml::parse(manager->cables.bytes);
    ASSERT_EQ(cables.size(), 1u);
    EXPECT_EQ(cables[0].toPin, 1);
}

TEST_F(Presenter, DragStepsSumIntoOneStepThatUndoesTheWholeOffset)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* a = fx.add(filterType());
    CUG* b = fx.add(filterType());
    a->SetRect(viewtype::structure, {100, 100, 160, 160});
    b->SetRect(viewtype::structure, {300, 100, 360, 160});
    a->SetSelected(true);
    const std::size_t steps = history().GetStepCount();

    presenter.DragSelection({10.0f, 0.0f});
    presenter.DragSelection({5.0f, 2.0f});
    presenter.DragSelection({-3.0f, 0.0f});
    // While the drag runs nothing is recorded; a step for each movement would take three undos to
    // get back.
    EXPECT_EQ(history().GetStepCount(), steps);
    presenter.NotDragging();
    ASSERT_EQ(history().GetStepCount(), steps + 1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Drag");
    EXPECT_EQ(a->GetRect(viewtype::structure), (DocRect{112, 102, 172, 162}));

    // Undo moves the objects that were selected, whatever is selected now.
    a->SetSelected(false);
    b->SetSelected(true);
    history().Undo();
    EXPECT_EQ(a->GetRect(viewtype::structure), (DocRect{100, 100, 160, 160}));
    EXPECT_EQ(b->GetRect(viewtype::structure), (DocRect{300, 100, 360, 160}));
    // Redo also works on the recorded objects: `a` moves again although `b` is the one selected.
    history().Redo();
    EXPECT_EQ(a->GetRect(viewtype::structure), (DocRect{112, 102, 172, 162}));

    // Ending a drag that never started records nothing.
    presenter.NotDragging();
    EXPECT_EQ(history().GetStepCount(), steps + 1);
}

TEST_F(Presenter, InsertNodePastTheEndIsUndoneByRemovingThePointInserted)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* osc = fx.add(oscillatorType());
    CUG* filter = fx.add(filterType());
    CLine2* wire = fx.master()->AddLine(osc->GetPlug(1), filter->GetPlug(0), -1);
    // Points are counted from 1, so these two take places 1 and 2.
    wire->InsertNode(1, 10, 10);
    wire->InsertNode(2, 20, 20);

    // Place 9 is past the end of two points, so the new point lands at place 3. The step has to
    // remember the place used and not the 9 asked for, or the undo would look for a point that is
    // not there.
    presenter.InsertNode(wire->GetHandle(), 9, {30.0f, 30.0f});
    ASSERT_EQ(wire->GetNodes().size(), 3u);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Insert Node");
    history().Undo();
    EXPECT_EQ(wire->GetNodes(), (std::vector<DocPoint>{{10, 10}, {20, 20}}));
    history().Redo();
    EXPECT_EQ(wire->GetNodes(), (std::vector<DocPoint>{{10, 10}, {20, 20}, {30, 30}}));

    // Here the place asked for exists: the point goes in ahead of the other three, and undo must
    // take away that first point and leave the others in order.
    presenter.InsertNode(wire->GetHandle(), 1, {5.0f, 5.0f});
    history().Undo();
    EXPECT_EQ(wire->GetNodes(), (std::vector<DocPoint>{{10, 10}, {20, 20}, {30, 30}}));

    // No point 0: nothing inserted, nothing recorded.
    const std::size_t steps = history().GetStepCount();
    presenter.InsertNode(wire->GetHandle(), 0, {5.0f, 5.0f});
    EXPECT_EQ(history().GetStepCount(), steps);
}

TEST_F(Presenter, ResizingNeverMakesARectangleNarrowerThanOne)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* filter = fx.add(filterType());
    filter->SetRect(viewtype::structure, {100, 100, 160, 150});
    // The two numbers after the handle pick the edges: 0 is left or top, 2 is right or bottom, 1
    // is neither. Here the left edge would go from 100 to 600 but stops at 159, one short of the
    // right edge at 160, and the 7 downwards is ignored.
    presenter.ResizeObject(filter->GetHandle(), 0, 1, {500.0f, 7.0f});
    EXPECT_EQ(filter->GetRect(viewtype::structure), (DocRect{159, 100, 160, 150}));
    // The right edge would go to -340 but stops one past the left edge, at 160. The bottom edge
    // has room and moves from 150 to 160.
    presenter.ResizeObject(filter->GetHandle(), 2, 2, {-500.0f, 10.0f});
    EXPECT_EQ(filter->GetRect(viewtype::structure), (DocRect{159, 100, 160, 160}));

    // A handle that names no module resizes the container's panel.
    const DocRect panel = fx.master()->GetPanelRect();
    presenter.ResizeObject(-5, 1, 0, {0.0f, 20.0f});
    EXPECT_EQ(fx.master()->GetPanelRect().top, panel.top + 20);
}

TEST_F(Presenter, CutRecordsOneStepAndOnlyWhenSomethingWent)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // Inserted through the presenter, so that undoing the cut can bring it back.
    const int32_t handle = presenter.AddModule(filterType()->getId(), {24.0f, 24.0f});
    ASSERT_GE(handle, 0);
    // AddModule leaves the new module selected, so the selection is cleared to try a cut of
    // nothing first.
    fx.master()->SetAllSelected(false);
    const std::size_t steps = history().GetStepCount();
    presenter.EditCommand(editcmd::cut, -1);
    EXPECT_EQ(history().GetStepCount(), steps);

    fx.find(handle)->SetSelected(true);
    presenter.EditCommand(editcmd::cut, -1);
    EXPECT_EQ(fx.find(handle), nullptr);
    ASSERT_EQ(history().GetStepCount(), steps + 1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Cut");

    presenter.EditCommand(editcmd::undo, -1);
    // The restored module is found under its old handle, although the restore made a new object
    // for it.
    EXPECT_NE(fx.find(handle), nullptr);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Insert Module");
    // The restore rebuilt the document: the old presenter's container went away
    // with it. A new presenter pastes the cut module, which the clipboard kept.
    EXPECT_EQ(presenter.GetContainer(), nullptr);
    MfcDocPresenter again(fx.master(), viewtype::structure);
    again.EditCommand(editcmd::paste, -1);
    // One module is the restored one and the other comes from the clipboard, so undoing the cut
    // did not empty it.
    EXPECT_EQ(modulesOfType(fx.master(), L"Test Filter").size(), 2u);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Paste");
}

TEST_F(Presenter, CutOfAnIoModuleIsRefusedAndRecordsNothing)
{
    auto* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    MfcDocPresenter presenter(inner, viewtype::structure);
    // A new Container already holds an IO Mod of its own, and front() depends on that.
    CUG* io = modulesOfType(inner, L"IO Mod").front();
    io->SetSelected(true);
    const std::size_t steps = history().GetStepCount();
    presenter.EditCommand(editcmd::cut, -1);
    EXPECT_EQ(messages().back(), L"Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again");
    // The refusal has to come before the removal; a cut that removed first would lose a module it
    // could not copy.
    EXPECT_TRUE(inner->IsChild(io));
    EXPECT_EQ(history().GetStepCount(), steps);
}

TEST_F(Presenter, DeleteAndPasteRecordFullSteps)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* filter = fx.add(filterType());
    fx.master()->SetAllSelected(false);
    const std::size_t steps = history().GetStepCount();
    // Nothing is selected yet, so delete has nothing to do and must not leave an empty step.
    presenter.EditCommand(editcmd::deleteObjects, -1);
    EXPECT_EQ(history().GetStepCount(), steps);

    filter->SetSelected(true);
    presenter.EditCommand(editcmd::copy, -1);
    presenter.EditCommand(editcmd::paste, -1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Paste");
    EXPECT_EQ(modulesOfType(fx.master(), L"Test Filter").size(), 2u);
    // The count falls from 2 to 1, so paste has left exactly one of the two selected, and delete
    // needs no new selection.
    presenter.EditCommand(editcmd::deleteObjects, -1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Delete");
    EXPECT_EQ(modulesOfType(fx.master(), L"Test Filter").size(), 1u);
}

TEST_F(Presenter, EditCommandTwelveAnswersMinusOneForAnythingButAContainer)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* filter = fx.add(filterType());
    // The filter exists but has no structure of its own to open, while 31337 below names nothing.
    // The caller gets -1 for both.
    EXPECT_EQ(presenter.EditCommand(editcmd::openStructure, filter->GetHandle()), -1);
    EXPECT_EQ(presenter.EditCommand(editcmd::openStructure, 31337), -1);
    CUG* inner = fx.add(doctest::realType(L"Container"));
    // The list is emptied so that it counts just the opening made below.
    fx.application.openedViews.clear();
    EXPECT_EQ(presenter.EditCommand(editcmd::openStructure, inner->GetHandle()), 1);
    ASSERT_EQ(fx.application.openedViews.size(), 1u);
    EXPECT_EQ(fx.application.openedViews[0].second, viewtype::structure);
    EXPECT_EQ(presenter.EditCommand(99, -1), 1);
}

TEST_F(Presenter, ContainerisingAndDissolvingThroughEditCommandsCanBeUndone)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // The insert goes through the presenter so that the history knows of the module, and it leaves
    // the module selected, which is what containerise works on.
    const int32_t filter = presenter.AddModule(filterType()->getId(), {120.0f, 120.0f});
    ASSERT_GE(filter, 0);
    // Objects restored by a full undo are new ones, so pointers cannot be compared with the
    // earlier state. The document's text can.
    const std::string before = fx.serialised();
    presenter.EditCommand(editcmd::containerise, -1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Containerize");
    auto containers = modulesOfType(fx.master(), L"Container");
    ASSERT_EQ(containers.size(), 1u);

    // Just the container is selected, so that the command dissolves it and nothing else takes
    // part.
    fx.master()->SetAllSelected(false);
    containers[0]->SetSelected(true);
    presenter.EditCommand(editcmd::uncontainerise, -1);
    EXPECT_EQ(history().GetUndoLabel(), L"Undo Uncontainerize");
    EXPECT_TRUE(modulesOfType(fx.master(), L"Container").empty());

    // Both undone: the document is again the one before containerising.
    history().Undo();
    EXPECT_EQ(modulesOfType(fx.master(), L"Container").size(), 1u);
    history().Undo();
    EXPECT_EQ(fx.serialised(), before);
    // The module is back under the handle it had before both edits.
    EXPECT_NE(module(filter), nullptr);
}

TEST_F(Presenter, PickingUpAWireKeepsItsOtherEnd)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* osc = fx.add(oscillatorType());
    CUG* filter = fx.add(filterType());
    CLine2* wire = fx.master()->AddLine(osc->GetPlug(1), filter->GetPlug(0), -1);
    // Picking up takes the wire out of the container and leaves its two ends in the container's
    // dragging record, so that the end not being moved is still known when the wire is dropped.
    presenter.EditCommand(editcmd::pickUpByDestination, wire->GetHandle());
    const auto& dragging = fx.master()->GetDraggingLine();
    EXPECT_EQ(dragging.fromModule, osc->GetHandle());
    EXPECT_EQ(dragging.fromPin, 1);
    EXPECT_EQ(dragging.toModule, filter->GetHandle());
    EXPECT_EQ(dragging.toPin, 0);
    EXPECT_TRUE(wiresOf(fx.master()).empty());
    presenter.EditCommand(editcmd::clearDraggingLine, -1);
    // A from module of -1 means that no wire is being dragged.
    EXPECT_EQ(fx.master()->GetDraggingLine().fromModule, -1);
}

TEST_F(Presenter, ManyNotificationsBetweenTicksCostOneRebuild)
{
    RecordingView view(viewtype::structure);
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    presenter.SetView(&view);
    // Setting the view rebuilds it at once, so the count starts at 1.
    EXPECT_EQ(view.refreshes, 1);
    for (int i = 0; i < 50; ++i)
        fx.add(filterType());
    EXPECT_TRUE(presenter.IsRefreshNeeded());
    // The fifty additions have only marked the view as out of date. The first tick rebuilds and
    // clears the mark, the second finds nothing to do, and so the count ends at 1 + 1 = 2.
    presenter.onTimer();
    presenter.onTimer();
    EXPECT_EQ(view.refreshes, 2);
    EXPECT_EQ(view.lastModel["handle"].asInt(), fx.master()->GetHandle());
}

TEST_F(Presenter, APresenterThatStoppedListeningNeverReachesItsViewAgain)
{
    RecordingView view(viewtype::structure);
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    presenter.SetView(&view);
    ASSERT_EQ(view.refreshes, 1);
    // There are two ways into the view, the container's notifications and the rebuild on a tick.
    // Both are tried after this call, and neither may get through.
    presenter.StopListening();
    CUG* added = fx.add(filterType());
    fx.master()->Notify(notify::childChanged, nullptr);
    fx.master()->Notify(notify::rectChanged, added);
    presenter.onTimer();
    EXPECT_EQ(view.refreshes, 1);
    EXPECT_TRUE(view.bounds_.empty());
    EXPECT_EQ(presenter.GetContainer(), nullptr);
}

TEST_F(Presenter, PinRenamesRebuildTheStructureViewOnly)
{
    MfcDocPresenter structure(fx.master(), viewtype::structure);
    MfcDocPresenter panel(fx.master(), viewtype::panel);
    // Both marks are cleared first, so that the rename is the one thing that can set them again.
    structure.RefreshView();
    panel.RefreshView();
    fx.master()->Notify(notify::pinRenamed, nullptr);
    EXPECT_TRUE(structure.IsRefreshNeeded());
    EXPECT_FALSE(panel.IsRefreshNeeded());
}

TEST_F(Presenter, RectangleNotificationsMoveTheChildOnlyInTheirOwnView)
{
    RecordingView structureView(viewtype::structure);
    RecordingView panelView(viewtype::panel);
    MfcDocPresenter structure(fx.master(), viewtype::structure);
    MfcDocPresenter panel(fx.master(), viewtype::panel);
    structure.SetView(&structureView);
    panel.SetView(&panelView);
    auto* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    // The container keeps a rectangle for each view. Each change is sent once, and a size of 1
    // below shows that the other view's rectangle did not come through as well.
    inner->SetRect(viewtype::structure, {0, 0, 50, 50});
    inner->SetRect(viewtype::panel, {0, 0, 30, 30});
    ASSERT_EQ(structureView.bounds_.size(), 1u);
    EXPECT_EQ(structureView.bounds_[0].second, (WB2::RectF{0, 0, 50, 50}));
    ASSERT_EQ(panelView.bounds_.size(), 1u);
    EXPECT_EQ(panelView.bounds_[0].second, (WB2::RectF{0, 0, 30, 30}));

    inner->SetSelected(true);
    ASSERT_FALSE(structureView.selections.empty());
    EXPECT_EQ(structureView.selections.back(), (std::pair<int32_t, bool>{inner->GetHandle(), true}));

    // A sub-presenter moves panel rectangles whatever the view.
    MfcDocSubPresenter sub(&structure, inner->GetHandle());
    RecordingView subView(viewtype::structure);
    sub.SetView(&subView);
    // The control goes inside `inner`, because that is the container whose children the
    // sub-presenter follows.
    CUG* control = fx.add(doctest::realType(L"Container"), inner);
    control->SetRect(viewtype::panel, {1, 2, 3, 4});
    // The view says structure, yet the panel rectangle arrives.
    EXPECT_EQ(subView.bounds_.size(), 1u);
}

TEST_F(Presenter, WithoutAViewEveryNotificationOnlyDecidesAboutARebuild)
{
    // The command line's presenter never gets a view: what would reach a view is skipped.
    CUG* osc = fx.add(oscillatorType());
    CUG* filter = fx.add(filterType());
    CLine2* wire = fx.master()->AddLine(osc->GetPlug(1), filter->GetPlug(0), -1);
    InspectedPinText text{osc->GetHandle(), "1.5"};
    struct Case
    {
        int view;
        int code;
        void* data;
        bool rebuild;
    };
    // The rows marked true need the view built again, such as a child added, removed or brought to
    // the front; the others have at most one thing to update in place, which without a view is
    // nothing. A renamed pin appears twice because the answer depends on the view type. The data
    // passes through a void pointer, so each row has to give the kind of object that its code
    // carries.
    const Case cases[] = {
        {viewtype::structure, notify::childChanged, nullptr, true},
        {viewtype::structure, notify::objectAdded, wire, true},
        {viewtype::structure, notify::objectRemoving, osc, true},
        {viewtype::structure, notify::objectRemoving, wire, true},
        {viewtype::structure, notify::moduleGuiMessage, nullptr, true},
        {viewtype::structure, notify::objectToFront, osc, true},
        {viewtype::structure, notify::pinRenamed, nullptr, true},
        {viewtype::panel, notify::pinRenamed, nullptr, false},
        {viewtype::structure, notify::currentObject, osc, false},
        {viewtype::structure, notify::patchParametersChanged, nullptr, false},
        {viewtype::structure, notify::selectionChanged, osc, false},
        {viewtype::structure, notify::rectChanged, osc, false},
        {viewtype::structure, notify::rectChanged, wire, false},
        {viewtype::panel, notify::panelRectChanged, osc, false},
        {viewtype::structure, notify::highlightChanged, wire, false},
        {viewtype::structure, notify::cpuRecordChanged, osc, false},
        {viewtype::structure, notify::inspectedPinText, &text, false},
        {viewtype::panel, notify::viewCentreSet, nullptr, false},
    };
    for (const Case& c : cases)
    {
        MfcDocPresenter presenter(fx.master(), c.view);
        presenter.RefreshView();
        // If the mark were already set, a row that expects a rebuild would pass without its
        // notification doing anything.
        ASSERT_FALSE(presenter.IsRefreshNeeded());
        fx.master()->Notify(c.code, c.data);
        EXPECT_EQ(presenter.IsRefreshNeeded(), c.rebuild) << c.view << " " << c.code;
    }

    // Once the container has gone, the presenter refuses what needs it.
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    // Just the notification is sent; the container itself still exists. The handles used below are
    // therefore valid, and the refusals come from the presenter having let go of its container.
    fx.master()->Notify(notify::goingAway, nullptr);
    EXPECT_EQ(presenter.GetContainer(), nullptr);
    EXPECT_EQ(presenter.AddModule(filterType()->getId(), {0.0f, 0.0f}), -1);
    EXPECT_EQ(presenter.EditCommand(editcmd::openStructure, fx.master()->GetHandle()), -1);
    // Input pin 1 is still free, since the wire above uses pin 0, so the pins are no reason to
    // refuse.
    EXPECT_FALSE(presenter.AddConnector(osc->GetHandle(), 1, filter->GetHandle(), 1, false));
}

TEST_F(Presenter, GoingAwayStopsTheTimerCallsBackOnceAndForgetsTheContainer)
{
    auto* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    int calls = 0;
    CContainer* gone = nullptr;
    RecordingView view(viewtype::structure);
    MfcDocPresenter presenter(inner, viewtype::structure,
                              [&](CContainer* c)
                              {
                                  ++calls;
                                  gone = c;
                              });
    presenter.SetView(&view);
    // The address is kept before the deletion and is only compared afterwards, never followed.
    CContainer* expected = inner;
    inner->Delete();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(gone, expected);
    EXPECT_EQ(presenter.GetContainer(), nullptr);
    // A dialog opened from this view could refer to the container, so it is closed when the
    // container goes.
    EXPECT_EQ(view.dialogsClosed, 1);
    EXPECT_EQ(presenter.AddModule(L"Test Filter", {0.0f, 0.0f}), -1);
    // Without a container the command does nothing but still answers 1. The answer does not tell
    // whether something was done.
    EXPECT_EQ(presenter.EditCommand(editcmd::selectAll, -1), 1);
}

TEST_F(Presenter, StatusTextGoesToTheModulesChildView)
{
    RecordingView view(viewtype::structure);
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* filter = fx.add(filterType());
    FakeChild child(&presenter);
    // The map has to be filled before SetView, because that call runs the refresh in which the
    // view hands its children to the presenter.
    view.childrenToGive[filter->GetHandle()] = &child;
    presenter.SetView(&view);
    EXPECT_EQ(presenter.FindChildView(filter->GetHandle()), &child);
    InspectedPinText text{filter->GetHandle(), "0.5"};
    fx.master()->Notify(notify::inspectedPinText, &text);
    EXPECT_EQ(child.status, "0.5");

    // Sample blocks are handed over to the child; one for no child stays with the sender.
    InspectedPinSamples block{filter->GetHandle(), {0.25f, -0.5f}};
    fx.master()->Notify(notify::inspectedPinSamples, &block);
    ASSERT_NE(child.samples, nullptr);
    EXPECT_EQ(*child.samples, (std::vector<float>{0.25f, -0.5f}));
    InspectedPinSamples stray{filter->GetHandle() + 1000, {1.0f, 1.0f}};
    fx.master()->Notify(notify::inspectedPinSamples, &stray);
    // No child has this handle, so the block was not moved from and still holds both of its
    // samples.
    EXPECT_EQ(stray.samples.size(), 2u);
}

TEST_F(Presenter, PatchCablesWithAViewUseTheChildViewsPins)
{
    RecordingView view(viewtype::panel);
    MfcDocPresenter presenter(fx.master(), viewtype::panel);
    FakeChild a(&presenter);
    FakeChild b(&presenter);
    // With a view the handles are looked up among its children and the directions come from
    // FakeChild, so 11 and 12 need not be modules of the document.
    view.childrenToGive = {{11, &a}, {12, &b}};
    presenter.SetView(&view);
    EXPECT_TRUE(presenter.CanConnect(0, 11, 1, 12, 0));
    // Pin 1 is an output on both children, so the two do not face each other; handle 13 below has
    // no child view at all.
    EXPECT_FALSE(presenter.CanConnect(0, 11, 1, 12, 1));
    EXPECT_FALSE(presenter.CanConnect(0, 11, 1, 13, 0));
}

TEST_F(Presenter, ViewOnlyHandlesCountDownAcrossPresenters)
{
    MfcDocPresenter one(fx.master(), viewtype::structure);
    MfcDocPresenter two(fx.master(), viewtype::panel);
    const int32_t first = one.NewViewOnlyHandle();
    // The count is shared by all presenters, and others in the same run may have taken handles
    // already. The first one here is therefore at most -100 and not exactly -100, and the next two
    // follow from it.
    EXPECT_LE(first, -100);
    EXPECT_EQ(two.NewViewOnlyHandle(), first - 1);
    EXPECT_EQ(one.NewViewOnlyHandle(), first - 2);
}

TEST_F(Presenter, ASubPresenterShowsThePanelOffsetAndNoZoom)
{
    MfcDocPresenter top(fx.master(), viewtype::panel);
    auto* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    inner->SetPanelOffset({40, 50});
    // The caller owns the new sub-presenter, so it is held in a unique_ptr, which destroys it
    // before `top`.
    std::unique_ptr<WB2::IPresenter> sub(top.CreateSubPresenter(inner->GetHandle()));
    EXPECT_EQ(sub->GetViewZoom(), 1.0f);
    EXPECT_EQ(sub->GetViewCenter(), (DocPointF{40.0f, 50.0f}));
    // The centre is stored as whole numbers with the fraction cut off: 7.9 becomes 7 and 8.2
    // becomes 8, where rounding would give 8 for both.
    sub->SetViewCenter({7.9f, 8.2f});
    EXPECT_EQ(inner->GetPanelOffset(), (DocPoint{7, 8}));
    EXPECT_FALSE(sub->IsEditable());
    EXPECT_EQ(sub->AddModule(L"Test Filter", {0.0f, 0.0f}), -1);
    // A presenter of its own answers 1 to this command even without a container; a sub-presenter
    // refuses it with -1.
    EXPECT_EQ(sub->EditCommand(editcmd::selectAll, -1), -1);
}

TEST_F(Presenter, EditabilityAndGridFollowTheViewAndTheLock)
{
    MfcDocPresenter panel(fx.master(), viewtype::panel);
    MfcDocPresenter structure(fx.master(), viewtype::structure);
    // The lock is set after both presenters were made, so they have to ask the container each
    // time. It stops editing on the panel and leaves the structure view editable.
    fx.master()->SetLocked(true);
    EXPECT_FALSE(panel.IsEditable());
    EXPECT_TRUE(structure.IsEditable());
    EXPECT_EQ(structure.GetSnapGridSize(), 12);
    EXPECT_EQ(panel.GetSnapGridSize(), 8);
}

TEST_F(Presenter, ThePresenterStampsTheDocumentsSelectedView)
{
    auto* inner = dynamic_cast<CContainer*>(fx.add(doctest::realType(L"Container")));
    MfcDocPresenter presenter(inner, viewtype::panel);
    // Making the presenter is enough to set both values: no view is attached and nothing else is
    // called first.
    EXPECT_EQ(fx.document->SelectedViewHandle, inner->GetHandle());
    EXPECT_EQ(fx.document->SelectedViewType, viewtype::panel);
}

TEST_F(Presenter, ClickingSelectsAloneAddsOrDeselectsEverything)
{
    MfcDocPresenter presenter(fx.master(), viewtype::structure);
    CUG* a = fx.add(filterType());
    CUG* b = fx.add(filterType());
    presenter.OnObjectClicked(a->GetHandle(), 0);
    // This flag adds to the selection, so `a` stays selected beside `b`.
    presenter.OnObjectClicked(b->GetHandle(), 0x10000);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    // Handle -1 stands for a click on no object. With this flag the selection is kept; the same
    // click with 0 clears it.
    presenter.OnObjectClicked(-1, 0x20000);
    EXPECT_TRUE(a->IsSelected());
    presenter.OnObjectClicked(-1, 0);
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
}
