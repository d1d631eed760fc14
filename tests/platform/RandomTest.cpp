#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(Random, ClassicSequenceForSeedOne)
{
    wbSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(wbRand(), value);
}

TEST(Random, ReseedingRepeatsTheSequenceAndStaysInRange)
{
    wbSrand(12345);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i)
        first.push_back(wbRand());
    wbSrand(12345);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(wbRand(), first[i]);
    EXPECT_GE(*std::min_element(first.begin(), first.end()), 0);
    EXPECT_LE(*std::max_element(first.begin(), first.end()), wbRandMax);
    EXPECT_EQ(wbRandMax, 32767);
}

TEST(Random, ThreadsDrawingTogetherShareOneSequence)
{
    constexpr int perThread = 20000;
    constexpr int threadCount = 4;
    wbSrand(7);
    std::vector<int> expected;
    for (int i = 0; i < perThread * threadCount; ++i)
        expected.push_back(wbRand());

    wbSrand(7);
    std::vector<std::vector<int>> drawn(threadCount);
    std::vector<std::thread> threads;
    for (auto& values : drawn)
        threads.emplace_back(
            [&values]
            {
                for (int i = 0; i < perThread; ++i)
                    values.push_back(wbRand());
            });
    for (auto& t : threads)
        t.join();

    // Every state step happened exactly once: the same values, in some interleaving.
    std::vector<int> all;
    for (const auto& values : drawn)
        all.insert(all.end(), values.begin(), values.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
