/*
 * Implements several module types with one class: the datatype a subclass passes to the
 * constructor decides the kind of output ListPins declares. Cloning and opening are borrowed from
 * ug_default_setter and ug_fixed_values. As text, float, int and bool are not audio, opening sends
 * each value with SendPlugValue.
 */
#include "modules/controls/ug_fixed_values_base.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/controls/ug_default_setter.h"
#include "modules/controls/ug_fixed_values.h"

ug_fixed_values_base::ug_fixed_values_base(PinDatatype datatype) : valueDatatype(datatype)
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_base* ug_fixed_values_base::Clone()
{
    ug_base* copy = ug_base::Clone();
    if (copy)
        ug_default_setter::CopyOutputValues(*this, *copy);
    return copy;
}

int32_t ug_fixed_values_base::Open()
{
    // OpenValues already calls ug_base::Open, so that call is not made here as well.
    ug_fixed_values::OpenValues(*this);
    return 0;
}

void ug_fixed_values_base::CreateAudioBuffers()
{
    CreatePlugBuffers();
}

void ug_fixed_values_base::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Spare Value", DR_OUT, valueDatatype, L"", L"", 0x6C, L"", nullptr);
}

namespace
{
// Constructing each of these constants registers one type during static initialisation; the
// constants themselves are not read afterwards.
[[maybe_unused]] const RegisterOutcome textRegistered = registerModuleNamed(
    L"WB:Fixed Values_Text", L"Fixed Values (text)", L"Controls", &ug_fixed_values_text::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome floatRegistered = registerModuleNamed(
    L"WB:Fixed Values_Float", L"Fixed Values (float)", L"Controls", &ug_fixed_values_float::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome intRegistered = registerModuleNamed(
    L"WB:Fixed Values_Int", L"Fixed Values (int)", L"Controls", &ug_fixed_values_int::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome boolRegistered = registerModuleNamed(
    L"WB:Fixed Values_Bool", L"Fixed Values (bool)", L"Controls", &ug_fixed_values_bool::CreateInstance, 0x100);
} // namespace
