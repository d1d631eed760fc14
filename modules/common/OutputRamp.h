#pragma once
// Moves an audio output from its current value to a target over a number of samples without a
// click, reports the output's streaming state at the samples where the move starts and ends, and
// tells its owner when the move is over. Owned by value by the module whose output it drives;
// every operation runs on the audio thread.

#include <cstdint>

class UPlug;

struct OutputRamp
{
    enum Curve : int32_t
    {
        step = 0,
        linear = 1,
        smooth = 2, // cubic: zero slope at both ends
    };

    // [audio thread] Binds the ramp to the output it drives (at the owner's Open).
    void Bind(UPlug* output);
    // [audio thread] Starts a move to `x` at sample time `time`, taking `steps` samples.
    void SetTarget(int64_t time, float x, int32_t steps);
    // [audio thread] Writes the span's samples: true while still moving, false once the target was
    // reached within the span.
    bool Render(int32_t start, int32_t count);
    // [audio thread] The owner's per-span rule: a moving ramp renders; a ramp that has just
    // arrived writes its value for one more block (`blockSize`); false when the ramp neither moved
    // nor held in this span, so the owner may sleep.
    bool Process(int32_t start, int32_t count, int32_t blockSize);

    float value = 0.0f; // the output at the end of the last rendered span
    UPlug* plug = nullptr;
    int32_t rampLength = 4; // steps an owner passes for a move of its own choosing
    int32_t curve = linear;
    int32_t hold = 0; // samples the settled value is still to be written
    float* samples = nullptr;
    bool settled = true;
    float difference1 = 0.0f;
    float difference2 = 0.0f;
    float difference3 = 0.0f;
    float running = 0.0f; // the sample to write next
    int32_t stepsLeft = 0;
    float target = 0.0f;
};
