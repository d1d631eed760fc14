#include "modules/math/ug_generic_1_1.h"

#include "engine/EngineModuleRegistration.h"

ug_generic_1_1::ug_generic_1_1()
{
    // Silent until the per-sample computations are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_generic_1_1::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal in", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
}

namespace
{
[[maybe_unused]] const RegisterOutcome denormalDetectorRegistered =
    registerModuleLegacy(L"Denormal Detector", 505, 144, &ug_denormal_detect::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome denormalCleanerRegistered =
    registerModuleLegacy(L"Denormal Cleaner", 504, 144, &ug_denormal_stop::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome ceilRegistered =
    registerModuleLegacy(L"Ceil", 512, 312, &ug_math_ceil::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome floorRegistered =
    registerModuleLegacy(L"Floor", 511, 312, &ug_math_floor::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome rectifierRegistered =
    registerModuleLegacy(L"Rectifier", 451, 303, &ug_rectifier::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome notGateRegistered =
    registerModuleLegacy(L"NOT Gate", 456, 325, &ug_logic_not::CreateInstance, 0x100);
} // namespace
