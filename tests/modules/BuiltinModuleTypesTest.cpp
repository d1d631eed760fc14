// The module types that the engine classes register, as the registry holds them after start-up:
// ids, display names, categories, flags and pin counts.

#include "engine/ug_container.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// One expected registration. Both tables below use this layout, so a single loop can check them
// all, while types that don't fit it are listed by id alone in otherBuiltinTypes.
struct EngineType
{
    // The registry key, which may differ from the name shown: "KeyBoard" is displayed as
    // "Keyboard", and "WB Int To List" as "Int To List".
    const wchar_t* id;
    // Not a key: two ids share "PP Setter", and "VoiceMonitor" has an empty name.
    const wchar_t* name;
    // The whole category text, including any slash as in "Special/Feedback". It is empty for "IO
    // Mod".
    const wchar_t* category;
    int32_t flags; // as registered, before the 0x1000 the two forms add
    // Only the sum is compared, so a pin that moved from the DSP list to the GUI list would go
    // unnoticed here. Zero is valid, as for "WB Default Setter".
    int pins;      // DSP and GUI pins together
};

// Registered by the legacy-id form; names and categories come from the legacy tables.
const EngineType legacyTypes[] = {
    {L"Denormal Detector", L"Denormal Detector", L"Old", 0x100, 2},
    {L"Denormal Cleaner", L"Denormal Cleaner", L"Old", 0x100, 2},
    {L"SV Filter", L"SV Filter", L"Old", 0x100, 8},
    {L"ADSR", L"ADSR", L"Old", 0x100, 7},
    {L"KeyBoard", L"Keyboard", L"Old", 0x180, 2},
    {L"Midi to CV", L"MIDI to CV", L"Old", 0x160, 28},
    {L"random", L"Random Voltage", L"Old", 0x100, 2},
    {L"Slider", L"Slider", L"Old", 0x180, 15},
    {L"Voltage To List", L"Volts To List", L"Old", 0x100, 2},
    {L"1 KHz Tone", L"1 kHz Tone", L"Diagnostic", 0x100, 1},
    {L"Switch (1->Many)", L"Switch (1->Many)", L"Flow Control", 0x100, 3},
    {L"Switch (Many->1)", L"Switch (Many->1)", L"Flow Control", 0x100, 3},
    {L"MIDI Out", L"MIDI Out", L"MIDI", 0x100, 1},
    {L"Trigger to MIDI", L"Trigger To MIDI", L"MIDI", 0x100, 6},
    {L"Controllers", L"Controllers", L"MIDI", 0x100, 12},
    {L"MIDI Filter", L"MIDI Filter", L"MIDI", 0x100, 10},
    {L"WB Int To List", L"Int To List", L"Conversion", 0x100, 2},
    {L"Voltage To List2", L"Volts To List2", L"Conversion", 0x100, 2},
    {L"All Pass", L"All Pass", L"Filters", 0x100, 5},
    {L"Moog Filter", L"Moog Filter", L"Filters", 0x100, 7},
    {L"1 Pole LP", L"1 Pole LP", L"Filters", 0x100, 4},
    {L"1 Pole HP", L"1 Pole HP", L"Filters", 0x100, 4},
    {L"Comparator", L"Comparator", L"Modifiers", 0x100, 5},
    {L"X-Mix", L"X-Mix", L"Modifiers", 0x100, 5},
    {L"Rectifier", L"Rectifier", L"Modifiers", 0x100, 2},
    {L"Level Adj", L"Level Adj", L"Modifiers", 0x100, 3},
    {L"Pan", L"Pan", L"Modifiers", 0x100, 6},
    {L"Peak Follower", L"Peak Follower", L"Modifiers", 0x100, 4},
    {L"Quantiser", L"Quantizer", L"Modifiers", 0x100, 3},
    {L"Sample and Hold", L"Sample And Hold", L"Modifiers", 0x100, 3},
    {L"VCA", L"VCA", L"Modifiers", 0x100, 4},
    {L"Ceil", L"Ceil", L"Math", 0x100, 2},
    {L"Floor", L"Floor", L"Math", 0x100, 2},
    {L"Subtract", L"Subtract", L"Math", 0x100, 3},
    {L"Multiply", L"Multiply", L"Math", 0x100, 3},
    {L"Divide", L"Divide", L"Math", 0x100, 3},
    {L"Clipper", L"Clipper", L"Effects", 0x100, 4},
    {L"Delay2", L"Delay2", L"Effects", 0x100, 6},
    {L"Ring Modulator", L"Ring Modulator", L"Effects", 0x100, 3},
    {L"Sound In", L"Sound In", L"Input-Output", 0x100, 1},
    {L"Sound Out", L"Sound Out", L"Input-Output", 0x100, 1},
    {L"Wave Player", L"Wave Player", L"Input-Output", 0x100, 5},
    {L"Wave Recorder", L"Wave Recorder", L"Input-Output", 0x100, 7},
    {L"Voice Combiner", L"Voice Combiner", L"Special", 0x100, 2},
    {L"VoiceSplitter", L"Voice Splitter", L"Special", 0x100, 2},
    {L"Shift Register", L"Shift Register", L"Logic", 0x100, 13},
    {L"Binary Counter", L"Binary Counter", L"Logic", 0x100, 10},
    {L"Step Counter2", L"Step Counter2", L"Logic", 0x100, 3},
    {L"NOR Gate", L"NOR Gate", L"Logic", 0x100, 2},
    {L"NAND Gate", L"NAND Gate", L"Logic", 0x100, 2},
    {L"XOR Gate", L"XOR Gate", L"Logic", 0x100, 2},
    {L"OR Gate", L"OR Gate", L"Logic", 0x100, 2},
    {L"AND Gate", L"AND Gate", L"Logic", 0x100, 2},
    {L"NOT Gate", L"NOT Gate", L"Logic", 0x100, 2},
    {L"Monostable", L"Monostable", L"Logic", 0x100, 3},
    {L"Oscillator", L"Oscillator", L"Waveform", 0x100, 10},
    {L"Phase Dist Osc", L"Phase Dist Osc", L"Waveform", 0x100, 6},
    {L"List Entry", L"List Entry", L"Controls", 0x180, 12},
    {L"Fixed Values", L"Fixed Values (Volts)", L"Controls", 0x100, 1},
    {L"Text Entry", L"Text Entry", L"Controls", 0x180, 11},
    {L"Decade Counter", L"Decade Counter", L"Debug", 0x100, 12},
    {L"Float Adder2", L"Adder", L"Debug", 0, 2},
    {L"WB Default Setter", L"Default Setter", L"Debug", 0x100, 0},
    {L"Delay", L"Delay", L"Debug", 0x100, 6},
    {L"Step Counter", L"Step Counter (old?)", L"Debug", 0x100, 3},
    {L"MIDI Automator", L"MIDI Automator", L"Debug", 0x140, 5},
    {L"MIDI Automator Output", L"MIDI Automator Out", L"Debug", 0, 5},
    {L"WB Patch Parameter Setter", L"PP Setter", L"Debug", 0x100, 2},
    {L"WB Patch Parameter Watcher", L"Wirebench Patch Parameter Watcher", L"Debug", 0x100, 3},
    {L"WB Voice Host Control Fanout", L"PP Setter", L"Debug", 0x100, 2},
    {L"VoiceMonitor", L"", L"Debug", 0, 2},
    {L"VST Input", L"VST Input", L"Debug", 0, 2},
    {L"VST Output", L"VST Output", L"Debug", 0, 2},
    {L"IO Mod", L"IO Mod", L"", 0x104, 1},
};

// Registered with their own display names and categories.
const EngineType namedTypes[] = {
    {L"Feedback Delay", L"Feedback - Volts", L"Special/Feedback", 0x20100, 4},
    {L"Feedback Delay - MIDI", L"Feedback - MIDI", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Float", L"Feedback - Float", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Int", L"Feedback - Int", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Text", L"Feedback - Text", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Double", L"Feedback - Double", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Bool", L"Feedback - Bool", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Int64", L"Feedback - Int64", L"Special/Feedback", 0x20100, 3},
    {L"WB Feedback Delay - Blob", L"Feedback - Blob", L"Special/Feedback", 0x20100, 3},
    {L"WB: Cancellation Helper", L"Cancellation Helper", L"Debug", 0x100, 0},
    {L"WB:Fixed Values_Text", L"Fixed Values (text)", L"Controls", 0x100, 1},
    {L"WB:Fixed Values_Float", L"Fixed Values (float)", L"Controls", 0x100, 1},
    {L"WB:Fixed Values_Int", L"Fixed Values (int)", L"Controls", 0x100, 1},
    {L"WB:Fixed Values_Bool", L"Fixed Values (bool)", L"Controls", 0x100, 1},
    // The converters the engine puts into wires between datatypes (not offered in the menus).
    {L"WB TextToBool", L"Text To Bool", L"Conversion", 0, 2},
    {L"WB TextToFloat", L"Text To Float", L"Conversion", 0, 2},
    {L"WB TextToInt", L"Text To Int", L"Conversion", 0, 2},
    {L"WB TextToText8", L"Text To Text8", L"Conversion", 0, 2},
    {L"WB BoolToText", L"Bool To Text", L"Conversion", 0, 2},
    {L"WB BoolToFloat", L"Bool To Float", L"Conversion", 0, 2},
    {L"WB BoolToInt", L"Bool To Int", L"Conversion", 0, 2},
    {L"WB BoolToText8", L"Bool To Text8", L"Conversion", 0, 2},
    {L"WB FloatToText", L"Float To Text", L"Conversion", 0, 2},
    {L"WB FloatToBool", L"Float To Bool", L"Conversion", 0, 2},
    {L"WB FloatToInt", L"Float To Int", L"Conversion", 0, 2},
    {L"WB FloatToText8", L"Float To Text8", L"Conversion", 0, 2},
    {L"WB IntToText", L"Int To Text", L"Conversion", 0, 2},
    {L"WB IntToBool", L"Int To Bool", L"Conversion", 0, 2},
    {L"WB IntToFloat", L"Int To Float", L"Conversion", 0, 2},
    {L"WB IntToText8", L"Int To Text8", L"Conversion", 0, 2},
    {L"WB Text8ToText", L"Text8 To Text", L"Conversion", 0, 2},
    {L"WB Text8ToBool", L"Text8 To Bool", L"Conversion", 0, 2},
    {L"WB Text8ToFloat", L"Text8 To Float", L"Conversion", 0, 2},
    {L"WB Text8ToInt", L"Text8 To Int", L"Conversion", 0, 2},
    {L"WB IntToVolts", L"Int To Volts", L"Conversion", 0, 2},
    {L"WB BoolToVolts", L"Bool To Volts", L"Conversion", 0, 2},
    {L"WB VoltsToInt", L"Volts To Int", L"Conversion", 0, 2},
    {L"WB VoltsToBool", L"Volts To Bool", L"Conversion", 0, 2},
    {L"WB BlobToBlob2", L"Blob To Blob2", L"Conversion", 0, 2},
    {L"WB Blob2ToBlob", L"Blob2 To Blob", L"Conversion", 0, 2},
};

// Every other built-in type: the wire type, the engine modules described by XML or by static
// records, and the module-SDK types.
const wchar_t* const otherBuiltinTypes[] = {
    L"Line",
    L"WB Poly to Mono",
    L"WB MIDICVRedirect",
    L"Container",
    L"FloatToVolts",
    L"WB LatencyAdjust-eventbased2",
    L"VoltsToFloat2",
    L"VoltsToFloat",
    L"WB Patch Automator",
    L"ContainerX",
    L"PatchAutomator",
    L"MIDI In",
    L"WB MIDI to CV 2",
    L"WB CPU Meter",
    L"WB Patch Point in",
    L"WB Patch Point out",
    L"WB PatchCableChangeNotifier",
    L"WB Voice Mute",
    L"WB VoiceParameterWatcher",
    L"WB StepSequencer2",
    L"WB StepSequencer3",
    L"WB Integer Counter2",
    L"WB Random Voltage",
    L"WB LatencyAdjust",
    L"WB LatencyAdjust-eventbased",
    L"WB DAW Sample Rate",
    L"WB Poly to MonoA",
    L"WB MIDI2 Converter",
    L"WB MPE to MIDI2",
    L"WB Blob2 Test",
    L"WB Snapshot Timer",
};

// Joins the two tables, legacy rows first, without removing duplicates. The rows are copied, but
// their text pointers refer to string literals, so they stay valid after the vector is gone.
std::vector<EngineType> allEngineTypes()
{
    std::vector<EngineType> types(std::begin(legacyTypes), std::end(legacyTypes));
    types.insert(types.end(), std::begin(namedTypes), std::end(namedTypes));
    return types;
}

// Converts character by character, which is right only for plain ASCII such as the ids and pin
// names here. It serves failure messages; the comparisons themselves use the wide text.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}
} // namespace

// Looks up every row of both tables and compares the record with it. A missing record ends the
// whole test at that row, because ASSERT returns from the test body, while a wrong field is
// reported and the loop goes on.
TEST(BuiltinModuleTypes, EngineTypesHaveTheirNamesCategoriesFlagsAndPinCounts)
{
    for (const auto& expected : allEngineTypes())
    {
        // Adds the id to each failure in this pass of the loop; without it a message would show
        // two values but not which type they belong to.
        SCOPED_TRACE(narrow(expected.id));
        const Module_Info* record = ModuleRegistry::instance().findModule(expected.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(moduleDisplayName(*record), expected.name);
        EXPECT_EQ(moduleCategory(*record), expected.category);
        // The tables leave out the flag that registration adds, so it is put back here: a row with
        // 0x100 expects 0x1100, and one with 0x20100 expects 0x21100. The comparison is exact, so
        // an extra flag fails as well.
        EXPECT_EQ(record->getFlags(), expected.flags | moduleflag::listsOwnPins);
        EXPECT_EQ(static_cast<int>(record->getDspPins().size() + record->getGuiPins().size()), expected.pins);
        // A row in the tables therefore needs a DSP factory. A type without one, such as "Line",
        // belongs in otherBuiltinTypes.
        EXPECT_NE(record->getDspFactory(), nullptr);
        EXPECT_TRUE(record->hasDsp);
        EXPECT_TRUE(record->current);
        EXPECT_EQ(record->getClassType(), 1);
    }
}

// Samples the numeric ids behind the names and categories, choosing rows that cover each
// combination: both ids set, only one of them set, and neither.
TEST(BuiltinModuleTypes, LegacyIdsAreKeptOnTheRecords)
{
    struct Ids
    {
        const wchar_t* id;
        // Zero when the record has no legacy name id. "VoiceMonitor" has zero here and an empty
        // name in the table above.
        int32_t nameId;
        // Zero when the record has no legacy group id, as for "IO Mod", whose category is empty.
        // Types with the same group id share a category: both rows with 32829 are listed under
        // "Debug".
        int32_t groupId;
    };
    // "Feedback Delay" stands for the types registered with their own texts: both its ids are
    // zero, although its name and category are not empty.
    const Ids cases[] = {
        {L"KeyBoard", 464, 144},     {L"Oscillator", 32819, 32820},
        {L"VoiceMonitor", 0, 32829}, {L"WB Voice Host Control Fanout", 146, 32829},
        {L"IO Mod", 404, 0},         {L"Ring Modulator", 461, 317},
        {L"Level Adj", 411, 303},    {L"Feedback Delay", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(c.id));
        const Module_Info* record = ModuleRegistry::instance().findModule(c.id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->getLegacyNameId(), c.nameId);
        EXPECT_EQ(record->getLegacyGroupId(), c.groupId);
    }
}

// The wire type is checked on its own because it breaks the rules of the table test: it has no DSP
// factory, and its display name is not derived from its id.
TEST(BuiltinModuleTypes, TheWireTypeHasNoPinsAndNoFactory)
{
    const Module_Info* line = ModuleRegistry::instance().findModule(L"Line");
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->getDspPins().empty());
    EXPECT_TRUE(line->getGuiPins().empty());
    EXPECT_EQ(line->getDspFactory(), nullptr);
    // The complete value, with the 0x1000 already included, unlike the flags in the tables.
    EXPECT_EQ(line->getFlags(), 0x1100);
    // The display name really is "Debug", the same text as the category, and not "Line".
    EXPECT_EQ(moduleDisplayName(*line), L"Debug");
    EXPECT_EQ(moduleCategory(*line), L"Debug");
}

// Compares the registry with the three lists in both directions. Adding or removing a built-in
// type means editing a list above, and a type that another test leaves in the shared registry
// would fail here too.
TEST(BuiltinModuleTypes, RegistryHoldsExactlyTheBuiltinTypes)
{
    std::set<std::wstring> expected;
    // The set holds wstring copies, so ids are compared by their text and not by the address of
    // the literal. An id listed twice is stored once.
    for (const auto& type : allEngineTypes())
        expected.insert(type.id);
    for (const wchar_t* id : otherBuiltinTypes)
        expected.insert(id);
    // A different size says only that something is off; the two checks below name the types. They
    // are needed even when the sizes agree, since one missing type and one unexpected type would
    // cancel out.
    EXPECT_EQ(ModuleRegistry::instance().modules().size(), expected.size()) << "an id listed twice above?";

    std::set<std::wstring> missing;
    for (const auto& id : expected)
        if (!ModuleRegistry::instance().findModule(id))
            missing.insert(id);
    // Missing ids are gathered first and give a single failure, which names the first in sorted
    // order. More may be missing than the message shows.
    EXPECT_TRUE(missing.empty()) << "first missing: " << (missing.empty() ? "" : narrow(*missing.begin()));

    // The opposite direction: each registered id that no list contains gets a failure of its own.
    for (const auto& [id, record] : ModuleRegistry::instance().modules())
        EXPECT_TRUE(expected.count(id)) << "unexpected type " << narrow(id);
}

// Checks three helper types pin by pin, where the table test only counts. Their DSP pins number 2,
// 2 and 3, the same as their totals in the table, so none of them has a GUI pin.
TEST(BuiltinModuleTypes, EngineHelperTypesListTheirPins)
{
    // The expected fields of one pin. Its id is not stored, as it follows from the position in the
    // list.
    struct Pin
    {
        const wchar_t* name;
        PinDirection direction;
        PinDatatype datatype;
        const wchar_t* defaultText; // as stored: a zero default is kept empty
        int32_t flags;
    };
    struct Case
    {
        const wchar_t* id;
        std::vector<Pin> pins;
    };
    const Case cases[] = {
        {L"Float Adder2", {{L"Out", DR_OUT, DT_FSAMPLE, L"", 0}, {L"In", DR_IN, DT_FSAMPLE, L"", 0x280}}},
        {L"WB Patch Parameter Setter", {{L"MIDI In", DR_IN, DT_MIDI, L"", 0}, {L"MIDI Out", DR_OUT, DT_MIDI, L"", 0}}},
        {L"WB Patch Parameter Watcher",
         {{L"MIDI In", DR_IN, DT_MIDI, L"", 0x100},
          {L"MIDI Out", DR_OUT, DT_MIDI, L"", 0x100},
          {L"Voice/VirtualVoiceId", DR_IN, DT_INT, L"", 0x600000}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(c.id));
        const Module_Info* record = ModuleRegistry::instance().findModule(c.id);
        ASSERT_NE(record, nullptr);
        const auto& pins = record->getDspPins();
        // Has to hold before the loop, which walks the expected pins: a surplus pin in the record
        // would otherwise never be looked at.
        ASSERT_EQ(pins.size(), c.pins.size());
        int32_t id = 0;
        for (const auto& expected : c.pins)
        {
            SCOPED_TRACE(narrow(expected.name));
            // Pins are fetched by id, counting from 0 in the order listed. For "Float Adder2" id 0
            // must be "Out" and id 1 "In", so swapping them in the registration fails on name and
            // direction.
            const InterfaceObject* pin = record->getDspPin(id++);
            ASSERT_NE(pin, nullptr);
            EXPECT_EQ(pin->getName(), expected.name);
            EXPECT_EQ(pin->getDirection(), expected.direction);
            EXPECT_EQ(pin->getDatatype(), expected.datatype);
            EXPECT_EQ(pin->getDefault(), expected.defaultText);
            EXPECT_EQ(pin->getFlags(), expected.flags);
        }
    }
    // The one host-connected pin is fed the voice's virtual voice id.
    EXPECT_EQ(ModuleRegistry::instance().findModule(L"WB Patch Parameter Watcher")->getDspPin(2)->getHostControl(), 11);
}

// The pins of both kinds and the engine class must be found on the same "Container" record, so the
// test reads them all through one pointer and finally creates a module from it.
TEST(BuiltinModuleTypes, TheContainerIsOneRecordWithItsEngineClass)
{
    Module_Info* container = ModuleRegistry::instance().findModule(L"Container");
    ASSERT_NE(container, nullptr);
    // Compared as it stands, without the flag that the table test adds: this record does not carry
    // 0x1000.
    EXPECT_EQ(container->getFlags(), 0x180);
    EXPECT_EQ(container->getLegacyNameId(), 403);
    EXPECT_EQ(moduleDisplayName(*container), L"Container");
    EXPECT_EQ(container->getDspPins().size(), 4u);
    EXPECT_EQ(container->getGuiPins().size(), 4u);
    ASSERT_NE(container->getDspFactory(), nullptr);
    // The caller owns the new module, so the unique_ptr deletes it when the test ends. It is only
    // created, never opened or connected to a host.
    std::unique_ptr<ug_base> module(container->createDspModule());
    // A factory for some other class would also return a ug_base, so the cast checks the real
    // type. It gives null for a null module too, which fails the test in the same way.
    EXPECT_NE(dynamic_cast<ug_container*>(module.get()), nullptr);
}

// "Ring Modulator" and "Level Adj" differ in name, category and legacy ids, yet are made by the
// same factory. Each id needs its own record, so that changing the texts of one leaves the other
// alone.
TEST(BuiltinModuleTypes, TwoIdsOfOneClassAreTwoRecords)
{
    const Module_Info* ring = ModuleRegistry::instance().findModule(L"Ring Modulator");
    const Module_Info* level = ModuleRegistry::instance().findModule(L"Level Adj");
    ASSERT_NE(ring, nullptr);
    ASSERT_NE(level, nullptr);
    EXPECT_NE(ring, level);
    // Equal factories are what shows that both ids lead to one class; no module has to be created
    // for it.
    EXPECT_EQ(ring->getDspFactory(), level->getDspFactory());
}
