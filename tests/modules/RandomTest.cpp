// The older "random": a value from the program's generator at the start and at every trigger.

#include "platform/Random.h"
#include "EngineCases.h"
#include "ModuleRig.h"

#include <gtest/gtest.h>

using namespace wbtest;

namespace
{
enum Pin
{
    triggerPin = 0,
    outPin = 1,
};

constexpr float drawScale = 3.0518509e-5f; // the float nearest to 1 / 32767

TEST(Random, DrawsAtTheStartAndAtEachTriggerThatTurnsTrue)
{
    wbSrand(0);
    ModuleRig rig(L"random", 64);
    rig.ConnectOutput(outPin);
    rig.Open();
    auto out = rig.Run(64, outPin);
    // The first draw after seed 0 is 38.
    for (float v : out)
        ASSERT_EQ(bitsOf(v), 0x3A980130u);
    EXPECT_EQ(bitsOf(38 * drawScale), 0x3A980130u);
    rig.Run(128, outPin);
    EXPECT_TRUE(rig.Asleep()); // held for a block, then asleep

    wbSrand(0);
    wbRand();
    const int second = wbRand();
    const int third = wbRand();
    wbSrand(0);
    wbRand();

    rig.SetBool(triggerPin, false, rig.Now() + 4); // draws nothing
    out = rig.Run(64, outPin);
    EXPECT_EQ(bitsOf(out[63]), 0x3A980130u);

    const int64_t at = rig.Now() + 9;
    rig.SetBool(triggerPin, true, at);
    out = rig.Run(64, outPin);
    EXPECT_EQ(out[8], 38 * drawScale);
    EXPECT_EQ(out[9], static_cast<float>(second) * drawScale);
    EXPECT_EQ(rig.sinkEvents.back().time, at);
    EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);

    rig.SetBool(triggerPin, true, rig.Now() + 1);
    out = rig.Run(64, outPin);
    EXPECT_EQ(out[1], static_cast<float>(third) * drawScale);
}
} // namespace
