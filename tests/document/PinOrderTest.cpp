// Pin order within a module, pin lookups and auto-duplicating pins.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/DocObFactory.h"
#include "document/IPlug.h"

#include <gtest/gtest.h>

using namespace doctest;

TEST(PinOrder, GuiPinsComeFirstUnlessTypeFlag0x1000OrdersBothKindsById)
{
    // With the flag clear, both G pins precede all D pins. With it set, the kinds are mixed: D0
    // moves in front of G1, while each kind keeps its own order.
    const struct
    {
        bool flag0x1000;
        std::vector<std::wstring> names;
    } cases[] = {
        {false, {L"G0", L"G1", L"D0", L"D1", L"D2"}},
        {true, {L"G0", L"D0", L"G1", L"D1", L"D2"}},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<CDocOb> module(createDocOb(guiDspType(c.flag0x1000)));
        EXPECT_EQ(pinNames(static_cast<CUG*>(module.get())), c.names) << "flag 0x1000: " << c.flag0x1000;
    }
}

TEST(PinOrder, ContainerPinsEndWithItsSpareIoPin)
{
    std::unique_ptr<CDocOb> object(createDocObById(L"Container"));
    // The cast is checked because the object is created from a type id and comes back as a plain
    // document object.
    auto* container = dynamic_cast<CContainer*>(object.get());
    ASSERT_NE(container, nullptr);
    const auto names = pinNames(container);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), L"Controls on Parent");
    EXPECT_EQ(names.back(), L"Spare");
    EXPECT_TRUE(container->GetPlugs().back()->IsAdaptive());
}

TEST(PinLookup, IndexesFromOutsideAreRangeChecked)
{
    std::unique_ptr<CDocOb> object(createDocOb(guiDspType(false)));
    auto* module = static_cast<CUG*>(object.get());
    EXPECT_EQ(module->GetPlug(-1), nullptr);
    // The type has five pins, G0, G1, D0, D1 and D2, so 4 is the last valid index and 5 the first
    // one outside.
    EXPECT_EQ(module->GetPlug(5), nullptr);
    EXPECT_EQ(module->GetPlug(1000000), nullptr);
    ASSERT_NE(module->GetPlug(4), nullptr);
    EXPECT_EQ(module->GetPlug(4)->GetName(), L"D2");
    EXPECT_EQ(module->GetPlugByName(L"D1"), module->GetPlug(3));
    EXPECT_EQ(module->GetPlugByName(L"nothing"), nullptr);
    EXPECT_EQ(module->GetPlugIndex(module->GetPlug(2)), 2);
    // The second float input among all pins: G0 is the first, D1 the second.
    EXPECT_EQ(module->FindNthPlug(0, 6, 1), module->GetPlug(3));
    // The last argument counts from 0, so 2 asks for a third match, and there are only two.
    EXPECT_EQ(module->FindNthPlug(0, 6, 2), nullptr);
}

TEST(PinLookup, GetOrCreatePlugGrowsOnlyAutoDuplicatingTypesAndOnlyWithinBounds)
{
    std::unique_ptr<CDocOb> plain(createDocOb(guiDspType(false)));
    // Index 7 lies past the five pins, and a type without an auto-duplicating pin returns null
    // instead of growing.
    EXPECT_EQ(static_cast<CUG*>(plain.get())->GetOrCreatePlug(7), nullptr);

    std::unique_ptr<CDocOb> object(createDocOb(autoDuplicateType()));
    auto* module = static_cast<CUG*>(object.get());
    ASSERT_EQ(module->GetPlugCount(), 3);
    ASSERT_NE(module->GetOrCreatePlug(5), nullptr);
    // Index 5 needs at least six pins. The exact count is left open, since a spare may follow.
    EXPECT_GE(module->GetPlugCount(), 6);
    EXPECT_EQ(module->GetOrCreatePlug(-1), nullptr);
    const int before = module->GetPlugCount();
    EXPECT_EQ(module->GetOrCreatePlug(2000000000), nullptr);
    // A huge index must be refused before anything is added: the count is the same as before the
    // call, so no partly grown list stays behind.
    EXPECT_EQ(module->GetPlugCount(), before);
}

TEST(AutoDuplicate, ConnectingTheSpareCopyLeavesExactlyOneNewSpare)
{
    DocumentFixture fx;
    CUG* source = fx.add(autoDuplicateType());
    CUG* sink = fx.add(autoDuplicateType());
    ASSERT_EQ(sink->GetPlugCount(), 3);
    ASSERT_TRUE(sink->GetPlug(2)->IsSpare());

    // The sink starts with Out, Choice and one spare at index 2. Wiring that spare turns it into
    // an ordinary copy, and a new spare with id 3 is appended, giving four pins.
    ASSERT_NE(fx.connect(source, 0, sink, 2), nullptr);
    ASSERT_EQ(sink->GetPlugCount(), 4);
    EXPECT_FALSE(sink->GetPlug(2)->IsSpare());
    EXPECT_TRUE(sink->GetPlug(3)->IsSpare());
    EXPECT_EQ(sink->GetPlug(3)->GetAutoDuplicateIndex(), 3);

    ASSERT_NE(fx.connect(source, 0, sink, 3), nullptr);
    ASSERT_EQ(sink->GetPlugCount(), 5);
    EXPECT_EQ(sink->GetPlug(4)->GetAutoDuplicateIndex(), 4);
}

TEST(AutoDuplicate, DisconnectingACopyRemovesItAndRenumbersTheLaterCopies)
{
    DocumentFixture fx;
    CUG* source = fx.add(autoDuplicateType());
    CUG* sink = fx.add(autoDuplicateType());
    // Copies with ids 2, 3, 4 wired, 5 spare.
    fx.connect(source, 0, sink, 2);
    // The order of these calls matters: the pin at index 3 exists only after the spare at index 2
    // has been wired, and the one at 4 only after that.
    fx.connect(source, 0, sink, 3);
    fx.connect(source, 0, sink, 4);
    ASSERT_EQ(sink->GetPlugCount(), 6);

    // Removing the wire of the copy with id 3 removes that copy.
    IPlug* copy3 = sink->GetPlug(3);
    ASSERT_EQ(copy3->GetConnectionCount(), 1);
    // Only the wire is deleted here; the copy goes as a consequence. The copy3 pointer must
    // therefore not be used after this line.
    copy3->GetConnections().front()->Delete();

    ASSERT_EQ(sink->GetPlugCount(), 5);
    std::vector<int> ids;
    // Counting starts at 2 to skip Out and Choice, which are not copies.
    for (int i = 2; i < sink->GetPlugCount(); ++i)
        ids.push_back(sink->GetPlug(i)->GetAutoDuplicateIndex());
    // The ids were 2, 3, 4 and 5. Without 3 the rest would read 2, 4, 5, and renumbering closes
    // the gap to 2, 3, 4, the last being the spare.
    EXPECT_EQ(ids, (std::vector<int>{2, 3, 4}));
    EXPECT_TRUE(sink->GetPlug(4)->IsSpare());
}

TEST(AutoDuplicate, DspPinIndexCountsOnlyNonSpareDspPins)
{
    DocumentFixture fx;
    CUG* source = fx.add(autoDuplicateType());
    CUG* sink = fx.add(autoDuplicateType());
    fx.connect(source, 0, sink, 2);
    // Pins: Out, Choice, In (wired), In (spare).
    EXPECT_EQ(sink->GetPinIndexOfKind(sink->GetPlug(2), true), 2);
    // The spare pin itself still gets an answer: the number of DSP pins in front of it, here Out,
    // Choice and the wired copy.
    EXPECT_EQ(sink->GetPinIndexOfKind(sink->GetPlug(3), true), 3);
    // A pin that belongs to another module is not found and gives -1.
    EXPECT_EQ(sink->GetPinIndexOfKind(source->GetPlug(0), true), -1);

    std::unique_ptr<CDocOb> object(createDocOb(guiDspType(false)));
    auto* module = static_cast<CUG*>(object.get());
    // Two GUI pins in front do not count among the DSP pins.
    EXPECT_EQ(module->GetPinIndexOfKind(module->GetPlug(4), true), 2);
    // With false the GUI pins are counted instead, so G1 is number 1.
    EXPECT_EQ(module->GetPinIndexOfKind(module->GetPlug(1), false), 1);
}

TEST(AutoDuplicate, AutomaticListNamesTheConnectedCopies)
{
    DocumentFixture fx;
    CUG* source = fx.add(autoDuplicateType());
    CUG* sink = fx.add(autoDuplicateType());
    IPlug* choice = sink->GetPlug(1);
    // The only copy is still spare, so there is nothing to name and a placeholder entry is
    // returned.
    EXPECT_EQ(choice->GetEnumList(), L"<none>");

    fx.connect(source, 0, sink, 2);
    fx.connect(source, 0, sink, 3);
    // The names are given after wiring, so the list has to follow the current names. The third
    // copy, still spare, does not appear in it.
    sink->GetPlug(2)->SetName(L"In 1");
    sink->GetPlug(3)->SetName(L"In 2");
    EXPECT_EQ(choice->GetEnumList(), L"In 1,In 2");
}

TEST(AutoDuplicate, DeletingAModuleRemovesItsWiresAndTheSpareCopiesTheyMade)
{
    DocumentFixture fx;
    CUG* source = fx.add(autoDuplicateType());
    CUG* sink = fx.add(autoDuplicateType());
    fx.connect(source, 0, sink, 2);
    fx.connect(source, 0, sink, 3);
    ASSERT_EQ(sink->GetPlugCount(), 5);

    source->Delete();
    // Five pins were Out, Choice, two wired copies and a spare. Losing both wires removes both
    // copies, and exactly one spare remains.
    EXPECT_EQ(sink->GetPlugCount(), 3);
    EXPECT_TRUE(sink->GetPlug(2)->IsSpare());
    // The master container held two modules and two wires as children; only the sink is left.
    EXPECT_EQ(fx.master()->GetChildren().size(), 1u);
}
