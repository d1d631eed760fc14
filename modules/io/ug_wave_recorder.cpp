#include "modules/io/ug_wave_recorder.h"

#include "engine/EngineModuleRegistration.h"
#include "modules/io/WaveFileHint.h"

ug_wave_recorder::ug_wave_recorder()
{
    flags |= UGF_POLYPHONIC_AGREGATOR;
    // Writes nothing until the WAVE writer is built.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_wave_recorder::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Left (Mono)", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &leftInput);
    AddInterfaceObject(pins, nullptr, L"Right", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &rightInput);
    AddInterfaceObject(pins, &fileName, L"File Name", DR_IN, DT_TEXT, L"Wavefile", L"wav", 0x10, waveFileNameHint,
                       nullptr);
    AddInterfaceObject(pins, &format, L"Format", DR_IN, DT_ENUM, L"0", L"16 bit, 32 bit float", 0x40000,
                       L"Sets the file format", nullptr);
    AddInterfaceObject(pins, &timeLimit, L"Time Limit", DR_IN, DT_DOUBLE, L"4", L"", 0x40000,
                       L"Sets length of WAV file, in seconds", nullptr);
    AddInterfaceObject(pins, &playAfterWriting, L"Play Wavefile", DR_IN, DT_BOOL, L"0", L"", 0x40100,
                       L"Plays sound once it is written to file", nullptr);
    AddInterfaceObject(pins, &reportStatistics, L"Report Stats", DR_IN, DT_BOOL, L"0", L"", 0x40000,
                       L"After writing to File, shows efficiency statistics", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Wave Recorder", 523, 323, &ug_wave_recorder::CreateInstance, 0x100);
} // namespace
