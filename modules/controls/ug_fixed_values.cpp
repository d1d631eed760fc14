/*
 * Announces stored output values at opening and idles from then on. OpenValues does this for
 * whichever module it is given, which lets the typed variants share it, and Clone reuses the
 * default setter's copying for voices.
 */
#include "modules/controls/ug_fixed_values.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/controls/ug_default_setter.h"

ug_fixed_values::ug_fixed_values()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_fixed_values::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Spare Value", DR_OUT, DT_FSAMPLE, L"0", L"", 0x6C, L"Pre-Set Voltage", nullptr);
}

ug_base* ug_fixed_values::Clone()
{
    ug_base* copy = ug_base::Clone();
    if (copy)
        ug_default_setter::CopyOutputValues(*this, *copy);
    return copy;
}

int32_t ug_fixed_values::Open()
{
    OpenValues(*this);
    return 0;
}

void ug_fixed_values::OpenValues(ug_base& module)
{
    // The qualified call runs the base Open itself; a plain Open() would reach the override that
    // called this function and recurse without end.
    module.ug_base::Open();
    module.SetProcessRoutine(&ug_base::SleepIfIdle);
    for (auto* plug : module.plugs)
    {
        if (plug->datatype == DT_FSAMPLE)
            plug->TransmitState(module.clock, ST_ONE_OFF);
        else
            module.SendPlugValue(module.clock, plug);
    }
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Fixed Values", 462, 32828, &ug_fixed_values::CreateInstance, 0x100);
} // namespace
