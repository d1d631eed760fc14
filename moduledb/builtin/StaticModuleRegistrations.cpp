// Built-in engine modules described by constant records. Their engine classes
// attach their factories through attachDspFactory.

#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

namespace
{
using namespace pinflag;

// These items carry no explicit values, unlike the Update Rate list below, where the default 10
// picks "10 Hz=10".
const wchar_t* const smoothingList = L"None,Fast (4 samp),Smooth (30ms)";

const StaticPinRecord floatToVoltsPins[] = {
    {L"Smoothing", 0, 0, L"2", smoothingList, 0, L""},
    {L"Float In", 0, 6, L"", L"", 0, L""},
    {L"Volts Out", 1, 5, L"", L"", 0, L""},
};

// Shared by "VoltsToFloat" and "VoltsToFloat2".
const StaticPinRecord voltsToFloatPins[] = {
    {L"Volts In", 0, 5, L"", smoothingList, linearInput, L""},
    {L"Response", 0, 0, L"4",
     L"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS, Clip Detect", 0, L""},
    {L"Update Rate", 0, 0, L"10", L"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40,60 Hz=60", 0, L""},
    {L"Float Out", 1, 6, L"", L"", 0, L""},
};

// Belongs to "WB Patch Automator", not to the XML type "PatchAutomator", which has no pins.
const StaticPinRecord patchAutomatorPins[] = {
    {L"Channel", 0, 0, L"", L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
     isPrivate | ignorePatchChange | audioNotLinear, L""},
    {L"MIDI In", 0, 2, L"0", L"", 0, L""},
    {L"MIDI Out", 1, 2, L"", L"", 0, L""},
    {L"Hidden Output", 1, 2, L"0", L"", isPrivate, L""},
    {L"Send All On Patch Change", 0, 4, L"0", L"", isMinimised | isPrivate, L""},
};

// The last number has to match the length of the pin array. A type without pins gives a null
// pointer and 0. The two VoltsToFloat types share one array, so a pin change affects both; only
// their ids differ.
const StaticModuleRecord records[] = {
    {"FloatToVolts", 141, 299, nullptr, 0x100, floatToVoltsPins, 3},
    {"WB LatencyAdjust-eventbased2", 474, 32829, nullptr, 0x100, nullptr, 0},
    {"VoltsToFloat2", 156, 299, nullptr, 0x100, voltsToFloatPins, 4},
    {"VoltsToFloat", 142, 144, nullptr, 0x100, voltsToFloatPins, 4},
    {"WB Patch Automator", 415, 292, nullptr, 0x140, patchAutomatorPins, 5},
};

// Results of the single registrations are ignored: the loop goes on to the next record, and the
// return value is true in any case.
bool registerAll()
{
    for (const auto& record : records)
        ModuleRegistry::instance().registerStaticModule(record);
    return true;
}

// Has to stay below the pin arrays: they hold std::wstring and are built at start-up in file
// order.
[[maybe_unused]] const bool staticModulesRegistered = registerAll();
} // namespace
