// The MIDI queue: where an entry goes near the end of the ring (whole, behind a padding entry, or
// behind an implicit wrap where no padding header fits), dropping whole messages when full, and a
// writer and a reader on two threads passing 100 000 messages in order.

#include "engine/MidiFifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes readFront(MidiFifo& fifo, int64_t* time = nullptr)
{
    const MidiFifo::Entry e = fifo.front();
    if (time)
        *time = e.time;
    return Bytes(e.bytes, e.bytes + e.size);
}

// Pushes and pops fillers until the write index stands at `position` with the queue empty.
void advanceTo(MidiFifo& fifo, int32_t position)
{
    const uint8_t filler[8] = {0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8, 0xF8};
    while (fifo.writePosition() != position)
    {
        const int32_t left = (position - fifo.writePosition() + MidiFifo::ringWords) % MidiFifo::ringWords;
        // Five-word entries until the rest is a multiple of four words, then four-word ones.
        const int32_t count = left % 4 != 0 ? 8 : 3;
        ASSERT_TRUE(fifo.push(0, filler, count));
        fifo.pop();
    }
    ASSERT_TRUE(fifo.empty());
}

int32_t headerCount(const MidiFifo& fifo, int32_t at)
{
    return static_cast<int32_t>(fifo.words()[at + 2]);
}

int64_t headerTime(const MidiFifo& fifo, int32_t at)
{
    return static_cast<int64_t>(static_cast<uint64_t>(fifo.words()[at]) |
                                (static_cast<uint64_t>(fifo.words()[at + 1]) << 32));
}
} // namespace

TEST(MidiFifo, AThreeByteMessageNearTheEndOfTheRing)
{
    struct Case
    {
        int32_t writeAt;
        int32_t storedAt;   // word where the message starts
        int32_t writeAfter; // write index afterwards
        bool paddingHeader; // a padding entry marks the words skipped
    };
    const Case cases[] = {
        {1020, 1020, 0, false}, // fills the ring to its end
        {1021, 0, 4, true},     // padding of byte count 0 fills words 1021 to 1023
        {1022, 0, 4, false},    // two words left: no room for a header, both sides wrap
        {1023, 0, 4, false},
    };
    const Bytes note{0x90, 0x3C, 0x64};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.writeAt);
        auto fifo = std::make_unique<MidiFifo>();
        advanceTo(*fifo, c.writeAt);
        const uint32_t before1022 = fifo->words()[1022];
        const uint32_t before1023 = fifo->words()[1023];

        ASSERT_TRUE(fifo->push(1234, note.data(), 3));
        EXPECT_EQ(fifo->writePosition(), c.writeAfter);
        EXPECT_EQ(headerTime(*fifo, c.storedAt), 1234);
        EXPECT_EQ(headerCount(*fifo, c.storedAt), 3);
        if (c.paddingHeader)
        {
            EXPECT_EQ(headerTime(*fifo, c.writeAt), MidiFifo::paddingTime);
            EXPECT_EQ(headerCount(*fifo, c.writeAt), 0);
        }
        if (c.writeAt >= 1022) // nothing written into the words given up
        {
            EXPECT_EQ(fifo->words()[1022], before1022);
            EXPECT_EQ(fifo->words()[1023], before1023);
        }

        ASSERT_FALSE(fifo->empty());
        int64_t time = 0;
        EXPECT_EQ(readFront(*fifo, &time), note);
        EXPECT_EQ(time, 1234);
        fifo->pop();
        EXPECT_TRUE(fifo->empty());
        EXPECT_EQ(fifo->readPosition(), c.writeAfter);
    }
}

TEST(MidiFifo, AFullQueueDropsWholeMessages)
{
    auto fifo = std::make_unique<MidiFifo>();
    std::vector<uint8_t> message(12);
    int32_t accepted = 0;
    for (int32_t i = 0; i < 1000; ++i)
    {
        message[0] = static_cast<uint8_t>(i);
        if (!fifo->push(i, message.data(), 12))
            break;
        ++accepted;
    }
    // Six words an entry, one word always free: 1023 / 6 entries.
    EXPECT_EQ(accepted, 170);
    message[0] = 0xEE;
    EXPECT_FALSE(fifo->push(999, message.data(), 12));

    for (int32_t i = 0; i < accepted; ++i)
    {
        ASSERT_FALSE(fifo->empty());
        int64_t time = -1;
        const Bytes got = readFront(*fifo, &time);
        ASSERT_EQ(got.size(), 12u);
        EXPECT_EQ(got[0], static_cast<uint8_t>(i));
        EXPECT_EQ(time, i);
        fifo->pop();
    }
    EXPECT_TRUE(fifo->empty()); // the dropped message left nothing behind

    const std::vector<uint8_t> huge(4096, 0xF0);
    EXPECT_FALSE(fifo->push(0, huge.data(), static_cast<int32_t>(huge.size()))); // larger than the ring
    EXPECT_FALSE(fifo->push(0, nullptr, 3));
    EXPECT_TRUE(fifo->empty());
}

TEST(MidiFifo, AMessageThatFitsOnlyBeforeTheWrapIsDroppedWithoutMovingTheWriter)
{
    auto fifo = std::make_unique<MidiFifo>();
    const Bytes small{0xB0, 7, 100};
    for (int i = 0; i < 253; ++i) // words 0 to 1011
        ASSERT_TRUE(fifo->push(i, small.data(), 3));
    fifo->pop(); // the reader frees words 0 to 3
    ASSERT_EQ(fifo->writePosition(), 1012);

    // 14 words: not before the end (12 left), and after a wrap only 3 words are free.
    const std::vector<uint8_t> big(44, 0x10);
    EXPECT_FALSE(fifo->push(999, big.data(), static_cast<int32_t>(big.size())));
    EXPECT_EQ(fifo->writePosition(), 1012);

    for (int i = 1; i < 253; ++i)
    {
        int64_t time = -1;
        EXPECT_EQ(readFront(*fifo, &time), small);
        EXPECT_EQ(time, i);
        fifo->pop();
    }
    EXPECT_TRUE(fifo->empty());
}

TEST(MidiFifo, TwoThreadsPassEveryMessageInOrder)
{
    constexpr int32_t messageCount = 100000;
    auto fifo = std::make_unique<MidiFifo>();
    auto sizeOf = [](int32_t sequence) { return 4 + (sequence * 7) % 37; };
    auto byteOf = [](int32_t sequence, int32_t i) { return static_cast<uint8_t>(sequence * 13 + i); };

    std::thread writer(
        [&]
        {
            uint8_t bytes[64];
            for (int32_t s = 0; s < messageCount; ++s)
            {
                const int32_t size = sizeOf(s);
                std::memcpy(bytes, &s, 4);
                for (int32_t i = 4; i < size; ++i)
                    bytes[i] = byteOf(s, i);
                while (!fifo->push(s, bytes, size))
                    std::this_thread::yield();
            }
        });

    int32_t received = 0;
    bool inOrder = true;
    while (received < messageCount)
    {
        if (fifo->empty())
        {
            std::this_thread::yield();
            continue;
        }
        const MidiFifo::Entry e = fifo->front();
        int32_t sequence = -1;
        if (e.size >= 4)
            std::memcpy(&sequence, e.bytes, 4);
        bool intact = sequence == received && e.time == received && e.size == sizeOf(received);
        for (int32_t i = 4; intact && i < e.size; ++i)
            intact = e.bytes[i] == byteOf(received, i);
        inOrder = inOrder && intact;
        fifo->pop();
        ++received;
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(fifo->empty());
}
