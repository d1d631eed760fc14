// Container I/O pins: pairs made by the first wire, walks through containers,
// and loops of pass-through containers.

#include "DocumentTestSupport.h"

#include "document/CLine2.h"
#include "document/CPlugIO4.h"
#include "document/it_plug_destinations.h"
#include "moduledb/InterfaceObject.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <tinyxml2.h>

using namespace doctest;

namespace
{
// A module that records the pin messages that reach it.
struct RecordingModule : CUG
{
    using CUG::CUG;
    // The call is not passed on to CUG, so a message ends here. Only the module's own pin and the
    // message number are kept; the sending pin is ignored.
    void OnPlugMessage(IPlug* pin, IPlug*, int message) override { received.push_back({pin, message}); }
    // The pins belong to their module; the list merely points to them. Clear it after wiring so
    // that a test counts just the messages it sends itself.
    std::vector<std::pair<IPlug*, int>> received;
};

// Used to hold the rule that a container and its I/O module each keep exactly one free pin, before
// and after a wire is made.
int spareCount(const CUG* module)
{
    int n = 0;
    for (auto* pin : module->GetPlugs())
        n += pin->IsSpare() ? 1 : 0;
    return n;
}

// The free pin sits at the end, so this is where the next wire goes. The module must have at least
// one pin, because back() on an empty list is undefined.
IPlug* lastPin(const CUG* module)
{
    return module->GetPlugs().back();
}

// Keeps the order in which the iterator reports the pins and does not remove duplicates, so a pin
// reached twice by a walk would show up twice in a comparison.
std::vector<IPlug*> destinations(IPlug* start)
{
    std::vector<IPlug*> found;
    it_plug_destinations it(start);
    for (it.First(); !it.IsDone(); it.Next())
        found.push_back(it.Current());
    return found;
}

class ContainerIoPins : public ::testing::Test
{
protected:
    // A failed assertion here makes googletest skip the test body, so the tests can use the three
    // pointers without checking them again.
    void SetUp() override
    {
        container = fx.addContainer();
        ASSERT_NE(container, nullptr);
        input = container->GetIoModule(true);
        output = container->GetIoModule(false);
        ASSERT_NE(input, nullptr);
        ASSERT_NE(output, nullptr);
        ASSERT_NE(input, output);
    }

    // The document in the fixture owns the container and its I/O modules; the pointers below must
    // not be deleted by a test.
    DocumentFixture fx;
    CContainer* container = nullptr;
    CUG* input = nullptr;
    CUG* output = nullptr;
};
} // namespace

TEST_F(ContainerIoPins, WiringAnOutputToTheSparePinMakesATiedPairAndOneNewSpareOnEachSide)
{
    CUG* source = fx.add(floatType());
    // The counts are taken before wiring. The pin at containerPins - 1 stops being the free one
    // and keeps its index, while the new free pin is added behind it.
    const int containerPins = container->GetPlugCount();
    const int ioPins = input->GetPlugCount();
    ASSERT_EQ(spareCount(container), 1);
    ASSERT_EQ(spareCount(input), 1);

    ASSERT_NE(fx.connect(source, 1, container, containerPins - 1), nullptr);

    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(containerPins - 1));
    ASSERT_NE(outer, nullptr);
    CPlugIO4* inner = outer->GetPartner();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetPartner(), outer);
    EXPECT_EQ(inner->GetModule(), input);
    // The two halves mirror each other. Seen from outside the container receives the value, so its
    // pin is an input (0); inside, the I/O module hands the value on, so its pin is an output (1).
    EXPECT_EQ(outer->GetDirection(), 0);
    EXPECT_EQ(inner->GetDirection(), 1);
    EXPECT_EQ(outer->GetDatatype(), 6);
    EXPECT_EQ(inner->GetDatatype(), 6);
    EXPECT_EQ(outer->GetName(), L"Out");
    EXPECT_EQ(inner->GetName(), L"Out");

    EXPECT_EQ(container->GetPlugCount(), containerPins + 1);
    EXPECT_EQ(input->GetPlugCount(), ioPins + 1);
    EXPECT_EQ(spareCount(container), 1);
    EXPECT_EQ(spareCount(input), 1);
    EXPECT_TRUE(lastPin(container)->IsSpare());
    EXPECT_TRUE(lastPin(input)->IsSpare());

    // Renaming either pin of the pair renames the other.
    inner->SetName(L"Pitch");
    EXPECT_EQ(outer->GetName(), L"Pitch");
}

TEST_F(ContainerIoPins, WiringTheSparePinToAnInputOutsideMakesItAnOutputThatPassesTheValueInside)
{
    CUG* sink = fx.add(floatType());
    // The default is set before the wire is made, because wiring is what carries it to the pin
    // inside.
    sink->GetPlug(0)->SetDefault(L"0.25");
    const int spareIndex = container->GetPlugCount() - 1;
    ASSERT_NE(fx.connect(container, spareIndex, sink, 0), nullptr);

    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(spareIndex));
    ASSERT_NE(outer->GetPartner(), nullptr);
    EXPECT_EQ(outer->GetDirection(), 1);
    EXPECT_EQ(outer->GetPartner()->GetDirection(), 0);
    // The roles are reversed compared with a wired source: the outer pin is now an output, so its
    // partner is an input and lives on the other I/O module.
    EXPECT_EQ(outer->GetPartner()->GetModule(), output);
    EXPECT_EQ(outer->GetPartner()->GetDefault(), L"0.25");
}

TEST_F(ContainerIoPins, DestinationsAreFoundThroughTheContainerAndIoPinsAreNeverReported)
{
    CUG* source = fx.add(autoDuplicateType());
    const int spareIndex = container->GetPlugCount() - 1;
    ASSERT_NE(fx.connect(source, 0, container, spareIndex), nullptr);
    // The index of the former free pin still names the same pin after wiring, now with a partner.
    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(spareIndex));
    CUG* first = fx.add(floatType(), container);
    CUG* second = fx.add(floatType(), container);
    CUG* inner = input;
    // The index is looked up from the partner pointer, so the test does not depend on where the
    // pair sits on the I/O module.
    const int tied = inner->GetPlugIndex(outer->GetPartner());
    ASSERT_NE(fx.connect(inner, tied, first, 0), nullptr);
    ASSERT_NE(fx.connect(inner, tied, second, 0), nullptr);

    // The walk goes from the source over the outer wire to the container pin, crosses to its
    // partner and follows both inner wires. Only the two end pins are listed, in the order they
    // were wired.
    EXPECT_EQ(destinations(source->GetPlug(0)), (std::vector<IPlug*>{first->GetPlug(0), second->GetPlug(0)}));
    // An I/O pin without a partner yields nothing.
    CUG* other = fx.add(autoDuplicateType());
    // This wire uses up the current free pin, so the last pin afterwards is a new one that has no
    // partner.
    fx.connect(other, 0, container, container->GetPlugCount() - 1);
    auto* freshSpare = lastPin(container);
    EXPECT_TRUE(destinations(freshSpare).empty());
    // The pin inside is found from outside.
    EXPECT_EQ(outer->FindPlugOfDirection(0), first->GetPlug(0));
}

TEST_F(ContainerIoPins, AMessageSentUpstreamInsideReachesTheSourceOutside)
{
    // Made by hand because the test needs the recording subclass; the master container takes
    // ownership through AdoptChild.
    auto* source = new RecordingModule(floatType());
    fx.master()->AdoptChild(source);
    const int spareIndex = container->GetPlugCount() - 1;
    ASSERT_NE(fx.connect(source, 1, container, spareIndex), nullptr);
    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(spareIndex));
    CUG* sink = fx.add(floatType(), container);
    ASSERT_NE(fx.connect(input, input->GetPlugIndex(outer->GetPartner()), sink, 0), nullptr);

    source->received.clear();
    // The message climbs the inner wire to the I/O module's pin, crosses to the partner on the
    // container and climbs the outer wire. The source must get it once, on its own output pin.
    sink->GetPlug(0)->SendUpstream(sink->GetPlug(0), 27);
    ASSERT_EQ(source->received.size(), 1u);
    EXPECT_EQ(source->received[0].first, source->GetPlug(1));
    EXPECT_EQ(source->received[0].second, 27);
}

TEST_F(ContainerIoPins, TwoPassThroughContainersWiredIntoEachOtherEndEveryWalk)
{
    CContainer* a = container;
    CContainer* b = fx.addContainer();
    CUG* source = fx.add(autoDuplicateType());
    CUG* tap = fx.add(autoDuplicateType(), a);

    // Into A, straight through A to its output, and tapped inside.
    ASSERT_NE(fx.connect(source, 0, a, a->GetPlugCount() - 1), nullptr);
    // Wiring the free pin adds a new one behind it, so the pin just tied is second from last.
    auto* aIn = dynamic_cast<CPlugIO4*>(a->GetPlug(a->GetPlugCount() - 2));
    CUG* aInput = a->GetIoModule(true);
    CUG* aOutput = a->GetIoModule(false);
    const int aTied = aInput->GetPlugIndex(aIn->GetPartner());
    // Joining the two I/O modules of A ties a second pair and gives A one more pin. From here on
    // "second from last" means the output pin, so aIn is kept as a pointer.
    ASSERT_NE(fx.connect(aInput, aTied, aOutput, aOutput->GetPlugCount() - 1), nullptr);
    ASSERT_NE(fx.connect(aInput, aTied, tap, 2), nullptr);
    auto* aOut = dynamic_cast<CPlugIO4*>(a->GetPlug(a->GetPlugCount() - 2));
    ASSERT_EQ(aOut->GetDirection(), 1);

    // A's output into B, straight through B, and B's output back into A.
    ASSERT_NE(fx.connect(a, a->GetPlugIndex(aOut), b, b->GetPlugCount() - 1), nullptr);
    auto* bIn = dynamic_cast<CPlugIO4*>(b->GetPlug(b->GetPlugCount() - 2));
    CUG* bInput = b->GetIoModule(true);
    CUG* bOutput = b->GetIoModule(false);
    ASSERT_NE(fx.connect(bInput, bInput->GetPlugIndex(bIn->GetPartner()), bOutput, bOutput->GetPlugCount() - 1),
              nullptr);
    auto* bOut = dynamic_cast<CPlugIO4*>(b->GetPlug(b->GetPlugCount() - 2));
    ASSERT_EQ(bOut->GetDirection(), 1);
    // Closes the loop. The input pin of A now has two incoming wires, one from the source and one
    // from B.
    ASSERT_NE(fx.connect(b, b->GetPlugIndex(bOut), a, a->GetPlugIndex(aIn)), nullptr);

    // Every walk through the loop ends.
    EXPECT_EQ(destinations(source->GetPlug(0)), (std::vector<IPlug*>{tap->GetPlug(2)}));
    // Started inside the loop, the walk is held to an upper limit rather than an exact result.
    EXPECT_TRUE(destinations(bOut).size() <= 1u);
    // For the calls from here on, what matters first is that they return at all. Those with a
    // discarded result check nothing else.
    EXPECT_EQ(aIn->GetEnumList(), L"");
    EXPECT_FALSE(bOut->IsGuiPlug());
    (void)aOut->FindPlugOfDirection(0);
    (void)bIn->FindPlugOfDirection(1);
    (void)aIn->GetParsedMetadata();
    (void)bIn->GetFileExtension();
    // One message goes against the flow and one along it, since the loop can be entered from
    // either side.
    tap->GetPlug(2)->SendUpstream(tap->GetPlug(2), 27);
    source->GetPlug(0)->SendDownstream(source->GetPlug(0), 48);
    // The tap can be reached from the source, but nothing leads back to the source itself. Each
    // highlight call uses a flag of its own (4, 8, 16), so it does not run into marks left by the
    // one before.
    EXPECT_TRUE(source->HighlightConnectionsTo(tap, 4));
    EXPECT_FALSE(source->HighlightConnectionsTo(source, 8));
    b->HighlightPlugConnections(b->GetPlugIndex(bOut), 16);
    std::wstring message;
    // The loop was closed with this very pair of pins, so the refusal must name the existing wire
    // as its reason.
    EXPECT_FALSE(dynamic_cast<CPlug4*>(bOut)->CanConnect(aIn, message));
    EXPECT_EQ(message, L"These two plugs are already connected");
}

TEST_F(ContainerIoPins, HighlightFollowsAWireIntoTheContainerAndMarksBothWires)
{
    CUG* source = fx.add(autoDuplicateType());
    CUG* target = fx.add(floatType(), container);
    CLine2* outerWire = fx.connect(source, 0, container, container->GetPlugCount() - 1);
    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(container->GetPlugCount() - 2));
    CLine2* innerWire = fx.connect(input, input->GetPlugIndex(outer->GetPartner()), target, 0);
    ASSERT_NE(outerWire, nullptr);
    ASSERT_NE(innerWire, nullptr);

    // The target is a module inside the container, so the search has to cross the pair. The mark
    // must end up on the wire it started from and on the one inside.
    EXPECT_TRUE(outerWire->HighlightIfLeadsTo(target, 4));
    EXPECT_EQ(outerWire->GetHighlightFlags(), 4);
    EXPECT_EQ(innerWire->GetHighlightFlags(), 4);
}

TEST_F(ContainerIoPins, TiedToPinTiesOnlyToAnExistingContainerPinWithoutPartner)
{
    CUG* source = fx.add(floatType());
    ASSERT_NE(fx.connect(source, 1, container, container->GetPlugCount() - 1), nullptr);
    const int tiedIndex = container->GetPlugCount() - 2;
    const int spareIndex = container->GetPlugCount() - 1;

    // Builds a plug element that names a pin of the container, adds a new pin to the input module
    // and lets it read that element. The module keeps the pin, so every call leaves one more
    // behind.
    auto importTie = [&](int pinIndex)
    {
        tinyxml2::XMLDocument xml;
        auto* element = xml.NewElement("plug");
        element->SetAttribute("tiedtomod", container->GetHandle());
        element->SetAttribute("tiedtopin", pinIndex);
        auto* pin = dynamic_cast<CPlugIO4*>(
            input->CreatePlug(lastPin(input) ? dynamic_cast<CPlug4*>(lastPin(input))->GetDescription() : nullptr));
        input->AddPlug(pin);
        pin->ImportXml(element, 8);
        return pin;
    };

    // An index past the last pin and a negative one are both ignored, and the new pin simply stays
    // without a partner.
    EXPECT_EQ(importTie(1000)->GetPartner(), nullptr);
    EXPECT_EQ(importTie(-3)->GetPartner(), nullptr);
    // The tied pin already has its partner: no second, one-sided tie.
    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(tiedIndex));
    CPlugIO4* before = outer->GetPartner();
    EXPECT_EQ(importTie(tiedIndex)->GetPartner(), nullptr);
    EXPECT_EQ(outer->GetPartner(), before);
    // A container pin that is free is tied both ways.
    auto* pin = importTie(spareIndex);
    ASSERT_NE(pin->GetPartner(), nullptr);
    EXPECT_EQ(pin->GetPartner()->GetPartner(), pin);
}

TEST_F(ContainerIoPins, DeletingTheIoModuleReleasesThePartnerPinsOnTheContainer)
{
    CUG* source = fx.add(floatType());
    ASSERT_NE(fx.connect(source, 1, container, container->GetPlugCount() - 1), nullptr);
    const int withPair = container->GetPlugCount();
    input->Delete();
    // The exact number is left open. What is required is that the container loses pins along with
    // the I/O module.
    EXPECT_LT(container->GetPlugCount(), withPair);
    // The outer wire must go with the pin it ended at, or the source would stay connected to a pin
    // that no longer exists.
    EXPECT_EQ(source->GetPlug(1)->GetConnectionCount(), 0);
}

TEST_F(ContainerIoPins, TwoUndecidedContainerPinsDecideEachOtherInOrder)
{
    CContainer* second = fx.addContainer();
    IPlug* a = lastPin(container);
    IPlug* b = lastPin(second);
    // Neither pin has a direction yet, so the order of the arguments decides: the first becomes
    // the output and start of the wire, the second the input.
    CLine2* wire = fx.master()->AddLine(a, b, -1);
    ASSERT_NE(wire, nullptr);
    EXPECT_EQ(wire->GetFrom(), a);
    EXPECT_EQ(a->GetDirection(), 1);
    EXPECT_EQ(b->GetDirection(), 0);
    EXPECT_NE(dynamic_cast<CPlugIO4*>(a)->GetPartner(), nullptr);
    EXPECT_NE(dynamic_cast<CPlugIO4*>(b)->GetPartner(), nullptr);
    EXPECT_EQ(spareCount(container), 1);
    EXPECT_EQ(spareCount(second), 1);
}

TEST_F(ContainerIoPins, EnumerationListsPassThroughThePairAsIfThereWereNoBoundary)
{
    CUG* source = fx.add(kitchenSinkType());
    CUG* sink = fx.add(kitchenSinkType(), container);
    IPlug* enumOut = source->GetPlugByName(L"Enum Out");
    ASSERT_NE(fx.connect(source, source->GetPlugIndex(enumOut), container, container->GetPlugCount() - 1), nullptr);
    auto* outer = dynamic_cast<CPlugIO4*>(container->GetPlug(container->GetPlugCount() - 2));
    ASSERT_EQ(outer->GetDatatype(), 0);
    // The pair has no list of its own. It stays empty until a wire inside leads to a pin that has
    // one.
    EXPECT_EQ(outer->GetEnumList(), L"");
    ASSERT_NE(fx.connect(input, input->GetPlugIndex(outer->GetPartner()), sink,
                         sink->GetPlugIndex(sink->GetPlugByName(L"Enum In"))),
              nullptr);
    EXPECT_EQ(outer->GetEnumList(), L"X,Y,Z");
    // The source also sees the list of the sink's input, through the outer wire, the pair and the
    // inner wire.
    EXPECT_EQ(enumOut->GetEnumList(), L"X,Y,Z");
    EXPECT_FALSE(outer->IsGuiPlug());
}

TEST_F(ContainerIoPins, APairWhoseInsideIsUnwiredIsPartialInTheStructureView)
{
    CUG* source = fx.add(floatType());
    ASSERT_NE(fx.connect(source, 1, container, container->GetPlugCount() - 1), nullptr);
    IPlug* outer = container->GetPlug(container->GetPlugCount() - 2);
    Json::Value structure;
    outer->ExportJson(structure, 2);
    // The outer half is wired and the inner half is not; this is what the structure view reports,
    // while the panel view leaves the member out.
    EXPECT_TRUE(structure["partial"].asBool());
    Json::Value panel;
    outer->ExportJson(panel, 3);
    EXPECT_FALSE(panel.isMember("partial"));
    tinyxml2::XMLDocument xml;
    auto* element = xml.NewElement("plug");
    dynamic_cast<CPlugIO4*>(outer)->GetPartner()->ExportXml(element, 8);
    EXPECT_STREQ(element->Attribute("direction"), "1");
    EXPECT_STREQ(element->Attribute("datatype"), "6");
    // The inner half stores the tie as the container's handle and the index of the outer pin,
    // which is second from last because a new free pin follows it.
    EXPECT_EQ(element->IntAttribute("tiedtomod"), container->GetHandle());
    EXPECT_EQ(element->IntAttribute("tiedtopin"), container->GetPlugCount() - 2);
}
