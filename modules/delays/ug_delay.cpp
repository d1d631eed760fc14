#include "modules/delays/ug_delay.h"

#include "engine/EngineModuleRegistration.h"

namespace
{
constexpr const wchar_t* delayTimeHint = L"Max delay time in Seconds. Limited to maximum 10s.";
constexpr const wchar_t* interpolateHint = L"Provides smoother modulation of delay time, but increases CPU load";
} // namespace

ug_delay::ug_delay()
{
    // Silent until the delay line is written.
    SetProcessRoutine(&ug_base::SleepIfIdle);
}

void ug_delay::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Modulation", DR_IN, DT_FSAMPLE, L"5", L"5,-5,5,-5", 0x1,
                       L"Varies the delay time dynamically ( -5V to +5V )", &modulation);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTime, L"Delay Time (secs)", DR_IN, DT_FLOAT, L"0.25", L"", 0x40000, delayTimeHint,
                       nullptr);
    AddInterfaceObject(pins, &interpolate, L"Interpolate Output", DR_IN, DT_BOOL, L"0", L"", 0x40000, interpolateHint,
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Feedback", DR_IN, DT_FSAMPLE, L"0", L"10,0,10,0", 0x1, L"", &feedback);
}

void ug_delay2::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Signal In", DR_IN, DT_FSAMPLE, L"", L"", 0x200, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Modulation", DR_IN, DT_FSAMPLE, L"10", L"10,0,10,0", 0x1,
                       L"Varies the delay time dynamically ( 0 to 10V )", &modulation);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTime, L"Delay Time (secs)", DR_IN, DT_FLOAT, L"1.0", L"", 0x40000, delayTimeHint,
                       nullptr);
    AddInterfaceObject(pins, &interpolate, L"Interpolate Output", DR_IN, DT_BOOL, L"0", L"", 0x40000, interpolateHint,
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Feedback", DR_IN, DT_FSAMPLE, L"0", L"10,0,10,0", 0x1, L"", &feedback);
}

namespace
{
[[maybe_unused]] const RegisterOutcome delayRegistered =
    registerModuleLegacy(L"Delay", 417, 32829, &ug_delay::CreateInstance, 0x100);
[[maybe_unused]] const RegisterOutcome delay2Registered =
    registerModuleLegacy(L"Delay2", 517, 317, &ug_delay2::CreateInstance, 0x100);
} // namespace
