#include "modules/logic/ug_logic_complex.h"

#include "engine/EngineModuleRegistration.h"

#include <initializer_list>
#include <string>

namespace
{
void addInputs(InterfaceObjectArray& pins, std::initializer_list<const wchar_t*> names)
{
    for (const wchar_t* name : names)
        AddInterfaceObject(pins, nullptr, name, DR_IN, DT_FSAMPLE, L"", L"", 1, L"", nullptr);
}

// "B0", "B1", ... as many as asked.
void addBitOutputs(InterfaceObjectArray& pins, int count)
{
    for (int i = 0; i < count; ++i)
        AddInterfaceObject(pins, nullptr, L"B" + std::to_wstring(i), DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}
} // namespace

ug_logic_complex::ug_logic_complex()
{
    // Silent until edge detection and the outputs are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_logic_Bin_Count::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Reset"});
    addBitOutputs(pins, 8);
}

void ug_logic_shift::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Input", L"Reset"});
    addBitOutputs(pins, 10);
}

void ug_logic_counter::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Reset"});
    AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 8, L"", nullptr);
}

void ug_logic_decade::ListPins(InterfaceObjectArray& pins)
{
    addInputs(pins, {L"Clock", L"Reset"});
    addBitOutputs(pins, 10);
}

namespace
{
[[maybe_unused]] const RegisterOutcome binaryCounterRegistered =
    registerModuleLegacy(L"Binary Counter", 482, 325, &ug_logic_Bin_Count::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome shiftRegisterRegistered =
    registerModuleLegacy(L"Shift Register", 485, 325, &ug_logic_shift::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome decadeCounterRegistered =
    registerModuleLegacy(L"Decade Counter", 483, 32829, &ug_logic_decade::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome stepCounterRegistered =
    registerModuleLegacy(L"Step Counter", 493, 32829, &ug_logic_counter::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome stepCounter2Registered =
    registerModuleLegacy(L"Step Counter2", 525, 325, &ug_logic_counter2::CreateInstance, 0x100);
} // namespace
