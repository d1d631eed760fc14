#pragma once
// Clips a signal between a high and a low limit; the high limit wins where they cross.

#include "engine/ug_base.h"

#include <cstdint>

class ug_clipper : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_clipper(); }              // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

private:
    void ProcessStreaming(int32_t start, int32_t count); // [audio thread]
    void ProcessStatic(int32_t start, int32_t count);    // [audio thread]

    float* signalIn = nullptr;
    float* hiLimit = nullptr;
    float* loLimit = nullptr;
    float* signalOut = nullptr;
};
