#pragma once
// Compares two signals and outputs one of two chosen levels: "Hi Out Val" while A is above B,
// else "Lo Out Val".

#include "engine/ug_base.h"

#include <cstdint>

class ug_comparator : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_comparator(); }           // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    // Process routines by which inputs stream; the levels are read at each span's start.
    void ProcessBoth(int32_t start, int32_t count);    // [audio thread]
    void ProcessStreamA(int32_t start, int32_t count); // [audio thread] B read once per span
    void ProcessStreamB(int32_t start, int32_t count); // [audio thread] A read once per span
    void ProcessStatic(int32_t start, int32_t count);  // [audio thread]

    float* inputA = nullptr;
    float* inputB = nullptr;
    float* output = nullptr;
    float hiOutValue = 0.0f; // volts
    float loOutValue = 0.0f; // volts
};
