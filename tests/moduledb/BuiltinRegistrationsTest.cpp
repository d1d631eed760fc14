// The built-in types that the module database registers itself (the types whose
// engine classes list their own pins are registered by the engine).

#include "moduledb/builtin/BuiltinDescriptions.h"

#include "MessageCapture.h"
#include "core/TextEncoding.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/Module_Info3_internal.h"
#include "moduledb/PinFlags.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/SerialisationMode.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// One row per type, compared field by field with the registry's record by
// EveryTypeOfTheModuleDatabaseIsThere.
struct ExpectedType
{
    const wchar_t* id;
    // The name shown to the user, which need not be unique: Container and ContainerX share one,
    // and so do two of the LatencyAdjust types. Only the id tells types apart.
    const wchar_t* name;
    const wchar_t* category;
    int32_t flags;
    int classType;
    // Names may repeat, as with the two Blob2 pins of WB Blob2 Test, so the position in the list
    // matters and not just the name.
    std::vector<std::wstring> dspPins; // in id order
    // An empty list means no GUI pins, while a list holding one empty string means a single pin
    // without a name, as for WB PatchCableChangeNotifier.
    std::vector<std::wstring> guiPins;
};

const std::vector<ExpectedType>& expectedTypes()
{
    // Built once, on the first call, and kept until the program ends, so the reference returned
    // stays good.
    static const std::vector<ExpectedType> types = {
        {L"Container",
         L"Container",
         L"",
         0x180,
         1,
         {L"Spare", L"Polyphony", L"MIDI Automation", L"Show Controls"},
         {L"Controls on Parent", L"Controls on Module", L"Visible", L"Ignore Program Change"}},
        {L"ContainerX",
         L"Container",
         L"Debug",
         0x180,
         2,
         {},
         {L"Controls on Parent", L"Controls on Module", L"Visible", L"Ignore Program Change"}},
        {L"FloatToVolts", L"Float to Volts", L"Conversion", 0x100, 1, {L"Smoothing", L"Float In", L"Volts Out"}, {}},
        {L"Line", L"Debug", L"Debug", 0x1100, 1, {}, {}},
        {L"MIDI In", L"MIDI In", L"MIDI", 0x180, 2, {L"MIDI Data", L"Activity", L"MPE Mode"}, {L"Activity"}},
        {L"PatchAutomator", L"PatchAutomator3", L"Debug", 0x180, 2, {}, {}},
        {L"VoltsToFloat",
         L"Volts to Float",
         L"Old",
         0x100,
         1,
         {L"Volts In", L"Response", L"Update Rate", L"Float Out"},
         {}},
        {L"VoltsToFloat2",
         L"Volts to Float2",
         L"Conversion",
         0x100,
         1,
         {L"Volts In", L"Response", L"Update Rate", L"Float Out"},
         {}},
        {L"WB Blob2 Test", L"Blob2 Test", L"Debug", 0x100, 2, {L"Trigger", L"Blob2", L"Blob2"}, {}},
        {L"WB CPU Meter", L"CPU Meter", L"Debug", 0x180, 2, {}, {}},
        {L"WB DAW Sample Rate", L"DAW Sample Rate", L"Diagnostic", 0x100, 2, {L"DAW Sample Rate"}, {}},
        {L"WB Integer Counter2",
         L"Integer Counter",
         L"Experimental",
         0x100,
         2,
         {L"Gate", L"Reset", L"Steps", L"Out"},
         {}},
        {L"WB LatencyAdjust", L"LA", L"Debug", 0x100, 2, {L"In", L"Out"}, {}},
        {L"WB LatencyAdjust-eventbased", L"LA", L"Debug", 0x100, 2, {}, {}},
        {L"WB LatencyAdjust-eventbased2", L"Unnamed (not on menu)", L"Debug", 0x100, 1, {}, {}},
        {L"WB MIDI to CV 2",
         L"MIDI-CV 2",
         L"MIDI",
         0x160,
         2,
         {L"MIDI In",
          L"Channel",
          L"Trigger",
          L"Gate",
          L"Pitch",
          L"Velocity",
          L"Aftertouch",
          L"Voice/Active",
          L"Voice/Gate",
          L"Voice/Trigger",
          L"Voice/VelocityKeyOn",
          L"Voice/Pitch",
          L"Voice/VirtualVoiceId",
          L"Bender",
          L"HoldPedal",
          L"SostenutoPedal",
          L"GlideStartPitch",
          L"VoiceAllocationMode",
          L"Portamento",
          L"BenderRange",
          L"Voice/Aftertouch",
          L"ChannelPressure",
          L"Voice/Bender"},
         {}},
        {L"WB MIDI2 Converter", L"MIDI2 Converter", L"MIDI", 0x100, 2, {L"MIDI In", L"MIDI Out", L"Output Mode"}, {}},
        {L"WB MIDICVRedirect", L"MIDI-CV Redirect", L"Debug", 0x100, 1, {L"MIDI In", L"Channel", L"MIDI Out"}, {}},
        {L"WB MPE to MIDI2", L"MPE to MIDI2", L"MIDI", 0x100, 2, {L"MIDI In", L"MIDI Out", L"MPE Mode"}, {}},
        {L"WB Patch Automator",
         L"Patch Automator",
         L"MIDI",
         0x140,
         1,
         {L"Channel", L"MIDI In", L"MIDI Out", L"Hidden Output", L"Send All On Patch Change"},
         {}},
        {L"WB Patch Point in", L"Patch Point<-", L"Flow Control", 0x180, 2, {L"Input", L"Output"}, {}},
        {L"WB Patch Point out", L"Patch Point->", L"Flow Control", 0x180, 2, {L"Input", L"Output"}, {}},
        {L"WB PatchCableChangeNotifier", L"Patch Cable Notifier", L"Debug", 0x180, 2, {}, {L""}},
        {L"WB Poly to Mono", L"Poly to Mono", L"Special", 0x100, 1, {L"Output", L"LastVoice", L"Input"}, {}},
        {L"WB Poly to MonoA", L"Poly to Mono helper", L"Debug", 0x100, 2, {L"Input", L"LastVoice", L"VoiceActive"}, {}},
        {L"WB Random Voltage", L"Random Voltage2", L"Special", 0x100, 2, {L"RenderMode", L"Trigger in", L"Output"}, {}},
        {L"WB Snapshot Timer", L"Snapshot Timer", L"Debug", 0x2000100, 2, {}, {}},
        {L"WB StepSequencer2", L"Step Sequencer2", L"Old", 0x100, 2, {L"Gate", L"Reset", L"Out", L"In"}, {}},
        {L"WB StepSequencer3",
         L"Step Sequencer3",
         L"Experimental",
         0x100,
         2,
         {L"Gate", L"Reset", L"Steps", L"Out", L"In"},
         {}},
        {L"WB Voice Mute",
         L"Voice Mute",
         L"Debug",
         0x2000100,
         2,
         {L"Input1", L"VoiceActive", L"Output", L"legacyMode"},
         {}},
        {L"WB VoiceParameterWatcher",
         L"VW",
         L"Debug",
         0x100,
         2,
         {L"Polyphony", L"ReserveVoices", L"VoiceAllocationMode"},
         {}},
    };
    return types;
}

std::vector<std::wstring> pinNames(const Module_Info::PinMap& pins)
{
    std::vector<std::wstring> names;
    // The map runs through its pins by ascending id, which gives the names the order the expected
    // lists are written in. Gaps between ids leave no trace in the result.
    for (const auto& [id, pin] : pins)
        names.push_back(pin->getName());
    return names;
}

std::string toText(const tinyxml2::XMLDocument& document)
{
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // The text belongs to the printer, which ends with this function, so it is returned as a
    // string of its own.
    return printer.CStr();
}

// The list-modules form of a whole registry.
std::string listModules(const ModuleRegistry& registry)
{
    // The mode holds until this function returns, so it covers the whole writing of the list and
    // does not reach the caller.
    ScopedSerialisationMode mode(serialisation::moduleDatabase);
    tinyxml2::XMLDocument document;
    // The XML declaration goes in first, because it may only stand at the very start of a
    // document.
    document.InsertEndChild(document.NewDeclaration());
    auto* root = document.NewElement("Document");
    document.InsertEndChild(root);
    writePluginList(root, pluginlistform::cache, registry);
    return toText(document);
}

// Registers every Plugin of a module list into the registry, each as the kind its
// "class" and "file" name, as a cache is read into an empty registry.
void readBack(ModuleRegistry& registry, const std::string& text)
{
    tinyxml2::XMLDocument document;
    // ASSERT needs a function that returns void, and a failure leaves only readBack. The caller
    // goes on to its own comparison, which then fails as well.
    ASSERT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    const auto* list = document.FirstChildElement("Document")->FirstChildElement("PluginList");
    for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement("Plugin"))
    {
        const std::wstring id = utf8ToWide(plugin->Attribute("id"));
        std::unique_ptr<Module_Info> record;
        // A file name decides first, whatever the class says. IntAttribute gives 0 for a missing
        // attribute, so an entry with neither attribute also takes this branch. After that, 2
        // makes a Module_Info3_internal and any other number a plain Module_Info.
        if (plugin->Attribute("file") || plugin->IntAttribute("class") == 0)
            record = std::make_unique<Module_Info3>(utf8ToWide(plugin->Attribute("file")));
        else if (plugin->IntAttribute("class") == 2)
            record = std::make_unique<Module_Info3_internal>(id);
        else
            record = std::make_unique<Module_Info>(id);
        // Module_Info3 is built from a file name and not from the id, so the entry has to be
        // scanned before the record is handed over; after the move, record is null.
        record->scanXml(plugin);
        // Requires a fresh insert, so an id that occurs twice in the list, or is already in the
        // registry, ends the reading with a failure.
        ASSERT_EQ(registry.registerModule(std::move(record)), RegisterOutcome::inserted);
    }
}
} // namespace

TEST(BuiltinRegistrations, EveryTypeOfTheModuleDatabaseIsThere)
{
    const ModuleRegistry& registry = ModuleRegistry::instance();
    // Checks in one direction only: each row must have a record, but registered types without a
    // row are not reported. To cover a new type, add a row to the table.
    for (const auto& expected : expectedTypes())
    {
        const std::string id = wideToUtf8(expected.id);
        const Module_Info* record = registry.findModule(expected.id);
        // A missing type ends the test here, since the checks below read the record. Those use
        // EXPECT, so one run shows all the differences of the types it reaches, each marked with
        // the id.
        ASSERT_NE(record, nullptr) << id;
        EXPECT_EQ(moduleDisplayName(*record), expected.name) << id;
        EXPECT_EQ(moduleCategory(*record), expected.category) << id;
        EXPECT_EQ(record->getFlags(), expected.flags) << id;
        EXPECT_EQ(record->getClassType(), expected.classType) << id;
        EXPECT_EQ(pinNames(record->getDspPins()), expected.dspPins) << id;
        EXPECT_EQ(pinNames(record->getGuiPins()), expected.guiPins) << id;
        // The types are built in, so they must count as available without any module file being
        // found first.
        EXPECT_TRUE(record->isAvailable()) << id;
    }
}

TEST(BuiltinRegistrations, TheTextsParseWithoutAMessage)
{
    // Registrations before main show nothing, so read every text again here.
    const char* const texts[] = {
        builtinxml::polyToMono,      builtinxml::midiCvRedirect,
        builtinxml::containerX,      builtinxml::patchAutomator,
        builtinxml::midiIn,          builtinxml::midiToCv2,
        builtinxml::cpuMeter,        builtinxml::patchPoints,
        builtinxml::voiceMute,       builtinxml::voiceParameterWatcher,
        builtinxml::stepSequencer2,  builtinxml::stepSequencer3,
        builtinxml::integerCounter2, builtinxml::randomVoltage,
        builtinxml::latencyAdjust,   builtinxml::polyToMonoA,
        builtinxml::midi2Converter,  builtinxml::mpeToMidi2,
        builtinxml::blob2Test,       builtinxml::snapshotTimer,
    };
    // Each text gets a registry and a message capture of its own, so one that fails or repeats an
    // id cannot affect the next.
    for (const char* text : texts)
    {
        ModuleRegistry registry;
        MessageCapture capture;
        registry.registerXml(text);
        // A text from which registerXml makes no module is tried again through
        // registerPluginWithXml. Both attempts run under the same capture, so a message from the
        // first still counts as a failure even when the second registers something.
        if (registry.modules().empty())
            registry.registerPluginWithXml(0, text, nullptr);
        EXPECT_FALSE(registry.modules().empty()) << text;
        for (const auto& message : capture.texts())
            ADD_FAILURE() << wideToUtf8(message) << "\n" << text;
    }
}

TEST(BuiltinRegistrations, Details)
{
    const ModuleRegistry& registry = ModuleRegistry::instance();

    const Module_Info* blob = registry.findModule(L"WB Blob2 Test");
    ASSERT_NE(blob, nullptr);
    // Pin ids need not be consecutive: 1, 3 and 99999 must be kept as given and not renumbered.
    // The pin is therefore fetched below by its id, 99999, and not by its place, which would be 2.
    std::vector<int32_t> ids;
    for (const auto& [id, pin] : blob->getDspPins())
        ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 3, 99999}));
    EXPECT_EQ(blob->getDspPin(99999)->getDirection(), DR_OUT);
    EXPECT_EQ(blob->getDspPin(3)->getDatatype(), DT_BLOB2);

    const Module_Info* container = registry.findModule(L"Container");
    EXPECT_EQ(container->getLegacyNameId(), 403);
    EXPECT_EQ(container->getDspPin(0)->getFlags(), 0x8004d); // an audio input: 0x1 added
    // Defaults are kept as text, so the comparison is with the string "6" and not with a number.
    EXPECT_EQ(container->getDspPin(1)->getDefault(), L"6");
    EXPECT_EQ(container->getDspPin(1)->getMetadata(), L"range 1,128");
    EXPECT_EQ(container->getGuiPin(0)->getFlags(), 0x8040400);
    EXPECT_EQ(container->getGuiPin(0)->getDirection(), DR_OUT);
    EXPECT_TRUE(container->hasDsp);
    EXPECT_TRUE(container->guiPinsKnown);

    // The graphics API, DSP flags and patch points are read through Module_Info3_internal, so the
    // cast also checks the kind of record. It gives null when the record is of another kind, and
    // the test then stops.
    const auto* patchPointIn = dynamic_cast<const Module_Info3_internal*>(registry.findModule(L"WB Patch Point in"));
    ASSERT_NE(patchPointIn, nullptr);
    EXPECT_EQ(patchPointIn->getGraphicsApi(), 6);
    EXPECT_EQ(patchPointIn->getDspFlags(), 0x800);
    ASSERT_EQ(patchPointIn->getPatchPoints().size(), 1u);
    EXPECT_EQ(patchPointIn->getPatchPoints()[0].radius, 5);
    EXPECT_TRUE(patchPointIn->getDspPin(0)->hasFlag(pinflag::isMinimised | pinflag::linearInput));

    const auto* midiToCv = dynamic_cast<const Module_Info3_internal*>(registry.findModule(L"WB MIDI to CV 2"));
    // The two parts have no bits in common, so the value expected is 0x4100024.
    EXPECT_EQ(midiToCv->getDspFlags(), 0x24 | 0x4100000);
    EXPECT_EQ(midiToCv->getDspPin(1)->getDefault(), L"-1");

    const Module_Info* midiIn = registry.findModule(L"MIDI In");
    // Parameter 0 is the one that DSP pin 1 is tied to on the next line, so the two checks
    // together cover the link between a pin and its parameter.
    EXPECT_EQ(midiIn->getParameter(0)->flags, 0); // persistant="false"
    EXPECT_EQ(midiIn->getDspPin(1)->getParameterId(), 0);

    EXPECT_EQ(registry.findModule(L"WB Random Voltage")->getDspPin(0)->getHostControl(), 44);
    EXPECT_FALSE(registry.findModule(L"WB Poly to MonoA")->getDspPin(0)->hasFlag(pinflag::linearInput));
    EXPECT_TRUE(registry.findModule(L"WB Poly to Mono")->getDspPin(2)->hasFlag(pinflag::isAdderInputPin));
    // This type has no pins in the table above and still has a DSP side, so hasDsp must not be
    // worked out from the number of pins.
    EXPECT_TRUE(registry.findModule(L"WB LatencyAdjust-eventbased")->hasDsp);
    EXPECT_EQ(registry.findModule(L"WB LatencyAdjust-eventbased2")->getDspPins().size(), 0u);
}

TEST(BuiltinRegistrations, LegacyNamesOfTypesTheEngineRegisters)
{
    // The constructor the engine's legacy registrations use: names come from the tables.
    const Module_Info keyboard(L"KeyBoard", 464, 144, nullptr, 0x180);
    EXPECT_EQ(moduleDisplayName(keyboard), L"Keyboard");
    EXPECT_EQ(moduleCategory(keyboard), L"Old");
    // Passed in as 0x180 and read back as 0x1180, so 0x1000 is added on the way.
    EXPECT_EQ(keyboard.getFlags(), 0x1180);
    // Both types use name number 146 and so share a display name, although their ids differ.
    const Module_Info setter(L"WB Patch Parameter Setter", 146, 32829, nullptr, 0x100);
    const Module_Info fanout(L"WB Voice Host Control Fanout", 146, 32829, nullptr, 0x100);
    EXPECT_EQ(moduleDisplayName(setter), L"PP Setter");
    EXPECT_EQ(moduleDisplayName(fanout), L"PP Setter");
    // A name number of 0, like one that the tables do not hold, gives an empty name and no error.
    const Module_Info monitor(L"VoiceMonitor", 0, 32829, nullptr, 0);
    EXPECT_EQ(moduleDisplayName(monitor), L"");
    const Module_Info unknownIds(L"X", 999, 998, nullptr, 0);
    EXPECT_EQ(moduleDisplayName(unknownIds), L"");
    EXPECT_EQ(moduleCategory(unknownIds), L"");
}

TEST(BuiltinRegistrations, ModuleListIsWellFormedAscendingAndReadsBackIdentically)
{
    // The registry is shared by the whole program, so its in-use flags are put into a known state
    // before it is written out.
    ModuleRegistry::instance().resetInUseFlags(false);
    const std::string first = listModules(ModuleRegistry::instance());

    wbtest::TempFolder folder;
    folder.write("modules.xml", first);
    // Needs xmllint on the search path. The single quotes keep a folder name with spaces in one
    // piece, and --noout leaves only the exit code, which is 0 for well-formed text.
    const std::string command = "xmllint --noout '" + (folder / "modules.xml").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);

    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(first.c_str()), tinyxml2::XML_SUCCESS);
    std::vector<std::wstring> ids;
    for (const auto* plugin =
             document.FirstChildElement("Document")->FirstChildElement("PluginList")->FirstChildElement("Plugin");
         plugin; plugin = plugin->NextSiblingElement("Plugin"))
        ids.push_back(utf8ToWide(plugin->Attribute("id")));
    // One Plugin entry per registered module: nothing may be left out or written twice.
    EXPECT_EQ(ids.size(), ModuleRegistry::instance().modules().size());
    // Comparing neighbours is enough to prove the order of the whole list. The test is for
    // strictly less, so two equal ids next to each other fail as well. Starting at 1 makes an
    // empty or single-entry list pass.
    for (std::size_t i = 1; i < ids.size(); ++i)
        EXPECT_TRUE(Utf16Less()(ids[i - 1], ids[i])) << wideToUtf8(ids[i - 1]) << " / " << wideToUtf8(ids[i]);

    ModuleRegistry fresh;
    {
        // Holds back messages raised while reading; they are not examined, because the comparison
        // below is what decides.
        MessageCapture quiet;
        readBack(fresh, first);
    }
    // The same text must come out again, so what the writer puts in an entry has to be read in
    // full by scanXml. A field added to one side only shows up here as a difference.
    EXPECT_EQ(listModules(fresh), first);
}
