// Containerise moves a selection into a new container and re-routes the wires
// that crossed its edge; uncontainerise dissolves a container again.

#include "EditingTestHelpers.h"
#include "ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/CPlugIO4.h"
#include "document/IPlug.h"
#include "document/IUndoHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace doctest;

namespace
{
// Pin 0 is the input and pin 1 the output, since the second value in each entry is the direction:
// 0 in, 1 out. The tests connect by these indexes.
Module_Info* oscillator()
{
    return testType(L"Test Osc", 0x100, {}, {{L"Pitch", 0, 5}, {L"Audio Out", 1, 5}});
}

// It has the same shape as the oscillator, but its pin names differ, so a test can tell which end
// of a wire named a new container pin.
Module_Info* filter()
{
    return testType(L"Test SV Filter", 0x100, {}, {{L"Signal In", 0, 5}, {L"Signal Out", 1, 5}});
}

// It keeps the description of each checkpoint in order, so a test can compare the whole list and
// catch a missing or an extra undo step.
struct CountingHistory : IUndoHistory
{
    void ResetHistory() override {}
    void PushFullCheckpoint(const std::wstring& description) override { steps.push_back(description); }
    std::vector<std::wstring> steps;
};

// The container's own pins that are tied to a pin inside.
std::vector<CPlugIO4*> tiedPins(CUG* container)
{
    // The result follows the container's own pin order. Plugs of another class and I/O pins
    // without a partner are passed over.
    std::vector<CPlugIO4*> pins;
    for (IPlug* pin : container->GetPlugs())
    {
        auto* io = dynamic_cast<CPlugIO4*>(pin);
        if (io && io->GetPartner())
            pins.push_back(io);
    }
    return pins;
}

// Each test starts with the oscillator's output wired to both filters and only the filters
// selected, so two wires cross the edge of the selection.
struct Containerize : ::testing::Test
{
    Containerize()
    {
        // The history is attached before the modules are added. Adding and connecting through the
        // fixture records no step, which is why a test can expect exactly one entry after a single
        // edit.
        fx.application.undoHistory = &history;
        osc = fx.add(oscillator());
        f1 = fx.add(filter());
        f2 = fx.add(filter());
        osc->SetRect(viewtype::structure, {100, 100, 160, 160});
        f1->SetRect(viewtype::structure, {300, 60, 360, 120});
        f2->SetRect(viewtype::structure, {300, 180, 360, 240});
        fx.connect(osc, 1, f1, 0);
        fx.connect(osc, 1, f2, 0);
        // Clearing the selection first makes it exactly the two filters, whatever adding the
        // modules left selected.
        fx.master()->SetAllSelected(false);
        f1->SetSelected(true);
        f2->SetSelected(true);
    }

    // The history is declared before the fixture, so it is destroyed after it and the
    // application's pointer to it stays valid while the document goes away.
    CountingHistory history;
    DocumentFixture fx;
    CUG* osc;
    CUG* f1;
    CUG* f2;
};
} // namespace

TEST_F(Containerize, TwoFiltersFedByOneOscillatorShareOneNewInput)
{
    // The handle is noted before the move, because the filter is looked up again by handle
    // afterwards instead of through the old pointer.
    const int32_t f1Handle = f1->GetHandle();
    CContainer* c = fx.master()->ContainerizeSelection();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(history.steps, std::vector<std::wstring>{L"Containerize"});

    // Outside: the oscillator, the new container and one wire between them.
    EXPECT_EQ(modulesOf(fx.master()), (std::vector<CUG*>{c, osc}));
    // Two wires left the oscillator before. They share one source pin, so they become a single
    // wire up to the new container.
    const auto outer = wiresOf(fx.master());
    ASSERT_EQ(outer.size(), 1u);
    EXPECT_EQ(outer[0]->GetFrom(), osc->GetPlug(1));
    EXPECT_EQ(outer[0]->GetTo()->GetModule(), c);
    EXPECT_EQ(c->GetTitle(), L"Container");
    EXPECT_TRUE(c->IsSelected());

    // One new input, named after the oscillator's output.
    const auto pins = tiedPins(c);
    // The size must hold before the first element is read, so this check ends the test on failure
    // instead of carrying on.
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0]->GetName(), L"Audio Out");
    EXPECT_EQ(pins[0]->GetDirection(), 0);
    EXPECT_EQ(outer[0]->GetTo(), pins[0]);

    // Inside: the two filters, the two I/O modules, two wires from the input side.
    EXPECT_EQ(modulesOf(c, L"Test SV Filter").size(), 2u);
    EXPECT_EQ(modulesOf(c, L"IO Mod").size(), 2u);
    // Two filters and two I/O modules make four, so this total rules out any further module
    // inside.
    EXPECT_EQ(modulesOf(c).size(), 4u);
    const auto inner = wiresOf(c);
    ASSERT_EQ(inner.size(), 2u);
    CUG* input = c->GetIoModule(true);
    // Both inner wires must start at the inner partner of the one new pin, so the signal splits
    // inside the container rather than outside it.
    for (auto* wire : inner)
    {
        EXPECT_EQ(wire->GetFrom(), pins[0]->GetPartner());
        EXPECT_EQ(wire->GetFrom()->GetModule(), input);
        EXPECT_EQ(wire->GetTo()->GetName(), L"Signal In");
    }
    // The filters moved with their handles: the handle map finds them inside.
    auto* moved = dynamic_cast<CUG*>(fx.document->GetHandles().Find(f1Handle));
    // The cast gives null both for a handle that is gone and for one that now names something
    // other than a module, so either case stops here.
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetParent(), c);
    // No proxy is left behind.
    EXPECT_TRUE(modulesOf(c, L"Container").empty());
}

// The document is saved, loaded and saved again. Equal files show that nothing of the
// containerised structure is lost or reordered on the way through the loader.
TEST_F(Containerize, TheDocumentSavesAndLoadsUnchangedAfterwards)
{
    wbtest::TempFolder folder;
    ASSERT_NE(fx.master()->ContainerizeSelection(), nullptr);
    const std::wstring first = (folder.path() / "first.wirebench").wstring();
    const std::wstring second = (folder.path() / "second.wirebench").wstring();
    ASSERT_TRUE(fx.document->SaveAs(first)) << narrow(fx.document->GetLastError());
    std::wstring error;
    auto loaded = openDocument(fx.application, first, &error);
    ASSERT_NE(loaded, nullptr) << narrow(error);
    ASSERT_TRUE(loaded->SaveAs(second));
    EXPECT_EQ(folder.read("first.wirebench"), folder.read("second.wirebench"));

    // The list is tested for being empty before its first element is taken, so a lost container
    // fails the assertion below instead of reading past the end.
    CContainer* c = modulesOf(loaded->GetMasterContainer(), L"Container").empty()
                        ? nullptr
                        : dynamic_cast<CContainer*>(modulesOf(loaded->GetMasterContainer(), L"Container")[0]);
    ASSERT_NE(c, nullptr);
    // Two filters fed through one tied pin give two wires and one pin, the same numbers as before
    // saving.
    EXPECT_EQ(wiresOf(c).size(), 2u);
    EXPECT_EQ(tiedPins(c).size(), 1u);
}

// Dissolving must undo the split: the one outer wire and the two inner ones become two direct
// wires again, both from the oscillator's output.
TEST_F(Containerize, UncontainerizeRestoresDirectWires)
{
    const int32_t f1Handle = f1->GetHandle();
    const int32_t f2Handle = f2->GetHandle();
    CContainer* c = fx.master()->ContainerizeSelection();
    ASSERT_NE(c, nullptr);
    // From here on the test looks only at the master container, as the dissolved one is no longer
    // part of it.
    c->UnContainerize();

    EXPECT_TRUE(modulesOf(fx.master(), L"Container").empty());
    EXPECT_TRUE(modulesOf(fx.master(), L"IO Mod").empty());
    const auto filters = modulesOf(fx.master(), L"Test SV Filter");
    ASSERT_EQ(filters.size(), 2u);
    const auto wires = wiresOf(fx.master());
    ASSERT_EQ(wires.size(), 2u);
    // Collecting the targets in a set shows that each filter has its own wire. If both wires ended
    // at the same filter, the set would hold one entry and not match.
    std::set<CUG*> fed;
    for (auto* wire : wires)
    {
        EXPECT_EQ(wire->GetFrom(), osc->GetPlug(1));
        EXPECT_EQ(wire->GetTo()->GetName(), L"Signal In");
        fed.insert(wire->GetTo()->GetModule());
    }
    EXPECT_EQ(fed, (std::set<CUG*>{filters[0], filters[1]}));
    // The filters are the selection, in their old structure place and with their handles.
    std::set<int32_t> handles{filters[0]->GetHandle(), filters[1]->GetHandle()};
    EXPECT_EQ(handles, (std::set<int32_t>{f1Handle, f2Handle}));
    EXPECT_TRUE(filters[0]->IsSelected());
}

// This is the mirror case of the shared input: two sources inside and one target outside need only
// one output pin.
TEST_F(Containerize, TwoSelectedOutputsIntoOneOutsideInputShareOneNewOutput)
{
    fx.master()->SetAllSelected(false);
    // f1 and f2 both feed a third filter's input from outside the selection.
    CUG* sink = fx.add(filter());
    fx.connect(f1, 1, sink, 0);
    fx.connect(f2, 1, sink, 0);
    f1->SetSelected(true);
    f2->SetSelected(true);
    CContainer* c = fx.master()->ContainerizeSelection();
    ASSERT_NE(c, nullptr);

    std::vector<CPlugIO4*> outputs;
    for (auto* pin : tiedPins(c))
    {
        // The oscillator's wires still cross the edge and give the container a tied input as well,
        // so the pins are filtered by direction.
        if (pin->GetDirection() == 1)
            outputs.push_back(pin);
    }
    ASSERT_EQ(outputs.size(), 1u);
    // The container's pin keeps the name it got from its first wire.
    EXPECT_EQ(outputs[0]->GetName(), L"Signal In");
    ASSERT_EQ(outputs[0]->GetConnectionCount(), 1);
    EXPECT_EQ(outputs[0]->GetConnections().front()->GetTo(), sink->GetPlug(0));
    // The wires from the input side are in the same list, so only those ending at the output's
    // inner partner are counted. One comes from each filter, and they join there before leaving as
    // one wire.
    int intoOutput = 0;
    for (auto* wire : wiresOf(c))
        intoOutput += wire->GetTo() == outputs[0]->GetPartner() ? 1 : 0;
    EXPECT_EQ(intoOutput, 2);
}

TEST_F(Containerize, ASelectionWithoutCrossingWiresGetsNoPins)
{
    fx.master()->SetAllSelected(false);
    CUG* lone = fx.add(filter());
    // The module lies far from the others and has no wires, so nothing crosses the edge and no pin
    // is created.
    lone->SetRect(viewtype::structure, {3900, 3900, 3960, 3960});
    lone->SetSelected(true);
    CContainer* c = fx.master()->ContainerizeSelection();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(tiedPins(c).empty());
    EXPECT_EQ(modulesOf(c, L"IO Mod").size(), 2u);
    // The lone filter and the two I/O modules make three; the I/O modules exist even when no pin
    // is tied.
    EXPECT_EQ(modulesOf(c).size(), 3u);
    // Centred on what it replaced.
    const DocRect r = c->GetRect(viewtype::structure);
    // The module spans 3900 to 3960, whose middle is 3930. The sum is taken in 64 bits so that
    // large coordinates cannot overflow it.
    EXPECT_EQ((static_cast<int64_t>(r.left) + r.right) / 2, 3930);
    EXPECT_EQ((static_cast<int64_t>(r.top) + r.bottom) / 2, 3930);
}

// Both refusals return null and change nothing. The empty selection leaves no undo step behind,
// and the I/O module is answered with a message that tells the user what to unselect.
TEST_F(Containerize, AnIoModuleOrAnEmptySelectionRefuses)
{
    fx.master()->SetAllSelected(false);
    EXPECT_EQ(fx.master()->ContainerizeSelection(), nullptr);
    EXPECT_TRUE(history.steps.empty());

    CContainer* inner = fx.addContainer();
    modulesOf(inner, L"IO Mod").front()->SetSelected(true);
    const std::size_t before = inner->GetChildren().size();
    EXPECT_EQ(inner->ContainerizeSelection(), nullptr);
    EXPECT_EQ(fx.application.messages.back(), L"Can't Containerize an 'IO Module'. Please un-select it and try again");
    EXPECT_EQ(inner->GetChildren().size(), before);
}
