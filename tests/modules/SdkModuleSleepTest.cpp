// Built-in module-SDK types whose audio output makes a pulse or a one-shot move (a drop, a fade, a
// glide, a delayed step) and then rests: a module that sleeps leaves its output buffer to be read
// again in every later block, so from the end of the move on each of those blocks must hold only
// the value it came to rest at. The other SDK types send values or MIDI, which leave no buffer.

#include "ModulePins.h"
#include "ModuleRig.h"
#include "engine/ug_plugin3.h"
#include "modules/io/LatencyAdjust.h"
#include "modules/voice/VoiceMute.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
void cv2Outputs(ModuleRig& rig)
{
    for (int32_t pin : {cv2Trigger, cv2Gate, cv2Pitch, cv2Velocity, cv2Aftertouch})
        rig.ConnectOutput(pin);
    rig.SetFloat(cv2BenderRange, 2.0f);
}

// A note at 6 V with velocity 8 V, gate and trigger, as the container's voice handling starts one.
void cv2Note(ModuleRig& rig, int64_t at, float trigger = 1.0f)
{
    rig.SetFloat(cv2VoiceActive, 1.0f, at);
    rig.SetFloat(cv2VoiceVelocity, 8.0f, at);
    rig.SetFloat(cv2VoicePitch, 6.0f, at);
    rig.SetFloat(cv2GlideStartPitch, 6.0f, at);
    rig.SetFloat(cv2VoiceGate, 1.0f, at);
    rig.SetFloat(cv2VoiceTrigger, trigger, at);
}

float tone(int64_t t)
{
    return 0.3f * std::sin(0.05f * static_cast<float>(t));
}

struct Case
{
    const char* name;
    const wchar_t* type;
    int32_t output;
    int32_t copies;                                  // of an auto-duplicating input
    std::function<void(ModuleRig&)> setUp;           // before the module opens
    std::function<void(ModuleRig&, int64_t)> change; // the move, starting at that sample time
    int32_t moveLength;                              // samples from its start until it rests
    float rest;                                      // the value it rests at
    int32_t pulse;                                   // samples at 1.0 at the start of a pulse
};

LatencyAdjust* hostedAdjuster(ug_base* module)
{
    auto* host = dynamic_cast<ug_plugin3Base*>(module);
    return host ? dynamic_cast<LatencyAdjust*>(host->GetPlugin()) : nullptr;
}

std::vector<Case> cases()
{
    return {
        {"trigger pulse", L"WB MIDI to CV 2", cv2Trigger, 0, cv2Outputs, [](ModuleRig& r, int64_t t) { cv2Note(r, t); },
         22, 0.0f, 22},
        {"gate rises", L"WB MIDI to CV 2", cv2Gate, 0, cv2Outputs, [](ModuleRig& r, int64_t t) { cv2Note(r, t); }, 0,
         1.0f, 0},
        {"gate falls", L"WB MIDI to CV 2", cv2Gate, 0,
         [](ModuleRig& r)
         {
             cv2Outputs(r);
             cv2Note(r, 0);
         },
         [](ModuleRig& r, int64_t t) { r.SetFloat(cv2VoiceGate, 0.0f, t); }, 0, 0.0f, 0},
        {"velocity glides", L"WB MIDI to CV 2", cv2Velocity, 0,
         [](ModuleRig& r)
         {
             cv2Outputs(r);
             cv2Note(r, 0);
         },
         [](ModuleRig& r, int64_t t) { r.SetFloat(cv2VoiceVelocity, 2.0f, t); }, 353, 0.2f, 0},
        {"aftertouch glides", L"WB MIDI to CV 2", cv2Aftertouch, 0,
         [](ModuleRig& r)
         {
             cv2Outputs(r);
             cv2Note(r, 0);
         },
         [](ModuleRig& r, int64_t t) { r.SetFloat(cv2VoiceAftertouch, 5.0f, t); }, 800, 0.5f, 0},
        {"pitch glides", L"WB MIDI to CV 2", cv2Pitch, 0,
         [](ModuleRig& r)
         {
             cv2Outputs(r);
             r.SetFloat(cv2Portamento, 4.0f);
             cv2Note(r, 0);
         },
         [](ModuleRig& r, int64_t t)
         {
             r.SetFloat(cv2GlideStartPitch, 6.0f, t);
             r.SetFloat(cv2VoicePitch, 7.0f, t); // 10^(1.6 - 3) s
         },
         1756, 0.7f, 0},
        {"voice mute fades out", L"WB Voice Mute", VoiceMute::pinOutput, 0,
         [](ModuleRig& r)
         {
             r.SetAudio(VoiceMute::pinInput, 0.5f);
             r.SetFloat(VoiceMute::pinVoiceActive, 1.0f);
             r.ConnectOutput(VoiceMute::pinOutput);
         },
         [](ModuleRig& r, int64_t t) { r.SetFloat(VoiceMute::pinVoiceActive, 0.0f, t); }, 882, 0.0f, 0},
        {"voice mute is stolen", L"WB Voice Mute", VoiceMute::pinOutput, 0,
         [](ModuleRig& r)
         {
             r.SetAudio(VoiceMute::pinInput, 0.5f);
             r.SetFloat(VoiceMute::pinVoiceActive, 1.0f);
             r.ConnectOutput(VoiceMute::pinOutput);
         },
         [](ModuleRig& r, int64_t t) { r.SetFloat(VoiceMute::pinVoiceActive, -1.0f, t); }, 220, 0.0f, 0},
        {"patch point input stops", L"WB Patch Point in", 1, 0,
         [](ModuleRig& r)
         {
             r.StreamAudio(0, tone);
             r.ConnectOutput(1);
         },
         [](ModuleRig& r, int64_t t) { r.SetAudio(0, 0.25f, t); }, 0, 0.25f, 0},
        {"step sequencer steps to a still input", L"WB StepSequencer2", 2, 2,
         [](ModuleRig& r)
         {
             r.SetAudio(3, 0.1f);
             r.SetAudio(4, 0.3f);
             r.ConnectOutput(2);
         },
         [](ModuleRig& r, int64_t t)
         {
             r.SetBool(0, true, t);
             r.SetBool(0, false, t + 1);
         },
         0, 0.3f, 0},
        {"latency adjuster's input stops", L"WB LatencyAdjust", 1, 0,
         [](ModuleRig& r)
         {
             hostedAdjuster(r.module)->SetLatencyDelay(40);
             r.StreamAudio(0, tone);
             r.ConnectOutput(1);
         },
         [](ModuleRig& r, int64_t t) { r.SetAudio(0, 0.25f, t); }, 40, 0.25f, 0},
    };
}
} // namespace

TEST(SdkModuleSleep, AfterAMoveEveryBlockHoldsTheValueItRestsAt)
{
    for (const int32_t blockSize : {96, 63, 64})
        for (const int32_t into : {0, 37, blockSize - 10}) // where in its block the move begins
            for (const Case& c : cases())
            {
                SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize) + ", from sample " +
                             std::to_string(into));
                ModuleRig rig(c.type, blockSize, 44100.0f, 0, c.copies);
                c.setUp(rig);
                rig.Open();
                rig.Run(8 * blockSize, c.output);

                const auto at = static_cast<size_t>(into);
                c.change(rig, rig.Now() + into);
                const int32_t blocks = (into + c.moveLength) / blockSize + 40;
                const std::vector<float> out = rig.Run(blocks * blockSize, c.output);
                for (size_t i = at; i < at + static_cast<size_t>(c.pulse); ++i)
                    ASSERT_EQ(out[i], 1.0f) << "pulse sample " << i - at;
                for (size_t i = at + static_cast<size_t>(c.moveLength); i < out.size(); ++i)
                    ASSERT_EQ(out[i], c.rest) << "sample " << i - at << " after the move began";
                EXPECT_TRUE(rig.Asleep()) << "a module at rest sleeps";
            }
}

// A voice whose first note comes with the graph's start: its trigger drops inside the first block,
// where its other outputs report themselves static at the block's start after that.
TEST(SdkModuleSleep, ATriggerPulseInTheFirstBlockIsNotSeenAgain)
{
    for (const int32_t blockSize : {96, 63, 64})
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        ModuleRig rig(L"WB MIDI to CV 2", blockSize, 44100.0f);
        cv2Outputs(rig);
        cv2Note(rig, 0);
        rig.Open();
        const std::vector<float> out = rig.Run(40 * blockSize, cv2Trigger);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], i < 22 ? 1.0f : 0.0f) << "sample " << i;
        EXPECT_TRUE(rig.Asleep());
    }
}
