#include "modules/common/SilentModuleTypes.h"

namespace
{
constexpr const wchar_t* silentTypes[] = {
    // The older automator reads and sends no MIDI in the engine, by design.
    L"MIDI Automator",
    // No engine part, by design: event latency is compensated by "WB LatencyAdjust-eventbased2".
    L"WB LatencyAdjust-eventbased",
};
} // namespace

std::span<const wchar_t* const> silentModuleTypes()
{
    return silentTypes;
}
