#include "modules/filters/ug_filter_biquad.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"

ug_filter_biquad::ug_filter_biquad()
{
    // Silent until the ladder is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_filter_biquad::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &signal);
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &pitch);
    AddInterfaceObject(pins, nullptr, L"Resonance", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Emphasises the Cutoff frequency", &resonance);
    AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &output);
    AddInterfaceObject(pins, &mode, L"Mode", DR_IN, DT_ENUM, L"0", L"4 Pole LP", 0x100, L"Not used at present",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Boost/Cut", DR_IN, DT_FSAMPLE, L"0", L"10,-10,10,-10", 0x101,
                       L"For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &boostCut);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40001, freqScaleHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Moog Filter", 448, 301, &ug_filter_biquad::CreateInstance, 0x100);
} // namespace
