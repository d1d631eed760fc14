// "Midi to CV" fed on its per-voice inputs as the container's voice handling feeds them: the gate
// three samples after a note, pitch glides in constant time or rate, the bend ramp, the hold
// pedal, auto glide and the one-sample gate of a release due on the rising sample.

#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace wbtest;

namespace
{
enum Pin
{
    pinBendRange = 2,
    pinGate = 3,
    pinPitch = 4,
    pinVelocity = 5,
    pinPortamentoTime = 9,
    pinPolyphonyMode = 13,
    pinVoiceActive = 14,
    pinPortamentoRate = 15,
    pinAutoGlide = 16,
    pinVoiceGate = 18,
    pinVoiceTrigger = 19,
    pinVoiceVelocity = 20,
    pinVoicePitch = 21,
    pinBender = 24,
    pinPortamentoEnable = 25,
    pinHoldPedal = 26,
};

struct VoiceRig
{
    VoiceRig()
    {
        rig.ConnectOutput(pinGate);
        rig.ConnectOutput(pinPitch);
    }
    // A note as the container starts a voice: active, pitch and velocity in volts, gate, trigger.
    void Note(float pitchVolts, int64_t time, float velocityVolts = 8.0f, bool fresh = true)
    {
        if (fresh)
            rig.SetFloat(pinVoiceActive, 1.0f, time);
        rig.SetFloat(pinVoicePitch, pitchVolts, time);
        rig.SetFloat(pinVoiceVelocity, velocityVolts, time);
        rig.SetFloat(pinVoiceGate, 1.0f, time);
        rig.SetFloat(pinVoiceTrigger, ++triggers, time);
    }
    std::map<int32_t, std::vector<float>> Run(int32_t samples)
    {
        return rig.RunOutputs(samples, {pinGate, pinPitch, pinVelocity});
    }
    ModuleRig rig{L"Midi to CV", 64, 44100.0f};
    float triggers = 0.0f;
};

int32_t firstIndexAtLeast(const std::vector<float>& samples, float value)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] >= value)
            return static_cast<int32_t>(i);
    return -1;
}
} // namespace

TEST(MidiToCv, TheGateRisesThreeSamplesAfterTheNote)
{
    VoiceRig v;
    v.rig.Open();
    v.Note(6.0f, 10);
    const auto out = v.Run(64);
    const std::vector<float>& gate = out.at(pinGate);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(gate[i], 0.0f) << i;
    for (int i = 13; i < 64; ++i)
        EXPECT_EQ(gate[i], 1.0f) << i;
    EXPECT_EQ(out.at(pinPitch)[10], 0.6f);
    EXPECT_EQ(out.at(pinPitch)[63], 0.6f);
    EXPECT_EQ(out.at(pinVelocity)[10], 0.8f);
}

TEST(MidiToCv, AReleaseDueOnTheRisingSampleKeepsTheGateUpForOneSample)
{
    VoiceRig v;
    v.rig.SetEnum(pinPolyphonyMode, 0);
    v.rig.Open();
    v.Note(5.0f, 0);
    v.rig.SetFloat(pinHoldPedal, 10.0f, 10);
    v.rig.SetFloat(pinVoiceGate, 0.0f, 20); // the key is up; the pedal holds the note
    v.Run(64);
    // A glide that retriggers, and the pedal let go at the same instant: the rise and the fall are
    // both due three samples later.
    v.rig.SetFloat(pinPortamentoEnable, 10.0f, 70);
    v.rig.SetFloat(pinVoicePitch, 7.0f, 80);
    v.rig.SetFloat(pinHoldPedal, 0.0f, 80);
    const std::vector<float> gate = v.Run(64).at(pinGate);
    EXPECT_EQ(gate[80 - 64 - 1], 1.0f);
    EXPECT_EQ(gate[80 - 64], 0.0f); // dropped at once for the retrigger
    EXPECT_EQ(gate[82 - 64], 0.0f);
    EXPECT_EQ(gate[83 - 64], 1.0f); // up on the sample the release was due ...
    EXPECT_EQ(gate[84 - 64], 0.0f); // ... and down one sample later
    EXPECT_EQ(gate.back(), 0.0f);
}

TEST(MidiToCv, TwoVoltsOfPortamentoGlideInAboutTenMilliseconds)
{
    // 2^(2 - 8.666667) s = 9.84 ms, 434 samples at 44.1 kHz, for any interval in constant time;
    // in constant rate that is the time of one octave.
    struct Case
    {
        int16_t rate;
        float toVolts;
        int32_t samples;
    };
    const Case cases[] = {{0, 6.0f, 434}, {0, 7.0f, 434}, {1, 6.0f, 434}, {1, 7.0f, 868}};
    for (const Case& c : cases)
    {
        VoiceRig v;
        v.rig.SetEnum(pinPortamentoRate, c.rate);
        v.rig.Open();
        v.Note(5.0f, 0); // no portamento yet: the pitch jumps
        v.Run(64);
        v.rig.SetAudio(pinPortamentoTime, 0.2f, 64);
        v.Note(c.toVolts, 64, 8.0f, false); // legato
        const std::vector<float> pitch = v.Run(1024).at(pinPitch);
        const float target = c.toVolts * 0.1f;
        EXPECT_GT(pitch[0], 0.5f) << c.rate << " " << c.toVolts; // the first step
        EXPECT_LT(pitch[0], 0.501f) << c.rate << " " << c.toVolts;
        EXPECT_LT(pitch[c.samples - 3], target) << c.rate << " " << c.toVolts;
        EXPECT_EQ(pitch[c.samples + 1], target) << c.rate << " " << c.toVolts;
        EXPECT_NEAR(pitch[c.samples / 2], 0.5f + (target - 0.5f) / 2, 0.002f) << c.rate << " " << c.toVolts;
    }
}

TEST(MidiToCv, PortamentoTimesOutOfRangeGiveBoundedGlides)
{
    // 3 V asks for a glide of 2^21 s, more samples than an int holds; larger times and NaN jump.
    struct Case
    {
        float time;
        bool glides;
    };
    const Case cases[] = {{0.3f, true}, {3.0f, true}, {1e30f, false}, {-1.0f, false}, {std::nanf(""), false}};
    for (const Case& c : cases)
    {
        VoiceRig v;
        v.rig.Open();
        v.Note(5.0f, 0);
        v.Run(64);
        v.rig.SetAudio(pinPortamentoTime, c.time, 64);
        v.Note(6.0f, 64, 8.0f, false);
        const std::vector<float> pitch = v.Run(256).at(pinPitch);
        for (float p : pitch)
            ASSERT_TRUE(p >= 0.5f && p <= 0.6f) << c.time << " " << p;
        EXPECT_EQ(pitch.back() < 0.6f, c.glides) << c.time;
    }
}

TEST(MidiToCv, TheBenderMovesThePitchOverASixtiethOfASecond)
{
    VoiceRig v;
    v.rig.SetEnum(pinBendRange, 2);
    v.rig.Open();
    v.Note(5.0f, 0);
    v.Run(64);
    v.rig.SetFloat(pinBender, 1.0f, 64);
    const std::vector<float> pitch = v.Run(1024).at(pinPitch);
    const float top = 0.5f + 2.0f * 0.008333334f; // two semitones in octaves of 10 V
    EXPECT_NEAR(pitch[367], 0.5f + (top - 0.5f) / 2, 1e-4f);
    EXPECT_LT(pitch[700], top);
    const int32_t reached = firstIndexAtLeast(pitch, top);
    EXPECT_GE(reached, 733);
    EXPECT_LE(reached, 736); // 735 samples at 44.1 kHz
    EXPECT_EQ(pitch.back(), top);
}

TEST(MidiToCv, TheHoldPedalKeepsTheGateUpUntilItIsReleased)
{
    VoiceRig v;
    v.rig.Open();
    v.Note(5.0f, 0);
    v.rig.SetFloat(pinHoldPedal, 10.0f, 20);
    v.rig.SetFloat(pinVoiceGate, 0.0f, 30);
    v.rig.SetFloat(pinHoldPedal, 0.0f, 100);
    const std::vector<float> gate = v.Run(192).at(pinGate);
    EXPECT_EQ(gate[99], 1.0f);
    EXPECT_EQ(gate[102], 1.0f);
    EXPECT_EQ(gate[103], 0.0f);
}

TEST(MidiToCv, AutoGlideGlidesOnlyLegatoNotes)
{
    VoiceRig v;
    v.rig.SetEnum(pinAutoGlide, 1);
    v.rig.SetAudio(pinPortamentoTime, 0.2f);
    v.rig.Open();
    v.Note(5.0f, 0);
    EXPECT_EQ(v.Run(64).at(pinPitch)[0], 0.5f); // the first note after all keys are up jumps
    v.Note(6.0f, 64, 8.0f, false);              // played while the gate is up: glides
    const std::vector<float> pitch = v.Run(64).at(pinPitch);
    EXPECT_GT(pitch[10], 0.5f);
    EXPECT_LT(pitch[10], 0.6f);
}
