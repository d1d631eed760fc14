#include "modules/filters/ug_filter_allpass.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"

ug_filter_allpass::ug_filter_allpass()
{
    // Silent until the filter is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_filter_allpass::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitch);
    AddInterfaceObject(pins, nullptr, L"Resonance", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the rollover frequency band width", &resonance);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"All Pass", 467, 301, &ug_filter_allpass::CreateInstance, 0x100);
} // namespace
