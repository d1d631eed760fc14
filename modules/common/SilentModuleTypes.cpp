#include "modules/common/SilentModuleTypes.h"

namespace
{
constexpr const wchar_t* silentTypes[] = {
    // Logic
    L"AND Gate",
    L"NAND Gate",
    L"OR Gate",
    L"NOR Gate",
    L"XOR Gate",
    L"NOT Gate",
    L"Binary Counter",
    L"Shift Register",
    L"Decade Counter",
    L"Step Counter",
    L"Step Counter2",
    L"Monostable",
    // Maths
    L"Denormal Detector",
    L"Denormal Cleaner",
    L"Ceil",
    L"Floor",
    L"Rectifier",
    L"Subtract",
    L"Multiply",
    L"Divide",
    L"Ring Modulator",
    L"Level Adj",
    L"Quantiser",
    // Modifiers, switches, delays
    L"Comparator",
    L"Sample and Hold",
    L"Clipper",
    L"Peak Follower",
    L"Switch (1->Many)",
    L"Switch (Many->1)",
    L"Delay",
    L"Delay2",
    L"Feedback Delay",
    L"Feedback Delay - MIDI",
    L"WB Feedback Delay - Float",
    L"WB Feedback Delay - Int",
    L"WB Feedback Delay - Text",
    L"WB Feedback Delay - Double",
    L"WB Feedback Delay - Bool",
    L"WB Feedback Delay - Int64",
    L"WB Feedback Delay - Blob",
    L"WB LatencyAdjust-eventbased2",
    // Random and voices
    L"random",
    L"Voice Combiner",
    // MIDI: the older automator reads and sends nothing in the engine, by design
    L"MIDI Automator",
    // No engine part at all
    L"WB Random Voltage",
    L"WB StepSequencer2",
    L"WB StepSequencer3",
    L"WB Integer Counter2",
    L"WB DAW Sample Rate",
    L"WB Patch Point in",
    L"WB Patch Point out",
    L"WB LatencyAdjust",
    L"WB LatencyAdjust-eventbased",
};
} // namespace

std::span<const wchar_t* const> silentModuleTypes()
{
    return silentTypes;
}
