#include "modules/modifiers/ug_clipper.h"

#include "engine/EngineModuleRegistration.h"

ug_clipper::ug_clipper()
{
    // Silent until the clipping is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_clipper::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"0", L"", 1, L"", &signalIn);
    AddInterfaceObject(pins, nullptr, L"Hi Limit", DR_IN, DT_FSAMPLE, L"5", L"", 1,
                       L"Clips any input signal above this voltage", &hiLimit);
    AddInterfaceObject(pins, nullptr, L"Lo Limit", DR_IN, DT_FSAMPLE, L"-2", L"-100, 0, 0, -10", 1,
                       L"Clips any input signal below this voltage", &loLimit);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &signalOut);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Clipper", 419, 317, &ug_clipper::CreateInstance, 0x100);
} // namespace
