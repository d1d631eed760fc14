#pragma once
// Summing module ("Float Adder2") that the engine puts where several audio wires meet one input,
// and the base of the voice helpers that sum voices. Its first plug is the output, the others are
// inputs. Static inputs are summed once; streaming inputs are added sample by sample.

#include "engine/ug_base.h"

#include <vector>

class ug_adder2 : public ug_base
{
public:
    ug_adder2();
    static ug_base* CreateInstance() { return new ug_adder2(); }               // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // [build thread] Wires one more source: when the last input is already wired, a further
    // input copying its description is added first.
    virtual void ConnectInput(UPlug* from);

    // [audio thread] Sorts the inputs into streaming buffers and the sum of the static ones.
    void Recalculate();

    // Process routines. [audio thread]
    void ProcessStatic(int32_t bufferOffset, int32_t sampleFrames);
    void ProcessStreaming(int32_t bufferOffset, int32_t sampleFrames);

    float staticSum = 123456.789f; // so the first evaluation always counts as a change
    std::vector<const float*> streamingInputs;

private:
    // [audio thread] Whether a streaming input's samples of the span overlap the output's.
    bool OutputSharesAnInput(const float* out, int32_t sampleFrames, int32_t bufferOffset) const;
    // [audio thread] The sums of the whole sixteens of the span; answers the samples done.
    int32_t SumInRegisters(float* out, int32_t bufferOffset, int32_t sampleFrames) const;
};
