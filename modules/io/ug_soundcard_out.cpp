#include "modules/io/ug_soundcard_out.h"

#include "engine/EngineModuleRegistration.h"

ug_soundcard_out::ug_soundcard_out()
{
    flags |= UGF_POLYPHONIC_AGREGATOR;
    // Silent until the driver channels are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_soundcard_out::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Out", DR_IN, DT_FSAMPLE, L"", L"", 0x20C, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Sound Out", 515, 323, &ug_soundcard_out::CreateInstance, 0x100);
} // namespace
