#include "modules/mixers/ug_pan.h"

#include "engine/EngineModuleRegistration.h"

ug_pan::ug_pan()
{
    // Silent until the gain curves are written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_pan::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"Audio signal input", &samples[0]);
    AddInterfaceObject(pins, nullptr, L"Pan", DR_IN, DT_FSAMPLE, L"0", L"5,-5,5,-5", 1, L"-5V = Left, +5V = Right",
                       &samples[1]);
    AddInterfaceObject(pins, nullptr, L"Left Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &samples[2]);
    AddInterfaceObject(pins, nullptr, L"Right Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &samples[3]);
    AddInterfaceObject(pins, nullptr, L"Volume", DR_IN, DT_FSAMPLE, L"8", L"", 1,
                       L"Controls the Volume of the input signal. 10 V = original volume, 0 V = silence", &samples[4]);
    AddInterfaceObject(pins, &fadeLaw, L"Fade Law", DR_IN, DT_ENUM, L"1",
                       L"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root", 0x40000,
                       L"Chooses different cross fade laws", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"Pan", 437, 303, &ug_pan::CreateInstance, 0x100);
} // namespace
