#include "modules/math/ug_math_base.h"

#include "engine/EngineModuleRegistration.h"

ug_math_base::ug_math_base()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    // Silent until the formulas are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_math_sub::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"Input 2 is Subtracted from Input 1", &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_math_div::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"Input 1 is Divided by Input 2",
                       &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_math_mult::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"The 2 inputs are Multiplied",
                       &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_multiplier::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input 1", DR_IN, DT_FSAMPLE, L"8", L"", 512,
                       L"The 2 inputs are Multiplied. Then 'normalised' eg 5V multiplied by 2 V = 1V, (5 * 2 ) / 10 ",
                       &input1);
    AddInterfaceObject(pins, nullptr, L"Input 2", DR_IN, DT_FSAMPLE, L"8", L"", 512, L"", &input2);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
}

void ug_quantiser::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &input1);
    AddInterfaceObject(pins, nullptr, L"Step Size", DR_IN, DT_FSAMPLE, L"1", L"", 1, L"Quantisation step size in Volts",
                       &input2);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
}

namespace
{
[[maybe_unused]] const RegisterOutcome subtractRegistered =
    registerModuleLegacy(L"Subtract", 508, 312, &ug_math_sub::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome multiplyRegistered =
    registerModuleLegacy(L"Multiply", 506, 312, &ug_math_mult::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome divideRegistered =
    registerModuleLegacy(L"Divide", 507, 312, &ug_math_div::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome ringModulatorRegistered =
    registerModuleLegacy(L"Ring Modulator", 461, 317, &ug_multiplier::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome levelAdjRegistered =
    registerModuleLegacy(L"Level Adj", 411, 303, &ug_multiplier::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome quantiserRegistered =
    registerModuleLegacy(L"Quantiser", 503, 303, &ug_quantiser::CreateInstance, 0x100);
} // namespace
