#include "modules/modifiers/ug_comparator.h"

#include "engine/EngineModuleRegistration.h"

ug_comparator::ug_comparator()
{
    // Silent until the comparison is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_comparator::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input A", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"The 2 inputs are compared.  The output goes either high or low depending", &inputA);
    AddInterfaceObject(pins, nullptr, L"Input B", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &inputB);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &hiOutValue, L"Hi Out Val", DR_IN, DT_FLOAT, L"5", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, &loOutValue, L"Lo Out Val", DR_IN, DT_FLOAT, L"-5", L"", 0, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Comparator", 498, 303, &ug_comparator::CreateInstance, 0x100);
} // namespace
