#include "modules/delays/ug_delay.h"

#include "engine/EngineModuleRegistration.h"

ug_delay::ug_delay()
{
    // Silent until the delay line is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_delay::ListPins(InterfaceObjectArray& pins)
{
    ListDelayPins(pins, L"5", L"5,-5,5,-5", L"Varies the delay time dynamically ( -5V to +5V )", L"0.25");
}

void ug_delay2::ListPins(InterfaceObjectArray& pins)
{
    ListDelayPins(pins, L"10", L"10,0,10,0", L"Varies the delay time dynamically ( 0 to 10V )", L"1.0");
}

void ug_delay::ListDelayPins(InterfaceObjectArray& pins, const wchar_t* modulationDefault,
                             const wchar_t* modulationList, const wchar_t* modulationHint,
                             const wchar_t* delayTimeDefault)
{
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Modulation", DR_IN, DT_FSAMPLE, modulationDefault, modulationList, 0x1,
                       modulationHint, &modulation);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTime, L"Delay Time (secs)", DR_IN, DT_FLOAT, delayTimeDefault, L"", 0x40000,
                       L"Max delay time in Seconds. Limited to maximum 10s.", nullptr);
    AddInterfaceObject(pins, &interpolate, L"Interpolate Output", DR_IN, DT_BOOL, L"0", L"", 0x40000,
                       L"Provides smoother modulation of delay time, but increases CPU load", nullptr);
    AddInterfaceObject(pins, nullptr, L"Feedback", DR_IN, DT_FSAMPLE, L"0", L"10,0,10,0", 0x1, L"", &feedback);
}

namespace
{
[[maybe_unused]] const RegisterOutcome delayRegistered =
    registerModuleLegacy(L"Delay", 417, 32829, &ug_delay::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome delay2Registered =
    registerModuleLegacy(L"Delay2", 517, 317, &ug_delay2::CreateInstance, 0x100);
} // namespace
