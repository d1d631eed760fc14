#include "modules/common/SilentModuleTypes.h"

namespace
{
constexpr const wchar_t* silentTypes[] = {
    // Voices
    L"Voice Combiner",
    // MIDI: the older automator reads and sends nothing in the engine, by design
    L"MIDI Automator",
    // No engine part at all
    L"WB LatencyAdjust-eventbased",
};
} // namespace

std::span<const wchar_t* const> silentModuleTypes()
{
    return silentTypes;
}
