#pragma once
// Emits a pulse of a set length on each rising edge of its input; an edge during a pulse is
// ignored.

#include "engine/ug_base.h"

#include <cstdint>
#include <limits>

class ug_monostable : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_monostable(); }           // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // The pulse length in samples for a length of `samples` (sample rate times the pin's sample):
    // at least one sample (also for NaN), at most 2^31 - 1. [any thread]
    static int32_t PulseSamples(float samples);

private:
    void Process(int32_t start, int32_t count); // [audio thread]
    void TriggerCheck();                        // [audio thread] at the current block position
    void EndPulse();                            // [audio thread]

    static constexpr int64_t noPulse = std::numeric_limits<int64_t>::max();

    float* signalIn = nullptr;
    float* pulseLength = nullptr;
    float* signalOut = nullptr;
    int64_t pulseEnd = noPulse;
    bool inputHigh = false;
    float outputValue = 0.0f;
    uint8_t inputState = 0;
};
