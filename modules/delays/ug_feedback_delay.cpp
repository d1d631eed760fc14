#include "modules/delays/ug_feedback_delay.h"

#include "engine/EngineModuleRegistration.h"

void ug_feedback_delay::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Audio In", DR_IN, DT_FSAMPLE, L"0", L"", 0x200, L"", &input);
    AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"5", L"", 0, L"", &output);
    AddInterfaceObject(pins, &delayTimeOut, L"Delay Time Out", DR_OUT, DT_FLOAT, L"", L"", 0,
                       L"The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).", nullptr);
    AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered = registerModuleNamed(
    L"Feedback Delay", L"Feedback - Volts", L"Special/Feedback", &ug_feedback_delay::CreateInstance, 0x20100);
} // namespace
