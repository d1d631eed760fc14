#pragma once
// "X-Mix": cross-fades between two inputs by a mix voltage, on the fields and curves of "Pan".

#include "modules/mixers/ug_pan.h"

class ug_cross_fade : public ug_pan
{
public:
    static ug_base* CreateInstance() { return new ug_cross_fade(); }           // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // Process routines. [audio thread]
    void ProcessFixed(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessFixedAndCountDown(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessModulated(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessModulatedLinear(int32_t bufferOffset, int32_t sampleFrames);

private:
    template <bool EqualIntensity> void Modulate(int32_t bufferOffset, int32_t sampleFrames);
};
