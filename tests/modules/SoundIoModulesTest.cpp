// "Sound In" and "Sound Out" on the engine master, with driver buffers handed in block by block:
// channels in use, the 5 ms fade-in, the fade-out that ends in the restart request, and driver
// channel counts that differ from the module's.

#include "BuiltPatch.h"
#include "engine/ISpecialIoModule.h"
#include "modules/io/ug_soundcard_out.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
constexpr int32_t soundInId = 2;
constexpr int32_t soundOutId = 3;
constexpr int32_t block = 64;

// "Sound In" with `inputs` outputs, "Sound Out" with `outputs` inputs, and the wires given.
std::string ioPatch(int32_t inputs, int32_t outputs)
{
    return R"(<Module Type="Sound In" Id="2"><Plugs>)" + autoCopyPlugs(inputs, 0) +
           R"(</Plugs></Module><Module Type="Sound Out" Id="3"><Plugs>)" + autoCopyPlugs(outputs, 0) +
           "</Plugs></Module>";
}

// Driver channels of one block.
struct DriverBlock
{
    DriverBlock(int32_t inputs, int32_t outputs, float inputLevel = 0.5f)
        : in(static_cast<size_t>(inputs), std::vector<float>(block, inputLevel)),
          out(static_cast<size_t>(outputs), std::vector<float>(block, -7.0f))
    {
        for (size_t i = 0; i < in.size(); ++i)
        {
            std::fill(in[i].begin(), in[i].end(), inputLevel * static_cast<float>(i + 1));
            inPointers.push_back(in[i].data());
        }
        for (auto& channel : out)
            outPointers.push_back(channel.data());
    }
    void Run(BuiltPatch& patch)
    {
        patch.master.ProcessHostBlock(block, inPointers.data(), outPointers.data(),
                                      static_cast<int32_t>(inPointers.size()),
                                      static_cast<int32_t>(outPointers.size()));
    }
    std::vector<std::vector<float>> in, out;
    std::vector<float*> inPointers, outPointers;
};

struct IoRig
{
    IoRig(int32_t inputs, int32_t outputs, const std::string& lines) : patch(ioPatch(inputs, outputs), lines, "", block)
    {
        EXPECT_TRUE(patch.ok);
        patch.Render(0, {}); // opens the modules
        soundOut = dynamic_cast<ug_soundcard_out*>(patch.Module(soundOutId));
    }
    // The first driver output channel over `blocks` blocks.
    std::vector<float> Run(int32_t blocks, int32_t driverInputs = 2, int32_t driverOutputs = 2, size_t channel = 0)
    {
        std::vector<float> samples;
        for (int32_t b = 0; b < blocks; ++b)
        {
            DriverBlock d(driverInputs, driverOutputs);
            d.Run(patch);
            if (channel < d.out.size())
                samples.insert(samples.end(), d.out[channel].begin(), d.out[channel].end());
            last = d.out;
        }
        return samples;
    }
    BuiltPatch patch;
    ug_soundcard_out* soundOut = nullptr;
    std::vector<std::vector<float>> last;
};

std::string line(int32_t fromPin, int32_t toPin)
{
    return lineElement(soundInId, fromPin, soundOutId, toPin);
}
} // namespace

TEST(SoundIo, SoundInUsesChannelsUpToItsLastWiredOutput)
{
    IoRig rig(3, 2, line(0, 0) + line(2, 1));
    auto* in = dynamic_cast<ISpecialIoModuleAudioIn*>(rig.patch.Module(soundInId));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetChannelCount(), 3);
    DriverBlock d(3, 2);
    d.Run(rig.patch);
    // The unwired second output carries the driver's second channel as well.
    for (int32_t k = 0; k < 3; ++k)
        EXPECT_EQ(rig.patch.Module(soundInId)->GetPlug(k)->GetSamplePtr()[10], 0.5f * (k + 1)) << k;
    EXPECT_EQ(rig.patch.master.shell.ioModules.size(), 2u); // both registered with the engine

    DriverBlock fewer(1, 2); // a driver with fewer channels: the rest read silence
    fewer.Run(rig.patch);
    EXPECT_EQ(rig.patch.Module(soundInId)->GetPlug(2)->GetSamplePtr()[10], 0.0f);
}

TEST(SoundIo, SoundOutFadesInOverFiveMillisecondsThenCopies)
{
    IoRig rig(2, 2, line(0, 0) + line(1, 1));
    ASSERT_NE(rig.soundOut, nullptr);
    const std::vector<float> out = rig.Run(8);
    const float step = 200.0f / 44100.0f;
    EXPECT_FLOAT_EQ(out[0], step * 0.5f);            // starting one step up
    EXPECT_NEAR(out[100], 101 * step * 0.5f, 1e-6f); // gain accumulates a step per sample
    EXPECT_LT(out[219], 0.5f);
    EXPECT_EQ(out[221], 0.5f); // 5 ms: full gain
    EXPECT_EQ(out[511], 0.5f);
    EXPECT_EQ(rig.last[1][10], 1.0f); // the second channel: driver input 2 through the loop
    EXPECT_EQ(rig.patch.master.shell.restartRequests, 0);
}

TEST(SoundIo, AStopFadesOutAndThenAsksForTheRestart)
{
    IoRig rig(2, 2, line(0, 0));
    rig.Run(8);
    rig.patch.master.RequestStop();
    const std::vector<float> out = rig.Run(5);
    const float step = 200.0f / 44100.0f;
    EXPECT_FLOAT_EQ(out[0], (1.0f - step) * 0.5f);
    EXPECT_GT(out[200], 0.0f);
    EXPECT_EQ(out[230], 0.0f);
    EXPECT_GE(rig.patch.master.shell.restartRequests, 1);
}

TEST(SoundIo, AStopDuringTheFadeInJumpsToTheTopFirst)
{
    IoRig rig(2, 2, line(0, 0));
    rig.Run(1);
    rig.patch.master.RequestStop();
    const std::vector<float> out = rig.Run(1);
    const float step = 200.0f / 44100.0f;
    EXPECT_FLOAT_EQ(out[0], (1.0f - step) * 0.5f); // not from the 64 steps reached so far
}

TEST(SoundIo, DriverChannelCountsThatDifferFromTheModules)
{
    {
        IoRig rig(4, 4, line(0, 0) + line(1, 1) + line(2, 2) + line(3, 3));
        rig.Run(8, 4, 2); // four in use, two driver channels: only those are written
        EXPECT_EQ(rig.last.size(), 2u);
        EXPECT_EQ(rig.last[1][10], 1.0f);
    }
    {
        IoRig rig(2, 2, line(0, 0) + line(1, 1));
        rig.Run(8, 2, 8);
        for (size_t k = 2; k < 8; ++k)
            EXPECT_EQ(rig.last[k][10], 0.0f) << k;
    }
}

TEST(SoundIo, SoundOutWithNothingWiredStaysOutOfTheEngine)
{
    IoRig rig(1, 2, "");
    EXPECT_EQ(rig.soundOut->GetChannelCount(), 0);
    ASSERT_EQ(rig.patch.master.shell.ioModules.size(), 1u); // "Sound In" only
    rig.Run(2);
    EXPECT_EQ(rig.last[0][0], -7.0f); // the driver's buffer was not touched
}
