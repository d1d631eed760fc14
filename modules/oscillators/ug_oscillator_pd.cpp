#include "modules/oscillators/ug_oscillator_pd.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"

ug_oscillator_pd::ug_oscillator_pd()
{
    // Silent until the transfer curves are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_oscillator_pd::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"1 Volt per Octave, 5V = Middle A", &pitch);
    AddInterfaceObject(pins, nullptr, L"Modulation Depth", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%", &modulationDepth);
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &audioOut);
    AddInterfaceObject(pins, &wave1, L"Wave1", DR_IN, DT_ENUM, L"0",
                       L"Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1, L"Selects different wave shapes",
                       nullptr);
    AddInterfaceObject(pins, &wave2, L"Wave2", DR_IN, DT_ENUM, L"0",
                       L"None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1,
                       L"Selects different wave shapes", nullptr);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40000, freqScaleHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Phase Dist Osc", 32822, 32820, &ug_oscillator_pd::CreateInstance, 0x100);
} // namespace
