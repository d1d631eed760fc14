// "WB MIDI to CV 2" on its per-voice inputs, as the container's voice handling sets them.

#include "modules/midi/MidiToCv2.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <limits>

using namespace wbtest;

namespace
{
// The numbers are the module's own pin indexes, passed to the rig as they stand. Pins 2 to 6 are
// outputs; those from 7 on are inputs.
enum Pin
{
    pinTrigger = 2,
    pinGate = 3,
    pinPitch = 4,
    pinVelocity = 5,
    pinAftertouch = 6,
    pinVoiceActive = 7,
    pinVoiceGate = 8,
    pinVoiceTrigger = 9,
    pinVoiceVelocity = 10,
    pinVoicePitch = 11,
    pinBender = 13,
    pinHoldPedal = 14,
    pinGlideStartPitch = 16,
    pinAllocationMode = 17,
    pinPortamento = 18,
    pinBenderRange = 19,
    pinVoiceAftertouch = 20,
    pinChannelPressure = 21,
};

struct Cv2Rig
{
    // The bender range is set before Open and so counts as a start value. The run of one block
    // afterwards leaves the clock at 64, so the first Run of a test returns sample 64 + i at index
    // i.
    Cv2Rig()
    {
        for (int32_t pin : {pinTrigger, pinGate, pinPitch, pinVelocity, pinAftertouch})
            rig.ConnectOutput(pin);
        rig.SetFloat(pinBenderRange, 2.0f);
        rig.Open();
        rig.RunOutputs(64, {});
    }
    // Sends a whole voice start with one time stamp. The trigger carries a running count, so a
    // second start sends a value that differs from the first.
    void Start(float pitchVolts, float glideStartVolts, int64_t time)
    {
        rig.SetFloat(pinVoiceActive, 1.0f, time);
        rig.SetFloat(pinVoiceVelocity, 8.0f, time);
        rig.SetFloat(pinVoicePitch, pitchVolts, time);
        rig.SetFloat(pinGlideStartPitch, glideStartVolts, time);
        rig.SetFloat(pinVoiceGate, 1.0f, time);
        rig.SetFloat(pinVoiceTrigger, ++triggers, time);
    }
    std::map<int32_t, std::vector<float>> Run(int32_t samples)
    {
        return rig.RunOutputs(samples, {pinTrigger, pinGate, pinPitch, pinVelocity, pinAftertouch});
    }
    ModuleRig rig{L"WB MIDI to CV 2", 64, 44100.0f};
    float triggers = 0.0f;
};
} // namespace

TEST(MidiToCv2, AVoiceStartsAtItsPitchWithItsVelocityAndATriggerPulse)
{
    Cv2Rig v;
    // Sample 69 is index 5 of the block that starts at 64. Inputs are in volts and outputs in
    // levels of a tenth: 6 V is expected as 0.6, velocity 8 V as 0.8.
    v.Start(6.0f, 6.0f, 64 + 5);
    const auto out = v.Run(64);
    EXPECT_EQ(out.at(pinPitch)[5], 0.6f); // a glide of length 0 takes one step
    EXPECT_EQ(out.at(pinVelocity)[5], 0.8f);
    EXPECT_EQ(out.at(pinGate)[4], 0.0f);
    EXPECT_EQ(out.at(pinGate)[5], 1.0f);
    EXPECT_EQ(out.at(pinTrigger)[5], 1.0f);
    // 0.5 ms at 44100 Hz is 22.05 samples, cut to 22: the pulse covers indexes 5 to 26 and is gone
    // at 27.
    EXPECT_EQ(out.at(pinTrigger)[5 + 21], 1.0f);
    EXPECT_EQ(out.at(pinTrigger)[5 + 22], 0.0f); // 0.5 ms
}

TEST(MidiToCv2, ALegatoNoteGlidesAtConstantRate)
{
    Cv2Rig v;
    v.rig.SetFloat(pinPortamento, 5.0f);
    v.Start(6.0f, 6.0f, 64);
    v.Run(64);
    // Pitch moves with no new trigger, which makes the note legato. A tenth of a second is 4410
    // samples, so index 2205 is halfway from 0.6 to 0.7, and 4411 must hold the target exactly.
    v.rig.SetFloat(pinGlideStartPitch, 6.0f, 128);
    v.rig.SetFloat(pinVoicePitch, 7.0f, 128); // one octave: 10^(2 - 3) s
    const std::vector<float> pitch = v.Run(8192).at(pinPitch);
    EXPECT_NEAR(pitch[2205], 0.65f, 1e-4f);
    EXPECT_LT(pitch[4408], 0.7f);
    EXPECT_EQ(pitch[4411], 0.7f);
}

TEST(MidiToCv2, ATriggerWhileTheVoiceIsTakenAwayGivesNoPulse)
{
    Cv2Rig v;
    // Active stands at 0.5 instead of 1 when the trigger value changes.
    v.rig.SetFloat(pinVoiceActive, 0.5f, 64);
    v.rig.SetFloat(pinVoiceTrigger, 7.0f, 64);
    const auto out = v.Run(64);
    for (float x : out.at(pinTrigger))
        ASSERT_EQ(x, 0.0f);
}

TEST(MidiToCv2, PolyphonicAftertouchTakesOverFromChannelPressureForGood)
{
    Cv2Rig v;
    v.Start(5.0f, 5.0f, 64);
    // Pressure comes through at its own size, while the voice's aftertouch is in volts, 5 V giving
    // 0.5. Reading the last of 2048 samples checks where the output settles, not its path there.
    v.rig.SetFloat(pinChannelPressure, 0.25f, 64 + 10);
    EXPECT_NEAR(v.Run(2048).at(pinAftertouch).back(), 0.25f, 1e-6f);
    v.rig.SetFloat(pinVoiceAftertouch, 5.0f, v.rig.Now());
    EXPECT_NEAR(v.Run(2048).at(pinAftertouch).back(), 0.5f, 1e-6f);
    v.rig.SetFloat(pinChannelPressure, 0.9f, v.rig.Now());
    EXPECT_NEAR(v.Run(2048).at(pinAftertouch).back(), 0.5f, 1e-6f);
}

TEST(MidiToCv2, TheHoldPedalKeepsTheGateUp)
{
    Cv2Rig v;
    v.Start(5.0f, 5.0f, 64);
    // The gate input falls at 80 with the pedal down, so the output must stay up until the pedal
    // lifts at 100, index 36.
    v.rig.SetFloat(pinHoldPedal, 10.0f, 70);
    v.rig.SetFloat(pinVoiceGate, 0.0f, 80);
    v.rig.SetFloat(pinHoldPedal, 0.0f, 100);
    const std::vector<float> gate = v.Run(64).at(pinGate);
    EXPECT_EQ(gate[80 - 64], 1.0f);
    EXPECT_EQ(gate[99 - 64], 1.0f);
    EXPECT_EQ(gate[100 - 64], 0.0f);
}

TEST(MidiToCv2, ALargeBendJumpRampsOverAMillisecondASmallStepSlower)
{
    Cv2Rig v;
    v.Start(5.0f, 5.0f, 64);
    v.Run(64);
    // A jump of more than 0.45 (bender 1 at a range of 60 semitones) ramps over 1 ms.
    v.rig.SetFloat(pinBenderRange, 60.0f, 128);
    // 60 semitones are five octaves, or 0.5, which takes the pitch from 0.5 to 1.0. One
    // millisecond is 44.1 samples: index 30 is still on the ramp, index 50 past it.
    v.rig.SetFloat(pinBender, 1.0f, 128);
    const std::vector<float> pitch = v.Run(128).at(pinPitch);
    EXPECT_LT(pitch[30], 1.0f);
    EXPECT_NEAR(pitch[50], 1.0f, 1e-6f); // 44 samples

    // A step of 0.05: the start rate (15 ms) sped up by 1.05.
    v.rig.SetFloat(pinBender, 0.9f, v.rig.Now());
    const std::vector<float> small = v.Run(128).at(pinPitch);
    // 66.67 is 1 / 0.015 s. The step per sample is about 0.0000794, so after 100 steps, at index
    // 99, the pitch is near 0.9921.
    const double perSample = 0.05 * 66.66666666666667 * 1.05 / 44100.0;
    EXPECT_NEAR(small[99], 1.0 - 100 * perSample, 1e-4);
}

TEST(MidiToCv2, GlideLengthsAreBoundedSampleCounts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The length follows the distance: one octave at 5 V takes 0.1 s, two take twice that. At 30 V
    // the time would be 10^9 s, far beyond the 32-bit limit.
    EXPECT_DOUBLE_EQ(MidiToCv2::GlideSamples(5.0f, 44100.0f, 1.0), 4410.0);
    EXPECT_DOUBLE_EQ(MidiToCv2::GlideSamples(5.0f, 44100.0f, 2.0), 8820.0);
    EXPECT_EQ(MidiToCv2::GlideSamples(30.0f, 44100.0f, 1.0), 2147483647.0); // capped
    EXPECT_EQ(MidiToCv2::GlideSamples(1e30f, 44100.0f, 1.0), 2147483647.0);
    EXPECT_EQ(MidiToCv2::GlideSamples(nan, 44100.0f, 1.0), 1.0);
    EXPECT_EQ(MidiToCv2::GlideSamples(5.0f, 44100.0f, 0.0), 1.0); // no distance: one step
}
