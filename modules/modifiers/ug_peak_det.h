#pragma once
// Follows the level of a signal with an attack and a decay rate ("Peak Follower"): a rate in
// volts is the time constant in milliseconds.

#include "engine/ug_base.h"

#include <cstdint>

class ug_peak_det : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_peak_det(); }             // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    double Coefficient(float rate); // [audio thread]

    // Process routines. [audio thread]
    void ProcessModulated(int32_t start, int32_t count); // a rate streams
    void ProcessStreaming(int32_t start, int32_t count); // the input streams, fixed rates
    void ProcessStatic(int32_t start, int32_t count);    // a static input, read once per span
    void Settled(int32_t start, int32_t count);

    double level = 0.0;
    float* signalIn = nullptr;
    float* attack = nullptr;
    float* decay = nullptr;
    float* signalOut = nullptr;
    double attackCoefficient = 0.0;
    double decayCoefficient = 0.0;
};
