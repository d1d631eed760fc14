// One module taking another's place: the pin matching that carries wires
// over, the values that follow by name, handles, and the conversion of retired
// module types after a load.

#include "EditingTestHelpers.h"
#include "ProjectFileTestSupport.h"

#include "document/CLine2.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "document/ModuleReplacement.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace doctest;

namespace
{
// Looks through the direct children and returns null when none has the type. A second match fails
// the test but does not stop the search, so the last match is returned.
CUG* onlyModuleOfType(const CContainer* container, const std::wstring& id)
{
    CUG* found = nullptr;
    for (auto* child : container->GetChildren())
    {
        // A container's children need not be modules; whatever is not one gives null here and is
        // passed over.
        auto* module = dynamic_cast<CUG*>(child);
        if (module && module->GetTypeId() == id)
        {
            EXPECT_EQ(found, nullptr) << "two modules of the type";
            found = module;
        }
    }
    return found;
}

// Keeps the last integer written to field 0. The start value -1 lets a test see that nothing was
// written.
struct IntParameter : IPatchParameter
{
    double getNumericValue(int, int, int) const override { return value; }
    void setField(int field, const void* data, int32_t size, int, int) override
    {
        // Other fields and other sizes are ignored, so a write in an unexpected form leaves the
        // value as it was and shows up as a failed comparison.
        if (field == 0 && size == 4)
            std::memcpy(&value, data, 4);
    }
    int32_t value = -1;
};

// Hands out pointers to its own members as parameters, so it has to outlive whoever keeps them.
// Each transfer is recorded in the order it is made.
struct RecordingManager : NullPatchManager
{
    IPatchParameter* CreateModuleParameter(CUG*, const ParameterDescription&) override { return &other; }
    IPatchParameter* GetHostControlParameter(int hostControl, bool, CUG*, const std::wstring&) override
    {
        // This host control has a parameter to itself, so that writes to the others cannot disturb
        // the value the polyphony test reads.
        return hostControl == 14 ? &voiceAllocation : &other;
    }
    void TransferModuleParameters(CUG* from, CUG* to) override { transfers.push_back({from, to}); }

    IntParameter voiceAllocation;
    IntParameter other;
    std::vector<std::pair<CUG*, CUG*>> transfers;
};

// Swaps in a factory of recording managers and puts the previous one back at the end. Declare it
// before the document whose managers it should supply: the document then gets them when it is
// built, and is destroyed before the factory is restored.
struct ManagerScope
{
    ManagerScope()
    {
        replaced = setPatchManagerFactory(
            [this](CContainer*)
            {
                auto* manager = new RecordingManager;
                // The scope keeps a plain copy of the pointer and does not delete it, so the
                // entries are good only while the managers themselves exist.
                made.push_back(manager);
                return manager;
            });
    }
    ~ManagerScope() { setPatchManagerFactory(std::move(replaced)); }
    PatchManagerFactory replaced;
    std::vector<RecordingManager*> made;
};

Module_Info* source()
{
    return testType(L"Test Source", 0x100, {}, {{L"Audio Out", 1, 5}});
}
Module_Info* sink()
{
    return testType(L"Test Sink", 0x100, {}, {{L"Audio In", 0, 5}});
}
// Paired with newVoice. Name goes from string to float and Gain from float to int, Audio Out moves
// from index 3 to 4 with Left in its old place, and Notes has no counterpart.
Module_Info* oldVoice()
{
    return testType(L"Test Old Voice", 0x100, {},
                    {{L"Name", 0, 1}, {L"Gain", 0, 6}, {L"Audio In", 0, 5}, {L"Audio Out", 1, 5}, {L"Notes", 1, 2}});
}
Module_Info* newVoice()
{
    return testType(L"Test New Voice", 0x100, {},
                    {{L"Name", 0, 6}, {L"Gain", 0, 8}, {L"Audio In", 0, 5}, {L"Left", 1, 5}, {L"Audio Out", 1, 5}});
}
// Name is a string here as in oldVoice, so this type accepts the text value that newVoice refuses.
Module_Info* textVoice()
{
    return testType(L"Test Text Voice", 0x100, {}, {{L"Name", 0, 1}, {L"Audio Out", 1, 5}});
}

struct Replacement : ::testing::Test
{
    DocumentFixture fx;
};
} // namespace

TEST(EditDistance, CountsInsertionsDeletionsAndSubstitutionsInUtf16Units)
{
    struct Case
    {
        const wchar_t* a;
        const wchar_t* b;
        unsigned distance;
    };
    // The emoji lies outside the basic plane and counts as a surrogate pair, hence 2. From "Audio
    // Out" to "Left" only the final t can be kept: three substitutions and five deletions make 8.
    for (const Case& c : {Case{L"kitten", L"sitting", 3}, Case{L"", L"abc", 3}, Case{L"Audio Out", L"Audio Out", 0},
                          Case{L"Audio Out", L"Left", 8}, Case{L"\U0001F600", L"", 2}, Case{L"a\U0001F600", L"a", 2}})
        EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST_F(Replacement, TheNewModuleTakesTheOldHandleAndTheOldOneGetsAFreshOne)
{
    CUG* old = fx.add(oldVoice());
    // Read before the replacement, because afterwards the old module has a different handle.
    const int32_t handle = old->GetHandle();
    old->SetTitle(L"My voice");
    old->SetMuted(true);
    old->SetRect(viewtype::structure, {12, 24, 72, 84});
    old->SetSelected(true);
    CUG* replacement = fx.master()->ReplaceModule(old, newVoice()->getId());
    ASSERT_NE(replacement, nullptr);
    EXPECT_EQ(replacement->GetHandle(), handle);
    // The module's own handle and the document's table have to agree, or lookups by handle would
    // still lead to the old module.
    EXPECT_EQ(fx.document->GetHandles().Find(handle), replacement);
    EXPECT_FALSE(fx.master()->IsChild(old));
    EXPECT_EQ(replacement->GetTitle(), L"My voice");
    EXPECT_TRUE(replacement->IsMuted());
    EXPECT_TRUE(replacement->IsSelected());
    EXPECT_EQ(replacement->GetRect(viewtype::structure), (DocRect{12, 24, 72, 84}));
}

TEST_F(Replacement, WiresGoToTheBestFittingPin)
{
    CUG* in = fx.add(source());
    CUG* old = fx.add(oldVoice());
    CUG* a = fx.add(sink());
    CUG* b = fx.add(sink());
    fx.connect(in, 0, old, 2);
    fx.connect(old, 3, a, 0);
    // One output feeds two sinks, so the check below also shows that all wires of a pin move
    // together.
    fx.connect(old, 3, b, 0);
    // A MIDI output that the new type has no fitting pin for.
    CUG* midiSink = fx.add(testType(L"Test MIDI Sink", 0x100, {}, {{L"Notes In", 0, 2}}));
    fx.connect(old, 4, midiSink, 0);

    CUG* replacement = fx.master()->ReplaceModule(old, newVoice()->getId());
    ASSERT_NE(replacement, nullptr);
    IPlug* audioOut = replacement->GetPlugByName(L"Audio Out");
    IPlug* left = replacement->GetPlugByName(L"Left");
    // Left sits at the old pin's index and has the right datatype, yet both wires go to the pin
    // with the same name, whose edit distance is 0 against 8 for Left.
    EXPECT_EQ(audioOut->GetConnectionCount(), 2);
    EXPECT_EQ(left->GetConnectionCount(), 0);
    EXPECT_EQ(replacement->GetPlugByName(L"Audio In")->GetConnectionCount(), 1);
    EXPECT_EQ(midiSink->GetPlug(0)->GetConnectionCount(), 0);
    // There were four wires. The MIDI one is dropped and not forced onto a pin of another
    // datatype, which leaves three.
    EXPECT_EQ(wiresOf(fx.master()).size(), 3u);
}

TEST_F(Replacement, ValuesFollowTheNameWithinTheirClass)
{
    CUG* old = fx.add(oldVoice());
    old->GetPlugByName(L"Name")->SetDefault(L"lead");
    old->GetPlugByName(L"Gain")->SetDefault(L"3");
    CUG* replacement = fx.master()->ReplaceModule(old, newVoice()->getId());
    ASSERT_NE(replacement, nullptr);
    // A text value does not go to a float pin; a float value goes to an int pin.
    EXPECT_NE(replacement->GetPlugByName(L"Name")->GetDefault(), L"lead");
    // Float and int pins count as one class, so the text "3" is carried over unchanged.
    EXPECT_EQ(replacement->GetPlugByName(L"Gain")->GetDefault(), L"3");

    CUG* second = fx.add(oldVoice());
    second->GetPlugByName(L"Name")->SetDefault(L"pad");
    CUG* text = fx.master()->ReplaceModule(second, textVoice()->getId());
    EXPECT_EQ(text->GetPlugByName(L"Name")->GetDefault(), L"pad");
}

TEST_F(Replacement, ReplacingHandsTheParametersToThePatchManager)
{
    ManagerScope managers;
    // A document of its own is needed: the fixture's was built before the scope above installed
    // its factory.
    DocumentFixture local;
    CUG* old = local.add(oldVoice());
    CUG* replacement = local.master()->ReplaceModule(old, newVoice()->getId());
    ASSERT_FALSE(managers.made.empty());
    const auto& transfers = managers.made.front()->transfers;
    // Exactly one call, with the old module as the source. A second one would hand the same
    // parameters over twice.
    ASSERT_EQ(transfers.size(), 1u);
    // The old pointer is compared here but not followed, as the module has already left its
    // container.
    EXPECT_EQ(transfers[0].first, old);
    EXPECT_EQ(transfers[0].second, replacement);
}

TEST_F(Replacement, ARetiredTypeLoadsAsItsSuccessorWithWiresValuesAndHandle)
{
    Module_Info* retired = testType(L"Inverter", 0x100, {}, {{L"Input", 0, 6}, {L"Amount", 0, 6}, {L"Output", 1, 6}});
    // Called for its effect of registering the type under the id the conversion looks for. Amount
    // and Input have changed places, so matching by index would put the wire and the value on the
    // wrong pins.
    testType(L"Wirebench Inverter2", 0x100, {}, {{L"Amount", 0, 6}, {L"Input", 0, 6}, {L"Output", 1, 6}});
    CUG* before = fx.add(floatType());
    CUG* old = fx.add(retired);
    CUG* after = fx.add(floatType());
    fx.connect(before, 1, old, 0);
    fx.connect(old, 2, after, 0);
    old->GetPlugByName(L"Amount")->SetDefault(L"0.25");
    old->SetTitle(L"Flip");
    old->SetRect(viewtype::structure, {36, 48, 96, 108});
    // The handle is noted from the saved document, because the loaded one holds different objects
    // and is compared by number.
    const int32_t handle = old->GetHandle();

    wbtest::TempFolder folder;
    const std::wstring path = (folder.path() / "old.wirebench").wstring();
    ASSERT_TRUE(fx.document->SaveAs(path));
    std::wstring error;
    auto loaded = openDocument(fx.application, path, &error);
    ASSERT_NE(loaded, nullptr) << narrow(error);
    CContainer* master = loaded->GetMasterContainer();

    EXPECT_EQ(onlyModuleOfType(master, L"Inverter"), nullptr);
    CUG* successor = onlyModuleOfType(master, L"Wirebench Inverter2");
    ASSERT_NE(successor, nullptr);
    EXPECT_EQ(successor->GetHandle(), handle);
    EXPECT_EQ(loaded->GetHandles().Find(handle), successor);
    EXPECT_EQ(successor->GetPlugByName(L"Amount")->GetDefault(), L"0.25");
    EXPECT_EQ(successor->GetTitle(), L"Flip");
    EXPECT_EQ(successor->GetRect(viewtype::structure), (DocRect{36, 48, 96, 108}));
    EXPECT_EQ(successor->GetPlugByName(L"Input")->GetConnectionCount(), 1);
    EXPECT_EQ(successor->GetPlugByName(L"Output")->GetConnectionCount(), 1);
    // Both wires must survive, and the loop then makes sure that each has the successor at one
    // end.
    EXPECT_EQ(wiresOf(master).size(), 2u);
    for (auto* wire : wiresOf(master))
        EXPECT_TRUE(wire->GetFrom()->GetModule() == successor || wire->GetTo()->GetModule() == successor);
}

TEST_F(Replacement, AnOldMidiToCvHandsItsPolyphonyToItsContainerOnce)
{
    ManagerScope managers;
    DocumentFixture local;
    Module_Info* type = testType(L"Test MIDI CV", 0x20 | 0x100, {},
                                 {{L"Polyphony Mode", 0, 8},
                                  {L"Mono Mode", 0, 4},
                                  {L"Mono Note Priority", 0, 8},
                                  {L"Retrigger", 0, 4},
                                  {L"Gate", 1, 5}});
    // Only the record's name changes; the type is still registered under the id Test MIDI CV.
    type->setName(L"MIDI to CV");
    RecordingManager* manager = managers.made.front();
    struct Case
    {
        const wchar_t* mono;
        bool retriggerWired;
        int32_t expected;
    };
    // The expected values are 0x102 and 0x104: with the same priority the upper part stays, and
    // Mono Mode changes the lower part from 2 to 4. A wired Retrigger stops the conversion, so -1
    // remains.
    for (const Case& c : {Case{L"0", false, 258}, Case{L"1", false, 260}, Case{L"0", true, -1}})
    {
        // The manager is shared by all three cases, so the previous result has to be wiped before
        // each.
        manager->voiceAllocation.value = -1;
        CUG* module = local.add(type);
        module->GetPlugByName(L"Polyphony Mode")->SetDefault(L"2");
        module->GetPlugByName(L"Mono Mode")->SetDefault(c.mono);
        module->GetPlugByName(L"Mono Note Priority")->SetDefault(L"1");
        if (c.retriggerWired)
        {
            CUG* gate = local.add(testType(L"Test Gate Source", 0x100, {}, {{L"Gate", 1, 4}}));
            ASSERT_NE(local.master()->AddLine(gate->GetPlug(0), module->GetPlugByName(L"Retrigger"), -1), nullptr);
        }
        module->ConvertLegacy(0);
        EXPECT_EQ(manager->voiceAllocation.value, c.expected) << c.mono;
        // The conversion leaves -1 in the pin, and a later run then finds nothing to do. In the
        // wired case the pin keeps its 2, as nothing was converted.
        EXPECT_EQ(module->GetPlugByName(L"Polyphony Mode")->GetDefault(), c.retriggerWired ? L"2" : L"-1");
        // Converted once: a later load leaves it alone.
        manager->voiceAllocation.value = -1;
        module->ConvertLegacy(0);
        // For the first two cases this shows that the -1 in the pin holds off a second write; for
        // the third, that the wire still does.
        EXPECT_EQ(manager->voiceAllocation.value, -1);
    }
}
