#include "modules/common/SilentModuleTypes.h"

namespace
{
constexpr const wchar_t* silentTypes[] = {
    // Voices
    L"Voice Combiner",
    // MIDI
    L"KeyBoard",
    L"Midi to CV",
    L"Trigger to MIDI",
    L"Controllers",
    L"MIDI Filter",
    L"MIDI Automator",
    L"MIDI Automator Output",
    L"WB MIDICVRedirect",
    // Audio and MIDI input and output
    L"MIDI Out",
    L"Sound In",
    L"Sound Out",
    L"VST Input",
    L"VST Output",
    // No engine part at all
    L"MIDI In",
    L"WB MIDI to CV 2",
    L"WB MIDI2 Converter",
    L"WB MPE to MIDI2",
    L"WB LatencyAdjust-eventbased",
};
} // namespace

std::span<const wchar_t* const> silentModuleTypes()
{
    return silentTypes;
}
