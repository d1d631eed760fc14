#pragma once
// "WB MIDI to CV 2": per voice, "Trigger", "Gate", "Pitch", "Velocity" and "Aftertouch" from the
// private inputs the container's voice handling sets (the engine puts a MIDI-CV redirect in front
// of its "MIDI In"). Pitch glides by a linear ramp and bends by a ramp that speeds up when moved in
// small steps. A module-SDK class.

#include "sdk/LinearRamp.h"
#include "sdk/MpBase2.h"
#include "sdk/MpPin.h"
#include "sdk/SmartAudioPin.h"

#include <cstdint>
#include <limits>

class MidiToCv2 : public MpBase2
{
public:
    MidiToCv2();
    static void* CreateInstance(); // [build thread] the registry's factory

    int32_t open() override;            // [build thread]
    void onSetPins() override;          // [audio thread]
    void ProcessSpan(int sampleFrames); // [audio thread]

    // Glide length for "Portamento" (volts / 10 of the host control) over a distance of octaves;
    // at least one sample, and capped where the time would not fit a sample count.
    static double GlideSamples(float portamento, float sampleRate, double distance);

private:
    bool Held() const;
    void ReportGate();

    MidiInPin midiIn_;
    MpControlPin<int32_t, MP_IN, MP_ENUM> channel_;
    SmartAudioPin trigger_;
    AudioOutPin gate_;
    AudioOutPin pitch_;
    SmartAudioPin velocity_;
    SmartAudioPin aftertouch_;
    FloatInPin voiceActive_;
    FloatInPin voiceGate_;
    FloatInPin voiceTrigger_;
    FloatInPin voiceVelocity_;
    FloatInPin voicePitch_;
    IntInPin voiceId_;
    FloatInPin bender_;
    FloatInPin holdPedal_;
    FloatInPin sostenutoPedal_;
    FloatInPin glideStartPitch_;
    IntInPin allocationMode_;
    FloatInPin portamento_;
    FloatInPin benderRange_;
    FloatInPin voiceAftertouch_;
    FloatInPin channelPressure_;
    FloatInPin voiceBender_;

    float gateOut_ = 0.0f;
    float lastGate_ = 0.0f;
    bool aftertouchSeen_ = false;
    bool pressureSeen_ = false;
    bool first_ = true;
    LinearRamp glide_;
    double bendIncrement_ = 0.0;
    double bendCurrent_ = std::numeric_limits<double>::max(); // unset
    double bendTarget_ = 0.0;
    double bendRate_ = 0.0;
    double fastestBendRate_ = 0.0;
    double slowestBendRate_ = 0.0;
};
