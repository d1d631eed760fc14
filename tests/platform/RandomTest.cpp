/*
 * Checks wbSrand and wbRand by their output alone: known values, repetition, range and sharing
 * between threads. The state outlives a test, so each one seeds before it draws.
 */
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(Random, ClassicSequenceForSeedOne)
{
    wbSrand(1);
    // The values the Microsoft C runtime's rand() gives after srand(1).
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (int value : expected)
        EXPECT_EQ(wbRand(), value);
}

TEST(Random, ReseedingRepeatsTheSequence)
{
    wbSrand(12345);
    std::vector<int> first;
    for (int i = 0; i < 1000; ++i)
        first.push_back(wbRand());
    wbSrand(12345);
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(wbRand(), first[i]);
}

// Fifteen bits of the state: over enough draws every value from 0 to 32767 comes, and no other.
TEST(Random, DrawsCoverZeroToRandMaxExactly)
{
    wbSrand(1);
    std::vector<bool> seen(32768, false);
    int outside = 0;
    // About 61 draws for each of the 32768 values; the fixed seed makes every run draw the same
    // ones.
    for (int i = 0; i < 2000000; ++i)
    {
        const int value = wbRand();
        // Checked before indexing: a value outside would write past the vector.
        if (value < 0 || value > 32767)
            ++outside;
        else
            seen[static_cast<size_t>(value)] = true;
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 32768);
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
    // Sized before the threads start, so the references they capture stay valid and each fills its
    // own vector without a lock.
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
    // Sorting drops the scheduling order but keeps repeats, which 80000 draws from 32768 values
    // must contain.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}
