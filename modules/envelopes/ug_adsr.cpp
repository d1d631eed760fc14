/*
 * Sets up the shared segment engine as an attack-decay-sustain-release envelope: the constructor
 * fixes the shape, and Open connects the pins to the segments that read them.
 */
#include "modules/envelopes/ug_adsr.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"

ug_adsr::ug_adsr()
{
    // Segment 1 is both the decay and the hold: the engine stays there while the gate is high and
    // moves to segment 2 when it falls.
    sustainSegment = 1;
    lastSegment = 2;
    constantLevels[0] = 1.0f;
    constantLevels[2] = 0.0f;
}

void ug_adsr::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"Gate", DR_IN, DT_FSAMPLE, L"1", L"", 0x1,
                       L"Triggers the Attack phase when greater then 0 V ", &gate);
    AddInterfaceObject(pins, nullptr, L"Attack", DR_IN, DT_FSAMPLE, L"0", L"", 0x1,
                       L"Controls the rate of the attack, 0 V is quickest, 10 V slowest", nullptr);
    AddInterfaceObject(pins, nullptr, L"Decay", DR_IN, DT_FSAMPLE, L"5", L"", 0x1, L"The Decay rate", nullptr);
    AddInterfaceObject(pins, nullptr, L"Sustain", DR_IN, DT_FSAMPLE, L"7", L"", 0x1,
                       L"The 'hold' level, while the gate is high (key is down)", nullptr);
    AddInterfaceObject(pins, nullptr, L"Release", DR_IN, DT_FSAMPLE, L"4", L"", 0x1, L"The Release rate", nullptr);
    AddInterfaceObject(pins, nullptr, L"Overall Level", DR_IN, DT_FSAMPLE, L"10", L"", 0x1,
                       L"Controls the overall output level.  Handy for adding Velocity sensitivity", &overall);
    AddInterfaceObject(pins, nullptr, L"Signal Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
}

int32_t ug_adsr::Open()
{
    // The tables are indexed by segment and must be filled before the base Open, which already
    // sets up a segment from them. Segment 0 gets no level plug, so its target is the constant
    // 1.0.
    ratePlugs[0] = GetPlug(PN_ATTACK);
    ratePlugs[1] = GetPlug(PN_DECAY);
    ratePlugs[2] = GetPlug(PN_RELEASE);
    levelPlugs[1] = GetPlug(PN_SUSTAIN);
    return ug_envelope_base::Open();
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"ADSR", 402, 144, &ug_adsr::CreateInstance, 0x100);
} // namespace
