#include "modules/mixers/ug_cross_fade.h"

#include "engine/EngineModuleRegistration.h"

void ug_cross_fade::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Input A", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"", &samples[0]);
    AddInterfaceObject(pins, nullptr, L"Input B", DR_IN, DT_FSAMPLE, L"0", L"", 512, L"", &samples[3]);
    AddInterfaceObject(pins, nullptr, L"Mix", DR_IN, DT_FSAMPLE, L"0", L"5,-5,5,-5", 1,
                       L"Varies the mix from +5V - Input A, to -5V - Input B", &samples[1]);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &samples[2]);
    AddInterfaceObject(pins, &fadeLaw, L"Fade Law", DR_IN, DT_ENUM, L"1",
                       L"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root", 0x40000,
                       L"Chooses different cross fade laws", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"X-Mix", 442, 303, &ug_cross_fade::CreateInstance, 0x100);
} // namespace
