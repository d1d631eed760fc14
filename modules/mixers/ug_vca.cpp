#include "modules/mixers/ug_vca.h"

#include "engine/EngineModuleRegistration.h"

ug_vca::ug_vca()
{
    flags |= UGF_SIMD_OVERWRITES_BUFFER_END;
    // Silent until the response curves are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_vca::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"Audio Input Signal", &signal);
    AddInterfaceObject(pins, nullptr, L"Volume", DR_IN, DT_FSAMPLE, L"8", L"", 1, L"", &volume);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &responseCurve, L"Response Curve", DR_IN, DT_ENUM, L"1",
                       L"Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
                       L"In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"VCA", 413, 303, &ug_vca::CreateInstance, 0x100);
} // namespace
