#include "modules/io/ug_vst_out.h"

#include "engine/EngineModuleRegistration.h"

ug_vst_out::ug_vst_out()
{
    flags |= UGF_POLYPHONIC_AGREGATOR;
}

void ug_vst_out::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Audio", DR_IN, DT_FSAMPLE, L"", L"", 0x248, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VST Output", 495, 32829, &ug_vst_out::CreateInstance, 0);
} // namespace
