#include "engine/WbAudioMaster.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
TEST(OversamplingFactor, FollowsTheRateAndStaysSmall)
{
    struct Case
    {
        int32_t requested;
        float masterRate;
        float containerRate;
        int32_t factor;
    };
    const Case cases[] = {
        {4, 96000.0f, 96000.0f, 2}, // halved once at a high rate
        {2, 96000.0f, 96000.0f, 0}, // nothing left to gain
        {2, 48000.0f, 48000.0f, 2}, // as requested at 48 kHz and below
        {8, 44100.0f, 44100.0f, 8},        {32, 44100.0f, 44100.0f, 32},
        {1, 44100.0f, 44100.0f, 0}, // a factor of one is none
        {0, 44100.0f, 44100.0f, 0},        {-4, 44100.0f, 44100.0f, 0},
        {4, 88200.0f, 44100.0f, 4},     // inside another oversampler: as requested
        {1000, 44100.0f, 44100.0f, 32}, // limited
        {INT_MAX, 96000.0f, 96000.0f, 32}, {INT_MAX, 48000.0f, 96000.0f, 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.requested << " at " << c.masterRate << "/" << c.containerRate);
        EXPECT_EQ(oversamplingFactor(c.requested, c.masterRate, c.containerRate), c.factor);
    }
}
} // namespace
