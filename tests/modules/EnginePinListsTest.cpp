// The pins the engine classes list, as the module database records them, and how the classes bind
// them to their own members.

#include "core/MidiControllerNames.h"
#include "engine/ug_base.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"
#include "modules/conversion/ug_float_to_volts.h"
#include "modules/conversion/ug_volts_to_float.h"
#include "modules/io/LatencyAdjustEventBased2.h"
#include "modules/midi/ug_midi_device.h"
#include "modules/midi/ug_midi_to_cv_redirect.h"
#include "modules/midi/ug_patch_automator.h"
#include "modules/voice/ug_poly_to_monoB.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One expected pin. The row's place in the vector is the pin's id, so rows must stand in the order
// in which the class lists its pins, with DSP and GUI pins in one sequence.
struct PinRow
{
    const wchar_t* name;
    PinDirection direction;
    PinDatatype datatype;
    const wchar_t* defaultText; // as the description keeps it
    const wchar_t* metadata;
    int32_t flags;
    const wchar_t* notes;
};

// Cuts each wide character to a char, which keeps ASCII text intact. The result serves as a trace
// label for failures, not for comparisons.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// DSP and GUI pins share one run of ids but are kept in two lists, so an id is looked up in both.
// Returns null when neither list has it, which the callers assert on.
const InterfaceObject* pinOf(const Module_Info& record, int32_t id)
{
    if (const InterfaceObject* pin = record.getDspPin(id))
        return pin;
    return record.getGuiPin(id);
}

// Checks the recorded pins of one type against the rows. An ASSERT here returns from this helper
// alone, so a test that calls it several times still goes on to the next type.
void expectPins(const wchar_t* typeId, const std::vector<PinRow>& rows)
{
    SCOPED_TRACE(narrow(typeId));
    const Module_Info* record = ModuleRegistry::instance().findModule(typeId);
    ASSERT_NE(record, nullptr);
    // Equal counts come first: together with the lookup of each id below they prove that ids run
    // from 0 without a gap and that no pin is left over.
    ASSERT_EQ(record->getDspPins().size() + record->getGuiPins().size(), rows.size());
    for (int32_t id = 0; id < static_cast<int32_t>(rows.size()); ++id)
    {
        const PinRow& row = rows[id];
        SCOPED_TRACE("pin " + std::to_string(id));
        const InterfaceObject* pin = pinOf(*record, id);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->getPinId(), id);
        EXPECT_EQ(pin->getName(), row.name);
        EXPECT_EQ(pin->getDirection(), row.direction);
        EXPECT_EQ(pin->getDatatype(), row.datatype);
        EXPECT_EQ(pin->getDefault(), row.defaultText);
        EXPECT_EQ(pin->getMetadata(), row.metadata);
        EXPECT_EQ(pin->getFlags(), row.flags);
        EXPECT_EQ(pin->getNotes(), row.notes);
        // The guiPin flag decides which of the two lists holds the pin, so the flag and the place
        // must agree in both directions.
        EXPECT_EQ(record->getGuiPin(id) != nullptr, (row.flags & pinflag::guiPin) != 0);
        // The instance that listed them is gone.
        EXPECT_EQ(pin->getVariableAddress(), nullptr);
        EXPECT_EQ(pin->getBufferMember(), nullptr);
    }
}

const wchar_t* const channelList = L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
const wchar_t* const freqScaleList = L"1 Volt/Octave, 1 Volt/kHz ";
const wchar_t* const freqScaleHint = L"Switches between 1 Volt per Octave or 1 Volt per kHz response.";
const wchar_t* const showTitleHint = L"Leaves control's title blank on Control Panel";
// A GUI pin's recorded flags hold one bit more than its class lists: listedGuiPin is added by the
// registration. Rows for GUI pins therefore need both.
constexpr int32_t listedGui = pinflag::guiPin | pinflag::listedGuiPin;

// Types whose pins their engine class lists (the two legacy registration forms).
std::vector<const Module_Info*> typesListingOwnPins()
{
    // Both conditions are needed: a type registered without a factory can still carry
    // listsOwnPins, and makeModule would then call a null pointer. The pointers returned belong to
    // the registry and hold while its records stay in place.
    std::vector<const Module_Info*> types;
    for (const auto& [id, record] : ModuleRegistry::instance().modules())
        if ((record->getFlags() & moduleflag::listsOwnPins) && record->getDspFactory())
            types.push_back(record.get());
    return types;
}

std::unique_ptr<ug_base> makeModule(const Module_Info& record)
{
    // Calls the factory stored in the record and takes ownership of the new instance. The record
    // must have a factory; the types from typesListingOwnPins do.
    return std::unique_ptr<ug_base>(record.getDspFactory()());
}
} // namespace

TEST(EnginePinLists, Oscillator)
{
    const wchar_t* const voltsPerOctave = L"100, 0, 10, 0";
    // Ten pins, ids 0 to 9. Patches connect pins by these numbers, for example 3 for the audio
    // output, so a reordered row means a changed interface and not just a changed text. An empty
    // default stays empty in the record and is not turned into 0.
    expectPins(L"Oscillator",
               {
                   {L"Pitch", DR_IN, DT_FSAMPLE, L"5", voltsPerOctave, 0x1, L"1 Volt per Octave, 5V = Middle A"},
                   {L"Pulse Width", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                    L"Width of rectangular pulse. -10 to 10 Volts = 0 to 100%"},
                   {L"Waveform", DR_IN, DT_ENUM, L"1", L"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 0x1,
                    L"Selects different wave shapes"},
                   {L"Audio Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L""},
                   {L"Sync", DR_IN, DT_FSAMPLE, L"", L"100, 0, 5, -5", 0x1,
                    L"Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly "
                    L"sound."},
                   {L"Phase Mod", DR_IN, DT_FSAMPLE, L"", voltsPerOctave, 0x1,
                    L"Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on "
                    L"Pulse waveform."},
                   {L"Freq Scale", DR_IN, DT_ENUM, L"", freqScaleList, 0x40000, freqScaleHint},
                   {L"PM Depth", DR_IN, DT_FSAMPLE, L"5", voltsPerOctave, 0x1,
                    L"Varies the phase modulation depth (0 to 10 Volts)"},
                   {L"Smooth Peaks (Gibbs Effect)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                    L"Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' "
                    L"though."},
                   {L"Sync X-Fade (Anti Alias)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                    L"Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on "
                    L"phase sync (usefull for phase modulation patches)"},
               });
}

TEST(EnginePinLists, KeyboardAndSwitch)
{
    expectPins(L"KeyBoard", {
                                {L"Channel", DR_IN, DT_ENUM, L"", channelList, 3, L"MIDI Channel"},
                                {L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L""},
                            });
    expectPins(L"Switch (Many->1)",
               {
                   {L"Choice", DR_IN, DT_ENUM, L"", L"{AUTO}", 0,
                    L"Chooses which output to route the input signal to.  Connect to a 'List Entry' module."},
                   {L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L""},
                   {L"Spare Input", DR_IN, DT_FSAMPLE, L"", L"", 0x24C, L""},
               });
}

TEST(EnginePinLists, WaveRecorderPinsTheRenderVerbsFindByName)
{
    expectPins(
        L"Wave Recorder",
        {
            {L"Left (Mono)", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L""},
            {L"Right", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L""},
            {L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10,
             L"Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory."},
            {L"Format", DR_IN, DT_ENUM, L"", L"16 bit, 32 bit float", 0x40000, L"Sets the file format"},
            {L"Time Limit", DR_IN, DT_DOUBLE, L"4", L"", 0x40000, L"Sets length of WAV file, in seconds"},
            {L"Play Wavefile", DR_IN, DT_BOOL, L"", L"", 0x40100, L"Plays sound once it is written to file"},
            {L"Report Stats", DR_IN, DT_BOOL, L"", L"", 0x40000, L"After writing to File, shows efficiency statistics"},
        });
}

TEST(EnginePinLists, FeedbackDelays)
{
    expectPins(L"Feedback Delay", {
                                      {L"Audio In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L""},
                                      {L"Audio Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L""},
                                      {L"Delay Time Out", DR_OUT, DT_FLOAT, L"", L"", 0,
                                       L"The delay in milliseconds that this module adds to the signal (OUTPUT ONLY)."},
                                      {L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L""},
                                  });
    struct Typed
    {
        const wchar_t* id;
        PinDatatype datatype;
    };
    const Typed typed[] = {
        {L"Feedback Delay - MIDI", DT_MIDI},        {L"WB Feedback Delay - Float", DT_FLOAT},
        {L"WB Feedback Delay - Int", DT_INT},       {L"WB Feedback Delay - Text", DT_TEXT},
        {L"WB Feedback Delay - Double", DT_DOUBLE}, {L"WB Feedback Delay - Bool", DT_BOOL},
        {L"WB Feedback Delay - Int64", DT_INT64},   {L"WB Feedback Delay - Blob", DT_BLOB},
    };
    // The eight types differ in the datatype of In and Out alone; the unnamed third pin stays a
    // MIDI output throughout. The type id in the trace of expectPins tells which of them failed.
    for (const auto& t : typed)
        expectPins(t.id, {
                             {L"In", DR_IN, t.datatype, L"", L"", 0, L""},
                             {L"Out", DR_OUT, t.datatype, L"", L"", 0, L""},
                             {L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L""},
                         });
}

TEST(EnginePinLists, SliderKeepsItsGuiPinsApartAndItsParameter)
{
    // Fifteen rows give ids 0 to 14: the first 13 are DSP pins, the last two carry listedGui.
    // patchValue appears twice, as DSP input 12 and as GUI output 13, so a lookup by name would be
    // ambiguous.
    expectPins(L"Slider", {
                              {L"Channel", DR_IN, DT_ENUM, L"-1", L"", 0x103, L"MIDI Channel"},
                              {L"MIDI In", DR_IN, DT_MIDI, L"", L"", 0x100, L""},
                              {L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0x100, L""},
                              {L"MIDI Controller ID", DR_IN, DT_ENUM, L"-1", L"", 0x101, L""},
                              {L"Ignore Program Change", DR_IN, DT_BOOL, L"", L"", 0x100, L""},
                              {L"MIDI NRPN", DR_IN, DT_ENUM, L"", L"range 0,16255", 0x100, L""},
                              {L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0x2000000, L""},
                              {L"Lo Value", DR_IN, DT_FLOAT, L"", L"", 0x100, L""},
                              {L"Hi Value", DR_IN, DT_FLOAT, L"10", L"", 0x100, L""},
                              {L"Appearance", DR_IN, DT_ENUM, L"1",
                               L"None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain "
                               L"Button, Small Knob, "
                               L"Small Button, Small Button (Toggle)",
                               0x40000, L"Sets the appearance of the control"},
                              {L"Show Readout", DR_IN, DT_BOOL, L"1", L"", 0x40000, L"Adds text readout of value"},
                              {L"Show Title On Panel", DR_IN, DT_BOOL, L"1", L"", 0x40000, showTitleHint},
                              {L"patchValue", DR_IN, DT_FLOAT, L"", L"", 0x10100, L""},
                              {L"patchValue", DR_OUT, DT_FLOAT, L"", L"", 0x10100 | listedGui, L""},
                              {L"Hint", DR_OUT, DT_TEXT, L"", L"", 0x40000 | listedGui, L""},
                          });

    const Module_Info* slider = ModuleRegistry::instance().findModule(L"Slider");
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->getDspPins().size(), 13u);
    EXPECT_EQ(slider->getGuiPins().size(), 2u);
    // Both patchValue pins refer to parameter 0, so the two sides share one value and the type
    // ends up with one parameter, not two. An unbound pin such as Channel reports -1.
    EXPECT_EQ(slider->getDspPin(12)->getParameterId(), 0);
    EXPECT_EQ(slider->getGuiPin(13)->getParameterId(), 0);
    EXPECT_EQ(slider->getDspPin(0)->getParameterId(), -1);
    ASSERT_EQ(slider->getParameters().size(), 1u);
    const ParameterDescription* parameter = slider->getParameter(0);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->name, L"patchValue");
    EXPECT_EQ(parameter->datatype, DT_FLOAT);
    EXPECT_EQ(parameter->flags, 0x1000000);
}

TEST(EnginePinLists, ListEntryParameterCarriesNoListOfItsOwn)
{
    const Module_Info* listEntry = ModuleRegistry::instance().findModule(L"List Entry");
    ASSERT_NE(listEntry, nullptr);
    const ParameterDescription* parameter = listEntry->getParameter(0);
    ASSERT_NE(parameter, nullptr);
    // The parameter is an enum, yet its default and metadata stay empty, so code that needs the
    // list of choices cannot take it from here.
    EXPECT_EQ(parameter->datatype, DT_ENUM);
    EXPECT_EQ(parameter->defaultText, L"");
    EXPECT_EQ(parameter->metadata, L"");
    EXPECT_EQ(listEntry->getDspPin(6)->getName(), L"Choice");
    EXPECT_EQ(listEntry->getDspPin(6)->getFlags(), 0x2000000);
}

TEST(EnginePinLists, MidiToCvBindsItsPrivatePinsToHostControls)
{
    const Module_Info* midiToCv = ModuleRegistry::instance().findModule(L"Midi to CV");
    ASSERT_NE(midiToCv, nullptr);
    struct Bound
    {
        int32_t pin;
        const wchar_t* name;
        int32_t hostControl;
        int32_t flags;
    };
    // The first number is the pin's id. Flags fall into two groups: Bender and HoldPedal have
    // 0x200100, the other rows have 0x400000 on top of that.
    const Bound cases[] = {
        {14, L"Voice/Active", 12, 0x600100},
        {18, L"Voice/Gate", 6, 0x600100},
        {19, L"Voice/Trigger", 5, 0x600100},
        {20, L"Voice/VelocityKeyOn", 8, 0x600100},
        {21, L"Voice/Pitch", 7, 0x600100},
        {22, L"Voice/Aftertouch", 10, 0x600100},
        {23, L"Voice/VirtualVoiceId", 11, 0x600100},
        {24, L"Bender", 15, 0x200100},
        {25, L"Voice/PortamentoEnable", 38, 0x600100},
        {26, L"HoldPedal", 16, 0x200100},
        {27, L"SostenutoPedal", 62, 0x600100},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(c.name));
        const InterfaceObject* pin = midiToCv->getDspPin(c.pin);
        ASSERT_NE(pin, nullptr);
        EXPECT_EQ(pin->getName(), c.name);
        EXPECT_EQ(pin->getHostControl(), c.hostControl);
        EXPECT_EQ(pin->getFlags(), c.flags);
    }
    // Pins without the host-control flag stay unbound, whatever their name.
    EXPECT_EQ(midiToCv->getDspPin(11)->getName(), L"Polyphony");
    // The same name with hostControlBound set gives host control 21 in the registration tests;
    // here the flag is missing, so the pin is an ordinary one with the default 6.
    EXPECT_EQ(midiToCv->getDspPin(11)->getHostControl(), -1);
    EXPECT_EQ(midiToCv->getDspPin(11)->getDefault(), L"6");
}

TEST(EnginePinLists, ControllersChooseFromTheControllerNames)
{
    const Module_Info* controllers = ModuleRegistry::instance().findModule(L"Controllers");
    ASSERT_NE(controllers, nullptr);
    for (int32_t i = 0; i < 4; ++i)
    {
        // Pins 2 to 5 are four inputs with the same name, Type; their defaults are the texts 1 to
        // 4, in that order, so they are told apart by id.
        const InterfaceObject* type = controllers->getDspPin(2 + i);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->getName(), L"Type");
        EXPECT_EQ(type->getDefault(), std::to_wstring(i + 1));
        EXPECT_EQ(type->getMetadata(), midiControllerNameText);
    }
    const std::wstring names = midiControllerNameText;
    // rfind with start position 0 can match at the front alone, so this tests the beginning of the
    // text. The three spot checks cover start, middle and end instead of repeating the whole list.
    EXPECT_EQ(names.rfind(L"<none>=-1,0 - Bank Select,1 - Mod Wheel,", 0), 0u);
    EXPECT_NE(names.find(L",98/99 - NRPN HI,100 - RPN LO,"), std::wstring::npos);
    EXPECT_EQ(names.substr(names.size() - 17), L",127 - Polyphonic");
}

// Needs no hand-written rows: it lists the pins of a fresh instance of each type and compares them
// with the record, so it also covers the types that have no test of their own.
TEST(EnginePinLists, EveryListingTypeHoldsExactlyWhatItsClassLists)
{
    const auto types = typesListingOwnPins();
    // 88 registrations, less the three whose classes the engine owns until they list their pins.
    EXPECT_GE(types.size(), 85u);
    for (const Module_Info* record : types)
    {
        SCOPED_TRACE(narrow(record->getId()));
        InterfaceObjectArray listed;
        // The instance lives until the end of this statement, while the listed descriptions stay.
        // Their binding addresses then point into a deleted object, so the loop compares texts,
        // types and flags but must not follow an address.
        makeModule(*record)->ListPins(listed);
        ASSERT_EQ(listed.size(), record->getDspPins().size() + record->getGuiPins().size());
        for (int32_t id = 0; id < static_cast<int32_t>(listed.size()); ++id)
        {
            const InterfaceObject& fresh = *listed[id];
            const InterfaceObject* kept = pinOf(*record, id);
            ASSERT_NE(kept, nullptr) << "pin " << id;
            EXPECT_EQ(kept->getName(), fresh.getName());
            EXPECT_EQ(kept->getDirection(), fresh.getDirection());
            EXPECT_EQ(kept->getDatatype(), fresh.getDatatype());
            EXPECT_EQ(kept->getDefault(), fresh.getDefault());
            EXPECT_EQ(kept->getMetadata(), fresh.getMetadata());
            EXPECT_EQ(kept->getNotes(), fresh.getNotes());
            // listedGuiPin is masked since the registration adds it and a fresh list lacks it.
            // Other flags must match bit for bit.
            EXPECT_EQ(kept->getFlags() & ~pinflag::listedGuiPin, fresh.getFlags());
        }
    }
}

// Two instances of each type list their pins, and each bound address is turned into an offset from
// its own module. Equal offsets mean that both instances bind their own members; a static variable
// would lie at two different distances.
TEST(EnginePinLists, PinsBindMembersOfTheirOwnModule)
{
    for (const Module_Info* record : typesListingOwnPins())
    {
        SCOPED_TRACE(narrow(record->getId()));
        // Both must be alive at once: if the first were deleted before, the second could get the
        // same address and a shared location would go unnoticed.
        auto first = makeModule(*record);
        auto second = makeModule(*record);
        InterfaceObjectArray firstPins;
        InterfaceObjectArray secondPins;
        first->ListPins(firstPins);
        second->ListPins(secondPins);
        ASSERT_EQ(firstPins.size(), secondPins.size());

        // Distance in bytes from the start of the module; -1 stands for no binding and cannot
        // collide with a member, whose offset is 0 or more.
        auto offset = [](const void* member, const ug_base* module) {
            return member ? reinterpret_cast<const char*>(member) - reinterpret_cast<const char*>(module)
                          : std::ptrdiff_t(-1);
        };
        for (std::size_t i = 0; i < firstPins.size(); ++i)
        {
            const InterfaceObject& a = *firstPins[i];
            const InterfaceObject& b = *secondPins[i];
            const std::ptrdiff_t variable = offset(a.getVariableAddress(), first.get());
            const std::ptrdiff_t buffer = offset(a.getBufferMember(), first.get());
            EXPECT_EQ(variable, offset(b.getVariableAddress(), second.get())) << "pin " << i;
            EXPECT_EQ(buffer, offset(b.getBufferMember(), second.get())) << "pin " << i;
            // A member of the module itself, not a location shared by every instance.
            EXPECT_LT(variable, 4096) << "pin " << i;
            // 4096 is a limit of this test: a class that puts a large array ahead of a bound
            // member would fail here although its binding is right.
            EXPECT_LT(buffer, 4096) << "pin " << i;
            // The variable must lie behind the ug_base part, so among the members that the derived
            // class adds; -1 passes for pins without a variable.
            EXPECT_TRUE(variable == -1 || variable >= static_cast<std::ptrdiff_t>(sizeof(ug_base))) << "pin " << i;
            // Audio pins get their buffer pointer; every other pin its value.
            if (a.getDatatype() == DT_FSAMPLE)
                EXPECT_EQ(a.getVariableAddress(), nullptr) << "pin " << i;
            else
                EXPECT_EQ(a.getBufferMember(), nullptr) << "pin " << i;
        }
    }
}

TEST(EnginePinLists, TypesDescribedElsewhereGetTheirEngineClass)
{
    struct Case
    {
        const wchar_t* id;
        bool (*isItsClass)(ug_base*);
    };
    // dynamic_cast also succeeds for classes derived from the one asked for, so the VoltsToFloat
    // row has to exclude ug_volts_to_float2 as well; otherwise an instance of the wrong one of the
    // two could pass.
    const Case cases[] = {
        {L"WB Poly to Mono", [](ug_base* m) { return dynamic_cast<ug_poly_to_monoB*>(m) != nullptr; }},
        {L"WB MIDICVRedirect", [](ug_base* m) { return dynamic_cast<ug_midi_to_cv_redirect*>(m) != nullptr; }},
        {L"FloatToVolts", [](ug_base* m) { return dynamic_cast<ug_float_to_volts*>(m) != nullptr; }},
        {L"VoltsToFloat",
         [](ug_base* m) { return dynamic_cast<ug_volts_to_float*>(m) && !dynamic_cast<ug_volts_to_float2*>(m); }},
        {L"VoltsToFloat2", [](ug_base* m) { return dynamic_cast<ug_volts_to_float2*>(m) != nullptr; }},
        {L"WB LatencyAdjust-eventbased2",
         [](ug_base* m) { return dynamic_cast<LatencyAdjustEventBased2*>(m) != nullptr; }},
        {L"WB Patch Automator", [](ug_base* m) { return dynamic_cast<ug_patch_automator*>(m) != nullptr; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(narrow(c.id));
        Module_Info* record = ModuleRegistry::instance().findModule(c.id);
        ASSERT_NE(record, nullptr);
        // Without this flag the types are passed over by typesListingOwnPins, so the two sweeps
        // above do not reach them; this test is where their classes are checked.
        EXPECT_EQ(record->getFlags() & moduleflag::listsOwnPins, 0);
        std::unique_ptr<ug_base> module(record->createDspModule());
        ASSERT_NE(module, nullptr);
        EXPECT_TRUE(c.isItsClass(module.get()));
        // The instance points back to the very record that created it, not to a copy.
        EXPECT_EQ(module->moduleType, record);
    }
    // Their pins stay those of the description.
    const Module_Info* redirect = ModuleRegistry::instance().findModule(L"WB MIDICVRedirect");
    // Not null: the loop above has asserted that both ids are found, and a failed assertion there
    // would have left the test.
    ASSERT_EQ(redirect->getDspPins().size(), 3u);
    EXPECT_EQ(redirect->getDspPin(2)->getName(), L"MIDI Out");
    const Module_Info* automator = ModuleRegistry::instance().findModule(L"WB Patch Automator");
    EXPECT_EQ(automator->getFlags(), 0x140);
    EXPECT_EQ(automator->getDspPins().size(), 5u);
}

TEST(EnginePinLists, DelayAndDelay2DifferOnlyInModulationAndDelayTime)
{
    const wchar_t* const timeHint = L"Max delay time in Seconds. Limited to maximum 10s.";
    const wchar_t* const interpolateHint = L"Provides smoother modulation of delay time, but increases CPU load";
    // The order of the rows is the one the delay tests use as pin indices. In both types the
    // default modulation, 5 V here and 10 V for Delay2, is the end of the range that gives the
    // full delay time, so a module with untouched pins delays by its default time.
    expectPins(L"Delay", {
                             {L"Signal In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L""},
                             {L"Modulation", DR_IN, DT_FSAMPLE, L"5", L"5,-5,5,-5", 0x1,
                              L"Varies the delay time dynamically ( -5V to +5V )"},
                             {L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L""},
                             {L"Delay Time (secs)", DR_IN, DT_FLOAT, L"0.25", L"", 0x40000, timeHint},
                             {L"Interpolate Output", DR_IN, DT_BOOL, L"", L"", 0x40000, interpolateHint},
                             {L"Feedback", DR_IN, DT_FSAMPLE, L"", L"10,0,10,0", 0x1, L""},
                         });
    // Differs from Delay in the default, metadata and notes of pin 1 and in the default of pin 3,
    // 1 instead of 0.25; the shared hint texts keep the remaining rows equal.
    expectPins(L"Delay2", {
                              {L"Signal In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L""},
                              {L"Modulation", DR_IN, DT_FSAMPLE, L"10", L"10,0,10,0", 0x1,
                               L"Varies the delay time dynamically ( 0 to 10V )"},
                              {L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L""},
                              {L"Delay Time (secs)", DR_IN, DT_FLOAT, L"1", L"", 0x40000, timeHint},
                              {L"Interpolate Output", DR_IN, DT_BOOL, L"", L"", 0x40000, interpolateHint},
                              {L"Feedback", DR_IN, DT_FSAMPLE, L"", L"10,0,10,0", 0x1, L""},
                          });
}
