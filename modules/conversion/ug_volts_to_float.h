#pragma once
// "VoltsToFloat" and "VoltsToFloat2": measure an audio signal (level, peak, RMS, DC, clipping)
// and report the result as a float a few times a second. The engine puts a "VoltsToFloat2"
// where an audio output feeds a float input. Pins come from the shared static record, so the
// classes bind them by pin id.

#include "engine/ug_base.h"

#include <cstdint>

class ug_volts_to_float : public ug_base
{
public:
    enum Response : int16_t
    {
        dbVu = 0,
        dbPpm = 1,
        dbPeak = 2,
        dbHeadroom = 3,
        voltsDcFast = 4,
        voltsDcAverage = 5,
        voltsRms = 6,
        clipDetect = 7,
    };

    // Pin ids of the static record.
    enum Pin : int32_t
    {
        pinVoltsIn = 0,
        pinResponse = 1,
        pinUpdateRate = 2,
        pinFloatOut = 3,
    };

    ug_volts_to_float();
    static ug_base* CreateInstance() { return new ug_volts_to_float(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]

    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    int32_t Open() override;                                                   // [audio thread]
    void AssignPlugVariable(int32_t pinId, UPlug* plug) override;              // [build thread]

    // Measuring routines, one per kind of response. [audio thread]
    void FollowRms(int32_t bufferOffset, int32_t sampleFrames);
    void FollowPeak(int32_t bufferOffset, int32_t sampleFrames);
    void FollowAverage(int32_t bufferOffset, int32_t sampleFrames);
    void DetectClip(int32_t bufferOffset, int32_t sampleFrames);

    // [audio thread] The periodic report, a deferred call.
    static void Update(ug_base* module, EngineEvent* e);

private:
    void SetResponse();
    void SetUpdateInterval();
    void ReportInputNow();

    float lastReported = 0.0f;
    int16_t response = voltsDcFast;
    float* input = nullptr;
    float floatOut = 0.0f;
    bool settled = false;
    bool updateScheduled = false;
    ProcessRoutine measure = &ug_base::DoNothing;
    int32_t updateInterval = 1;
    float attack = 0.0f;
    float release = 0.0f;
    float level = 0.0f;
    int16_t updateRate = 10; // Hz
    float meanSquare = 0.0f;
    float meanSquareCoefficient = 0.0f;
};

// The converter the engine inserts: it does not gather the voices.
class ug_volts_to_float2 : public ug_volts_to_float
{
public:
    ug_volts_to_float2();
    static ug_base* CreateInstance() { return new ug_volts_to_float2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }               // [build thread]
};
