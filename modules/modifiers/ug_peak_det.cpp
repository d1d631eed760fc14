#include "modules/modifiers/ug_peak_det.h"

#include "engine/EngineModuleRegistration.h"

ug_peak_det::ug_peak_det()
{
    // Silent until the level follower is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_peak_det::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"Input signal", &signalIn);
    AddInterfaceObject(pins, nullptr, L"Attack", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"Rate at which current_level rises to track input level", &attack);
    AddInterfaceObject(pins, nullptr, L"Decay", DR_IN, DT_FSAMPLE, L"7", L"", 1,
                       L"Rate at which current_level falls to track input level", &decay);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"current_level Signal",
                       &signalOut);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Peak Follower", 441, 303, &ug_peak_det::CreateInstance, 0x100);
} // namespace
