/*
 * Keeps values in its output plugs, sends the pending ones through a call scheduled at Open, and
 * then sleeps. For a further voice, Clone lets the base class build the copy and then has
 * CopyOutputValues carry the values across.
 */
#include "modules/controls/ug_default_setter.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"

ug_default_setter::ug_default_setter()
{
    // An input fed only by this module counts as unconnected.
    flags |= UGF_DEFAULT_SETTER | UGF_POLYPHONIC_AGREGATOR | UGF_TIED_PINS;
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

ug_base* ug_default_setter::Clone()
{
    ug_base* copy = ug_base::Clone();
    if (copy)
        CopyOutputValues(*this, *copy);
    return copy;
}

void ug_default_setter::CopyOutputValues(ug_base& source, ug_base& copy)
{
    WbAudioMaster* top = copy.GetTopAudioMaster();
    // Outputs pair up by index, and the loop stops at the shorter list.
    for (size_t i = 0; i < copy.plugs.size() && i < source.plugs.size(); ++i)
    {
        UPlug* to = copy.plugs[i];
        UPlug* from = source.plugs[i];
        // The copy's voice must hear the value at start just as the source's inputs do.
        to->flags |= from->flags & PF_VALUE_CHANGED;
        if (to->datatype == DT_FSAMPLE)
        {
            if (top)
            {
                const float value = top->GetConstantOutputValue(from);
                // The output is unregistered as an ordinary audio output before it becomes a
                // constant one, so that it is not held as both.
                top->UnregisterAudioOutput(to);
                top->AddConstantOutput(to, value);
            }
            continue;
        }
        // Other datatypes get their storage in the copy before the value is written to it.
        to->CreateBuffer();
        to->CopyValue(*from);
    }
}

int32_t ug_default_setter::Open()
{
    ug_base::Open();
    SetProcessRoutine(&ug_base::SleepIfIdle);
    ScheduleCall(clock, &ug_base::SendPendingOutputs);
    return 0;
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"WB Default Setter", 151, 32829, &ug_default_setter::CreateInstance, 0x100);
} // namespace
