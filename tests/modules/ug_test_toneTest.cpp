// "1 KHz Tone": a 1000 Hz sine of 5 V peak.

#include "ModuleRig.h"

#include "engine/UPlug.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace wbtest;

// The comparison is exact, so the reference must repeat the module's arithmetic step by step: the
// angle adds up in double and is narrowed to float before the sine.
TEST(ug_test_tone, FollowsItsFormulaSampleForSampleAtEveryRateAndBlockSize)
{
    const struct
    {
        float rate;
        // At 48000 Hz, 441 does not divide the run: 108 blocks make 47628 samples, leaving 372 for
        // a partly used block.
        int32_t blockSize;
    } cases[] = {{44100.0f, 1}, {44100.0f, 63}, {48000.0f, 441}, {96000.0f, 96}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, block " << c.blockSize);
        ModuleRig rig(L"1 KHz Tone", c.blockSize, c.rate);
        rig.ConnectOutput(0);
        rig.Open();
        const auto samples = static_cast<int32_t>(c.rate); // one second
        const std::vector<float> out = rig.Run(samples, 0);

        const double step = 2.0 * 3.14159265358979323846 * 1000.0 / c.rate;
        double angle = 0.0;
        int crossings = 0;
        float peak = 0.0f;
        for (int32_t i = 0; i < samples; ++i)
        {
            // The angle advances before the sine is taken, so at 44100 Hz the first sample is
            // about 0.071.
            angle += step;
            ASSERT_EQ(out[i], std::sin(static_cast<float>(angle)) * 0.5f) << i;
            // One subtraction is enough, as the largest step is about 0.14.
            if (angle > 2.0 * 3.14159265358979323846)
                angle -= 2.0 * 3.14159265358979323846;
            peak = std::max(peak, std::fabs(out[i]));
            // Each cycle changes sign twice, giving about 2000 changes in one second.
            if (i > 0 && (out[i - 1] < 0.0f) != (out[i] < 0.0f))
                ++crossings;
        }
        EXPECT_NEAR(peak, 0.5f, 0.0005f);                             // 5 V
        EXPECT_NEAR(crossings, 2000, 2);                              // 1000 Hz
        EXPECT_EQ(out[0], std::sin(static_cast<float>(step)) * 0.5f); // the first sample is not 0
        ASSERT_FALSE(rig.sinkEvents.empty());
        EXPECT_EQ(rig.sinkEvents.front().state, ST_RUN);
        EXPECT_EQ(rig.sinkEvents.front().time, 0);
    }
}
