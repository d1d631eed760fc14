#include "modules/filters/ug_filter_sv.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"

ug_filter_sv::ug_filter_sv()
{
    // Silent until the filter is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_filter_sv::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch);
    AddInterfaceObject(pins, nullptr, L"Resonance", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Emphasises the Cutoff frequency", &resonance);
    AddInterfaceObject(pins, nullptr, L"Low Pass", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &lowPass);
    AddInterfaceObject(pins, nullptr, L"Hi Pass", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &hiPass);
    AddInterfaceObject(pins, nullptr, L"Band Pass", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &bandPass);
    AddInterfaceObject(pins, nullptr, L"Band Reject", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &bandReject);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"SV Filter", 412, 144, &ug_filter_sv::CreateInstance, 0x100);
} // namespace
