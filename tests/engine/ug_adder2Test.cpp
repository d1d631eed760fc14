// "Float Adder2": static inputs are summed once and reported only when the sum changes;
// streaming inputs are added sample by sample, with the static sum on top.

#include "TestModules.h"

#include <gtest/gtest.h>

#include <array>

using namespace wbtest;

namespace
{
struct AdderRig
{
    AdderRig()
    {
        adder = fixture.Add<ug_adder2>();
        output = new UPlug(adder, DR_OUT, DT_FSAMPLE);
        adder->AddPlug(output);
        output->storage.buffer = out.data();
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            inputs[i] = new UPlug(adder, DR_IN, DT_FSAMPLE);
            adder->AddPlug(inputs[i]);
            inputs[i]->storage.buffer = buffers[i].data();
        }
        listener = fixture.Add<RecordingModule>();
        UPlug* heard = listener->AddTestPlug(DR_IN, DT_FSAMPLE);
        adder->Connect(output, heard);
        adder->Open();
    }
    void Set(size_t input, float value, bool streaming)
    {
        buffers[input].fill(value);
        inputs[input]->streamingState = streaming ? ST_RUN : ST_STATIC;
    }
    // Announces a change of the input, as its source's event would, and renders one block.
    void Change(size_t input)
    {
        fixture.master.blockStartClock = adder->clock; // each change starts a block of its own
        adder->OnPlugStateChange(adder->clock, inputs[input], inputs[input]->streamingState);
        adder->ProcessBlock(0, 64);
    }
    size_t Reports() const { return listener->events.empty() ? 0 : CountEvents(); }
    size_t CountEvents() const
    {
        size_t n = 0;
        for (EngineEvent* e = listener->events.tail(); e; e = listener->events.later(e))
            ++n;
        return n;
    }

    EngineFixture fixture;
    ug_adder2* adder = nullptr;
    RecordingModule* listener = nullptr;
    UPlug* output = nullptr;
    std::array<UPlug*, 3> inputs{};
    std::array<std::array<float, 64>, 3> buffers{};
    std::array<float, 64> out{};
};
} // namespace

TEST(Adder, StaticInputsGiveTheirSumAndReportOnlyChanges)
{
    AdderRig rig;
    rig.Set(0, 0.25f, false);
    rig.Set(1, 0.5f, false);
    rig.Change(0);
    EXPECT_EQ(rig.out[0], 0.75f);
    EXPECT_EQ(rig.out[63], 0.75f);
    const size_t first = rig.Reports();
    EXPECT_EQ(first, 1u); // the first evaluation always reports

    rig.Change(1); // same sum
    EXPECT_EQ(rig.Reports(), first);
    rig.Set(1, 0.0f, false);
    rig.Change(1);
    EXPECT_EQ(rig.Reports(), first + 1);
    EXPECT_EQ(rig.out[10], 0.25f);
}

TEST(Adder, StreamingInputsAreAddedWithTheStaticSum)
{
    AdderRig rig;
    for (int i = 0; i < 64; ++i)
        rig.buffers[0][i] = static_cast<float>(i);
    rig.inputs[0]->streamingState = ST_RUN;
    rig.Set(1, 0.5f, false);
    rig.Change(0);
    EXPECT_EQ(rig.out[0], 0.5f);
    EXPECT_EQ(rig.out[7], 7.5f);

    rig.Set(2, 100.0f, true);
    rig.Change(2);
    EXPECT_EQ(rig.out[7], 107.5f);
    EXPECT_EQ(rig.out[63], 163.5f);
    EXPECT_EQ(rig.output->streamingState, ST_RUN);
}

// The summing order is part of the result: the first streaming input, the static sum when it is not
// 0, then the other streaming inputs from the last to the second. The values are chosen so that
// another order would give another result.
TEST(Adder, StreamingInputsAreAddedFromTheLastToTheSecond)
{
    const float tiny = 0x1p-30f;
    struct Case
    {
        std::array<float, 3> values;
        std::array<bool, 3> streaming;
        float partsOrder; // first, static sum, last ... second
        float otherOrder; // in plug order, or with the static sum last
    };
    for (const Case c : {Case{{1.0f, -1.0f, tiny}, {true, true, true}, (1.0f + tiny) + -1.0f, (1.0f + -1.0f) + tiny},
                         Case{{1.0f, tiny, -1.0f}, {true, false, true}, (1.0f + tiny) + -1.0f, tiny}})
    {
        AdderRig rig;
        for (size_t i = 0; i < 3; ++i)
            rig.Set(i, c.values[i], c.streaming[i]);
        rig.Change(0);
        ASSERT_NE(c.partsOrder, c.otherOrder);
        EXPECT_EQ(rig.out[0], c.partsOrder);
        EXPECT_EQ(rig.out[63], c.partsOrder);
    }
}

// An input that shares the output's buffer is read after the passes before it wrote there, as
// when the inputs are added one pass at a time: first 1, then the last (0.25) added, then the
// second, which is the output itself, doubling it.
TEST(Adder, AnInputSharingTheOutputBufferIsReadPassByPass)
{
    AdderRig rig;
    rig.Set(0, 1.0f, true);
    rig.inputs[1]->storage.buffer = rig.out.data();
    rig.inputs[1]->streamingState = ST_RUN;
    rig.Set(2, 0.25f, true);
    rig.Change(0);
    EXPECT_EQ(rig.out[0], 2.5f);
    EXPECT_EQ(rig.out[63], 2.5f);
}
