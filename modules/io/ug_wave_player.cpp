#include "modules/io/ug_wave_player.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/io/WaveFileHint.h"

ug_wave_player::ug_wave_player()
{
    // Silent until playback is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_wave_player::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Gate", DR_IN, DT_FSAMPLE, L"10", L"", 0x1, L"Triggers wave file playback",
                       &gate);
    AddInterfaceObject(pins, nullptr, L"Pitch Shift", DR_IN, DT_FSAMPLE, L"5", L"100, 0, 10, 0", 0x1,
                       L"1 Volt per Octave, 5V = Original Pitch", &pitch);
    AddInterfaceObject(pins, nullptr, L"Left Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &leftOut);
    AddInterfaceObject(pins, nullptr, L"Right Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &rightOut);
    AddInterfaceObject(pins, &fileName, L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10, waveFileNameHint,
                       nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Wave Player", 522, 323, &ug_wave_player::CreateInstance, 0x100);
} // namespace
