// "WB Voice Mute": fade lengths and shapes when a voice is released or stolen, what does not fade,
// and the legacy start delay.

#include "modules/voice/VoiceMute.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
// Starts a module with its input held at a constant 0.5, so an output of 0.5 means full level and
// anything lower shows the mute at work. The pins are set before Open, and one 64-sample block
// runs before the constructor returns, so a test's own events at Now() meet a voice that has
// already taken its first active value.
struct MuteRig
{
    MuteRig(float sampleRate, bool legacy = false, float firstActive = 1.0f) : rig(L"WB Voice Mute", 64, sampleRate)
    {
        rig.StreamAudio(VoiceMute::pinInput, [](int64_t) { return 0.5f; });
        rig.SetFloat(VoiceMute::pinVoiceActive, firstActive);
        rig.SetBool(VoiceMute::pinLegacyMode, legacy);
        rig.ConnectOutput(VoiceMute::pinOutput);
        rig.Open();
        rig.Run(64, VoiceMute::pinOutput);
    }
    ModuleRig rig;
};
} // namespace

TEST(VoiceMute, FadesOverTwentyMillisecondsWhenReleasedAndFiveWhenStolen)
{
    struct Case
    {
        float sampleRate;
        float voiceActive;
        int32_t length;
    };
    // Lengths are whole samples, rounded down: 44100 * 0.02 = 882, and 44100 * 0.005 = 220.5 gives
    // 220.
    for (const Case c :
         {Case{44100.0f, 0.0f, 882}, Case{44100.0f, -1.0f, 220}, Case{48000.0f, 0.0f, 960}, Case{48000.0f, -1.0f, 240}})
    {
        MuteRig mute(c.sampleRate);
        const int64_t start = mute.rig.Now();
        // The event is stamped with the time of the run's first sample, so out[0] is the first
        // sample of the fade and out[c.length - 1] the last. The 200 extra samples show the
        // silence after it.
        mute.rig.SetFloat(VoiceMute::pinVoiceActive, c.voiceActive, start);
        const std::vector<float> out = mute.rig.Run(c.length + 200, VoiceMute::pinOutput);
        const auto name = std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.voiceActive);

        // The curve falls from just under full level to 0 at the fade's last sample.
        EXPECT_GT(out[0], 0.4999f) << name;
        EXPECT_LT(out[0], 0.5f) << name;
        for (int32_t i = 1; i < c.length; ++i)
            ASSERT_LE(out[i], out[i - 1]) << name << " at " << i;
        EXPECT_GT(out[c.length - 2], 0.0f) << name;
        EXPECT_EQ(out[c.length - 1], 0.0f) << name;
        EXPECT_NEAR(out[c.length / 2], 0.25f, 0.01f) << name; // half-way down the curve
        for (size_t i = static_cast<size_t>(c.length); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0.0f) << name << " at " << i;

        // The output goes static at the first sample after the fade.
        bool reported = false;
        // A state other than ST_RUN must come exactly at start + length, for example 882 samples
        // after the release at 44100 Hz. One sample earlier would cover the fade's final 0.
        for (const auto& e : mute.rig.sinkEvents)
            if (e.pin == VoiceMute::pinOutput && e.time == start + c.length && e.state != ST_RUN)
                reported = true;
        EXPECT_TRUE(reported) << name;
    }
}

TEST(VoiceMute, FadeLengthsFollowTheSampleRate)
{
    EXPECT_EQ(VoiceMute::FastFadeLength(44100.0f), 220);
    EXPECT_EQ(VoiceMute::SlowFadeLength(44100.0f), 882);
    EXPECT_EQ(VoiceMute::FastFadeLength(48000.0f), 240);
    EXPECT_EQ(VoiceMute::SlowFadeLength(48000.0f), 960);
}

TEST(VoiceMute, OnlyAChangeFromActiveToInactiveFades)
{
    struct Case
    {
        const char* name;
        float first;
        float then;
        float expected;
    };
    // Expected values are output levels for the 0.5 input. Half level gives 0.5 and not 0.25,
    // because the active value opens the voice without scaling it.
    const Case cases[] = {
        {"half level keeps the voice open", 1.0f, 0.5f, 0.5f},
        {"a voice that never played stays silent", 0.0f, 0.0f, 0.0f},
        {"a first negative value is silent", -1.0f, -1.0f, 0.0f},
        {"inactive to inactive", 0.0f, -1.0f, 0.0f},
    };
    for (const auto& c : cases)
    {
        MuteRig mute(44100.0f, false, c.first);
        mute.rig.SetFloat(VoiceMute::pinVoiceActive, c.then, mute.rig.Now());
        const std::vector<float> out = mute.rig.Run(1000, VoiceMute::pinOutput);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], c.expected) << c.name << " at " << i;
    }
}

TEST(VoiceMute, LegacyModeStartsWithThreeSilentSamples)
{
    MuteRig mute(44100.0f, true, 0.0f);
    // The voice becomes active 10 samples into the run, so samples 10, 11 and 12 are the silent
    // three and 13 is the first to pass.
    const int64_t start = mute.rig.Now() + 10;
    mute.rig.SetFloat(VoiceMute::pinVoiceActive, 1.0f, start);
    const std::vector<float> out = mute.rig.Run(64, VoiceMute::pinOutput);
    EXPECT_EQ(out[9], 0.0f); // not played yet
    EXPECT_EQ(out[10], 0.0f);
    EXPECT_EQ(out[11], 0.0f);
    EXPECT_EQ(out[12], 0.0f);
    EXPECT_EQ(out[13], 0.5f);
}

TEST(VoiceMute, AReactivatedVoicePassesAgain)
{
    MuteRig mute(44100.0f);
    mute.rig.SetFloat(VoiceMute::pinVoiceActive, -1.0f, mute.rig.Now());
    // 640 samples outlast the 220-sample fast fade, so the voice is fully silent when it is
    // activated again.
    mute.rig.Run(640, VoiceMute::pinOutput);
    mute.rig.SetFloat(VoiceMute::pinVoiceActive, 1.0f, mute.rig.Now());
    const std::vector<float> out = mute.rig.Run(64, VoiceMute::pinOutput);
    // The very first sample is back at full level: there is no fade-in, and without legacy mode no
    // start delay.
    EXPECT_EQ(out.front(), 0.5f);
    EXPECT_EQ(out.back(), 0.5f);
}
