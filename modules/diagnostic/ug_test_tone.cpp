#include "modules/diagnostic/ug_test_tone.h"

#include "engine/EngineModuleRegistration.h"

ug_test_tone::ug_test_tone()
{
    // Silent until the tone generator is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_test_tone::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"Output Signal", &output);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"1 KHz Tone", 480, 150, &ug_test_tone::CreateInstance, 0x100);
} // namespace
