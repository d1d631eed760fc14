/*
 * Tests the byte ring on its own: capacity, wrapping, publishing and reset. Written bytes use up
 * the writer's free space at once but reach the reader only after publish, and popping gives the
 * space back.
 */
#include "engine/lock_free_fifo.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using gmpi::hosting::lock_free_fifo;

namespace
{
TEST(LockFreeFifo, ARingOfSixteenBytesHoldsFifteen)
{
    lock_free_fifo ring(16);
    EXPECT_EQ(ring.getCapacity(), 15);
    EXPECT_EQ(ring.freeSpace(), 15);
    std::vector<uint8_t> bytes(15);
    // Counting from 1 means that no expected byte equals the zeros `back` starts with.
    std::iota(bytes.begin(), bytes.end(), 1);
    ring.pushData(15, bytes.data());
    EXPECT_EQ(ring.freeSpace(), 0);
    EXPECT_EQ(ring.readyBytes(), 0);
    ring.publish();
    EXPECT_EQ(ring.readyBytes(), 15);
    std::vector<uint8_t> back(15);
    ring.popData(15, back.data());
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.freeSpace(), 15);
}

TEST(LockFreeFifo, AWriteAcrossTheEndWrapsAndReadsBackIntact)
{
    lock_free_fifo ring(16);
    uint8_t scratch[16] = {};
    // Pushing and popping 11 bytes moves both positions to 11 while leaving the ring empty, so the
    // next write has to wrap.
    ring.pushData(11, scratch);
    ring.publish();
    ring.popData(11, scratch);

    const uint8_t message[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}; // 5 to the end, 5 from the start
    ring.pushData(10, message);
    ring.publish();
    EXPECT_EQ(ring.readyBytes(), 10);
    EXPECT_EQ(ring.freeSpace(), 5);
    uint8_t back[10] = {};
    ring.popData(10, back);
    EXPECT_TRUE(std::equal(std::begin(back), std::end(back), std::begin(message)));
}

TEST(LockFreeFifo, UnpublishedBytesAreInvisible)
{
    lock_free_fifo ring(32);
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ring.pushData(8, bytes);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.readyBytes(), 0);
    // The capacity is 31, one less than the ring size, and 31 - 8 is 23.
    EXPECT_EQ(ring.freeSpace(), 23); // the writer counts them at once
    ring.publish();
    EXPECT_FALSE(ring.isEmpty());
    EXPECT_EQ(ring.readyBytes(), 8);
}

TEST(LockFreeFifo, ResetEmptiesTheRing)
{
    lock_free_fifo ring(16);
    const uint8_t bytes[12] = {};
    ring.pushData(12, bytes);
    ring.publish();
    // The 12 bytes are published but unread, so reset has to discard data the reader could already
    // see.
    ring.reset();
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.readyBytes(), 0);
    EXPECT_EQ(ring.freeSpace(), 15);
}
} // namespace
