#pragma once
// "Delay" and "Delay2": audio delay lines with feedback, a delay time of at most 10 s and a
// modulation input that scales the delay, optionally with linear interpolation of the read
// position. They differ only in the modulation convention and their defaults: "Delay" delays by
// the full time at +5 V and none at -5 V, "Delay2" by the full time at 10 V and none at 0 V.

#include "engine/ug_base.h"

#include <cstdint>
#include <memory>

class ug_delay : public ug_base
{
public:
    static ug_base* CreateInstance() { return new ug_delay(); }                // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    // The set delay in samples for a delay time in seconds at a sample rate: at least 1 (also for
    // NaN), at most ten seconds' worth. [any thread]
    static int32_t DelaySamples(float sampleRate, float seconds);

protected:
    // The two kinds differ only in the modulation pin and the default delay time.
    void ListDelayPins(InterfaceObjectArray& pins, const wchar_t* modulationDefault, const wchar_t* modulationList,
                       const wchar_t* modulationHint, const wchar_t* delayTimeDefault);

    float modulationOffset = 0.5f; // the modulation sample that gives the full delay

private:
    void ResizeBuffer(); // [audio thread]
    // One of the eight process variants: which values are read per sample. [audio thread]
    template <bool Interpolate, bool ModulationStreams, bool FeedbackStreams>
    void ProcessVariant(int32_t start, int32_t count);
    void TailWatch(int32_t start, int32_t count); // [audio thread]

    float delayTime = 0.0f; // seconds
    bool interpolate = false;
    int32_t writePosition = 0;
    int32_t delaySamples = 1;        // N
    int32_t bufferLength = 2;        // L = N + 1
    std::unique_ptr<float[]> buffer; // L + 1 entries: the last one is the wrap copy of entry 0
    float* input = nullptr;
    float* modulation = nullptr;
    float* output = nullptr;
    float* feedback = nullptr;
    ProcessRoutine savedRoutine = &ug_base::DoNothing;
    float lastOutput = 0.0f;
};

class ug_delay2 : public ug_delay
{
public:
    ug_delay2() { modulationOffset = 1.0f; }
    static ug_base* CreateInstance() { return new ug_delay2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;          // [any thread]
};
