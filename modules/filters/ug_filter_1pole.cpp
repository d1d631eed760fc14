#include "modules/filters/ug_filter_1pole.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"

ug_filter_1pole::ug_filter_1pole()
{
    // Silent until the filter is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_filter_1pole::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &pitch);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome lowPassRegistered =
    registerModuleLegacy(L"1 Pole LP", 458, 301, &ug_filter_1pole::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome highPassRegistered =
    registerModuleLegacy(L"1 Pole HP", 501, 301, &ug_filter_1pole_hp::CreateInstance, 0x100);
} // namespace
