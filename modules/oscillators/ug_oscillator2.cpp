#include "modules/oscillators/ug_oscillator2.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/common/FreqScaleList.h"

ug_oscillator2::ug_oscillator2()
{
    // Silent until the wave-table generators are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_oscillator2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"1 Volt per Octave, 5V = Middle A", &pitch);
    AddInterfaceObject(pins, nullptr, L"Pulse Width", DR_IN, DT_FSAMPLE, L"5", L"", 0x1,
                       L"Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &pulseWidth);
    AddInterfaceObject(pins, &waveform, L"Waveform", DR_IN, DT_ENUM, L"1",
                       L"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 0x1,
                       L"Selects different wave shapes", nullptr);
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", &audioOut);
    AddInterfaceObject(pins, nullptr, L"Sync", DR_IN, DT_FSAMPLE, L"0", L"100, 0, 5, -5", 0x1,
                       L"Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly "
                       L"sound.",
                       &sync);
    AddInterfaceObject(pins, nullptr, L"Phase Mod", DR_IN, DT_FSAMPLE, L"0", L"100, 0, 10, 0", 0x1,
                       L"Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work "
                       L"on Pulse waveform.",
                       &phaseMod);
    AddInterfaceObject(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", freqScaleList, 0x40000, freqScaleHint,
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"PM Depth", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"Varies the phase modulation depth (0 to 10 Volts)", &pmDepth);
    AddInterfaceObject(pins, &smoothPeaks, L"Smooth Peaks (Gibbs Effect)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' "
                       L"though.",
                       nullptr);
    AddInterfaceObject(pins, &syncCrossfade, L"Sync X-Fade (Anti Alias)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
                       L"Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on "
                       L"phase sync (usefull for phase modulation patches)",
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Oscillator", 32819, 32820, &ug_oscillator2::CreateInstance, 0x100);
} // namespace
