#include "engine/ug_adder2.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "moduledb/PinFlags.h"

ug_adder2::ug_adder2()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    // Silent until summing is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_adder2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"0", L"",
                       pinflag::isAdderInputPin | pinflag::linearInput, L"", nullptr);
}

void ug_adder2::ConnectInput(UPlug* from)
{
    UPlug* input = plugs.empty() ? nullptr : plugs.back();
    if (!input || input->direction != DR_IN)
        return;
    if (!input->connections.empty())
    {
        input = new UPlug(this, *input);
        AddPlug(input);
        input->CreateBuffer();
    }
    Connect(from, input);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Float Adder2", 155, 32829, &ug_adder2::CreateInstance, 0);
} // namespace
