#include "modules/logic/ug_logic_gate.h"

#include "engine/EngineModuleRegistration.h"

ug_logic_gate::ug_logic_gate()
{
    // Silent until the gate logic is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_logic_gate::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"", L"", 73, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome andRegistered =
    registerModuleLegacy(L"AND Gate", 452, 325, &ug_logic_AND::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome nandRegistered =
    registerModuleLegacy(L"NAND Gate", 455, 325, &ug_logic_NAND::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome orRegistered =
    registerModuleLegacy(L"OR Gate", 453, 325, &ug_logic_OR::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome norRegistered =
    registerModuleLegacy(L"NOR Gate", 357, 325, &ug_logic_NOR::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome xorRegistered =
    registerModuleLegacy(L"XOR Gate", 454, 325, &ug_logic_XOR::CreateInstance, 0x100);
} // namespace
