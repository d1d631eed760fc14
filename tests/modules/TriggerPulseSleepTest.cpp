// "WB MIDI to CV 2" fills its velocity output before its trigger output. When, in one stretch, the
// velocity glide comes to rest a few samples after the trigger pulse has dropped, the pulse must
// not cut short the wait the later rest asked for: the module sleeps only once a whole block has
// been written after the velocity's rest, so every block read from its sleeping buffers holds the
// rest value alone.

#include "ModulePins.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wbtest;

namespace
{
constexpr int32_t pulseLength = 22;    // half a millisecond at 44.1 kHz
constexpr int32_t velocityGlide = 351; // from the change until the velocity rests (8 ms, no gate edge)
constexpr int32_t restAfterDrop = 3;   // the velocity rests this many samples after the trigger drops

TEST(TriggerPulseSleep, AVelocityRestingAfterTheTriggerDropsIsWaitedForAWholeBlock)
{
    for (const int32_t blockSize : {64, 63, 96})
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        ModuleRig rig(L"WB MIDI to CV 2", blockSize, 44100.0f);
        for (int32_t pin : {cv2Trigger, cv2Gate, cv2Pitch, cv2Velocity, cv2Aftertouch})
            rig.ConnectOutput(pin);
        rig.SetFloat(cv2BenderRange, 2.0f);
        // A note at 6 V with velocity 8 V, as the container's voice handling starts one.
        rig.SetFloat(cv2VoiceActive, 1.0f);
        rig.SetFloat(cv2VoiceVelocity, 8.0f);
        rig.SetFloat(cv2VoicePitch, 6.0f);
        rig.SetFloat(cv2GlideStartPitch, 6.0f);
        rig.SetFloat(cv2VoiceGate, 1.0f);
        rig.SetFloat(cv2VoiceTrigger, 1.0f);
        rig.Open();
        rig.Run(8 * blockSize, cv2Velocity);

        // The trigger starts 5 samples into a block; the velocity glide began so that it rests
        // after the pulse, in the same block and with no event between.
        const int64_t start = rig.Now();
        const int64_t trigger = start + 6 * blockSize + 5;
        const int64_t rest = trigger + pulseLength + restAfterDrop;
        rig.SetFloat(cv2VoiceVelocity, 2.0f, rest - velocityGlide);
        rig.SetFloat(cv2VoiceTrigger, 1.0f, trigger);
        const int32_t frames = 30 * blockSize;
        auto out = rig.RunOutputs(frames, {cv2Trigger, cv2Velocity});
        const std::vector<float>& pulse = out[cv2Trigger];
        const std::vector<float>& velocity = out[cv2Velocity];
        const auto t = static_cast<size_t>(trigger - start);
        const auto r = static_cast<size_t>(rest - start);

        // The moves are where this test needs them.
        for (size_t i = t; i < t + pulseLength; ++i)
            ASSERT_EQ(pulse[i], 1.0f) << "pulse sample " << i - t;
        ASSERT_NE(velocity[r - 1], 0.2f) << "the velocity still moves when the pulse drops";

        for (size_t i = t + pulseLength; i < pulse.size(); ++i)
            ASSERT_EQ(pulse[i], 0.0f) << "sample " << i - t << " after the trigger";
        for (size_t i = r; i < velocity.size(); ++i)
            ASSERT_EQ(velocity[i], 0.2f) << "sample " << i - r << " after the velocity rests";
        EXPECT_TRUE(rig.Asleep()) << "a module at rest sleeps";
    }
}
} // namespace
