#pragma once
// An audio output that glides to each new value: a linear ramp, an adaptive linear ramp that speeds
// up when retriggered, or a cubic ease; it reports itself static once it has arrived.

#include "sdk/MpPin.h"

#include <cstdint>

class SmartAudioPin : public AudioOutPin
{
public:
    // The pin's own filling routine for one stretch of its buffer.
    using OutputProcess = void (SmartAudioPin::*)(int32_t blockPosition, int32_t sampleFrames);

    // [audio thread] Fills this stretch of the buffer; the owner calls it from its sub-process.
    void subProcess(int32_t blockPosition, int32_t sampleFrames)
    {
        (this->*outputProcess_)(blockPosition, sampleFrames);
    }

    void setTransitionTime(double samples); // [audio thread]
    // [audio thread] 0 linear, 2 adaptive linear, any other value a cubic ease; sets a 15 ms ramp.
    void setCurveType(int32_t curve);
    void setValue(float value, int32_t blockPosition = -1);        // [audio thread]
    void setValueInstant(float value, int32_t blockPosition = -1); // [audio thread]
    // [audio thread] Holds the value for the transition time, then drops to 0.
    void pulse(float value, int32_t blockPosition = -1);

    double getCurrentValue() const { return current_; } // [audio thread]
    double getTargetValue() const { return target_; }   // [audio thread]
    double getRate() const { return rate_; }            // [audio thread]

private:
    void processFirst(int32_t blockPosition, int32_t sampleFrames);
    void processConstant(int32_t blockPosition, int32_t sampleFrames);
    void processLinear(int32_t blockPosition, int32_t sampleFrames);
    void processCubic(int32_t blockPosition, int32_t sampleFrames);
    void processPulse(int32_t blockPosition, int32_t sampleFrames);
    // The rest of the stretch holds the target from `from` on, reported static there.
    void arrive(int32_t blockPosition, int32_t from, int32_t end);
    int32_t position(int32_t blockPosition) const;

    OutputProcess outputProcess_ = &SmartAudioPin::processFirst;
    double transitionTime_ = 40.0;
    double rate_ = 1.0 / 40.0;
    double current_ = 0.0;
    double target_ = 0.0;
    double increment_ = 0.0;
    int32_t curve_ = 1;
    double first_ = 0.0;
    double second_ = 0.0;
    double third_ = 0.0;
    int32_t stepsLeft_ = 0;
    double fastestRate_ = 0.0;
    double slowestRate_ = 0.0;
    bool rampRunning_ = false; // a linear ramp is under way
    bool processedOnce_ = false;
};
