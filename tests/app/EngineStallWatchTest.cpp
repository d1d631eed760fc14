// When a render gives up on its engine: after the limit of time in which the engine could have
// rendered and did not, never for time the whole process stood still.

#include "app/EngineStallWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

using namespace std::chrono_literals;

TEST(EngineStallWatch, OnlyTimeTheEngineCouldHaveRenderedCounts)
{
    struct Look
    {
        std::chrono::milliseconds after; // since the look before
        uint64_t progress;
        bool stalled;
    };
    const struct
    {
        const char* name;
        std::vector<Look> looks;
    } cases[] = {
        {"an engine that advances is never given up",
         {{0ms, 0, false}, {400ms, 1, false}, {400ms, 2, false}, {400ms, 3, false}}},
        {"an engine that stands still is given up at the limit",
         {{0ms, 5, false}, {400ms, 5, false}, {400ms, 5, false}, {100ms, 5, false}, {100ms, 5, true}}},
        {"progress starts the count again",
         {{0ms, 0, false},
          {400ms, 0, false},
          {400ms, 0, false},
          {10ms, 1, false},
          {400ms, 1, false},
          {400ms, 1, false},
          {200ms, 1, true}}},
        // Stopped for a minute and continued: the first look after it counts one look's worth.
        {"a pause of the whole process counts as one look", {{0ms, 7, false}, {60000ms, 7, false}, {10ms, 8, false}}},
        {"a pause does not hide an engine that stands still afterwards",
         {{0ms, 7, false}, {60000ms, 7, false}, {400ms, 7, false}, {100ms, 7, true}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EngineStallWatch watch(1s, 500ms);
        EngineStallWatch::Clock::time_point now{};
        for (size_t i = 0; i < c.looks.size(); ++i)
        {
            now += c.looks[i].after;
            EXPECT_EQ(watch.stalled(now, c.looks[i].progress), c.looks[i].stalled) << "look " << i;
        }
    }
}
