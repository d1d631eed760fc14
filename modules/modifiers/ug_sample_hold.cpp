#include "modules/modifiers/ug_sample_hold.h"

#include "engine/EngineModuleRegistration.h"

ug_sample_hold::ug_sample_hold()
{
    // Silent until sampling is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_sample_hold::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Audio", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"", &audio);
    AddInterfaceObject(pins, nullptr, L"Hold", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"Freezes input signal on leading edge",
                       &hold);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Sample and Hold", 465, 303, &ug_sample_hold::CreateInstance, 0x100);
} // namespace
