// Two threads, one queue: a writer sends messages of every size up to three times the ring through
// its waiting list (the large ones in chunks), a reader checks that all arrive in order and intact.

#include "QueTestSupport.h"

#include "core/QueClientList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace wbtest;

namespace
{
// Payloads run from 0 to 3 * 2048 = 6144 bytes, so many are larger than the ring and have to go in
// chunks.
constexpr int32_t ringSize = 2048;
constexpr int32_t messageCount = 100000;

uint32_t nextRandom(uint32_t& state)
{
    // Unsigned arithmetic wraps at 32 bits by definition. The low 8 bits are dropped because the
    // low bits of such a generator repeat after short periods.
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int32_t payloadSize(int32_t sequence)
{
    // The size depends on the sequence number alone, so both threads work it out without sharing
    // anything. Message 0 gets 3960563 % 6145 = 3183 bytes, already more than the ring.
    uint32_t state = static_cast<uint32_t>(sequence) * 2654435761u;
    return static_cast<int32_t>(nextRandom(state) % (3 * ringSize + 1));
}

uint8_t payloadByte(int32_t sequence, int32_t i)
{
    // i * 7 by itself repeats every 256 bytes; mixing in i >> 8 changes the pattern from one
    // stretch to the next, so a shifted or swapped chunk shows.
    return static_cast<uint8_t>((sequence * 31 + i * 7) ^ (i >> 8));
}

class SequenceClient : public gmpi::hosting::QueClient
{
public:
    int32_t queryMessageLength(int32_t) override { return payloadSize(sequence); }
    void writeMessage(gmpi::hosting::my_output_stream& stream, int32_t payloadLength) override
    {
        const int32_t header[3] = {sequence, fourCharCode("seq"), payloadLength};
        stream.write(header, sizeof(header));
        buffer.resize(static_cast<size_t>(payloadLength));
        for (int32_t i = 0; i < payloadLength; ++i)
            buffer[i] = payloadByte(sequence, i);
        stream.write(buffer.data(), payloadLength);
        // Comes last, because the length and the bytes of the current message are both derived
        // from sequence.
        ++sequence;
    }

    int32_t sequence = 0;
    std::vector<uint8_t> buffer;
};

class CheckingReceiver : public gmpi::hosting::interThreadQueUser
{
public:
    bool onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override
    {
        bytes.resize(static_cast<size_t>(length));
        stream.read(bytes.data(), length);
        bool intact = handle == expected && msgId == fourCharCode("seq") && length == payloadSize(expected);
        for (int32_t i = 0; intact && i < length; ++i)
            intact = bytes[i] == payloadByte(expected, i);
        if (!intact)
            ++faults;
        // Follows the handle that arrived, so one lost message counts as one fault and does not
        // spoil the comparison of those after it.
        expected = handle + 1;
        return true;
    }

    int32_t expected = 0;
    int32_t faults = 0;
    std::vector<uint8_t> bytes;
};

TEST(QueueStress, EveryMessageArrivesInOrderAndIntact)
{
    gmpi::hosting::interThreadQue queue(ringSize);
    std::atomic<bool> writerDone{false};

    std::thread writer(
        [&]
        {
            gmpi::hosting::QueClientList writers;
            SequenceClient client;
            // sequence goes up when the client writes its message, which can be before the last
            // chunks are in the ring; the second condition keeps the thread going until they are.
            while (client.sequence < messageCount || writers.sendingLongMessage())
            {
                if (client.sequence < messageCount && !client.hasData)
                    writers.requestSend(&client);
                if (!writers.sendWaitingClients(queue, 100000))
                    std::this_thread::yield();
            }
            writerDone.store(true);
        });

    CheckingReceiver receiver;
    for (;;)
    {
        const bool finished = writerDone.load(); // everything is published once this is seen
        queue.deliverMessages(receiver);
        // The second condition ends the loop when messages were lost, so that the checks below
        // fail instead of the test hanging.
        if (receiver.expected >= messageCount || (finished && queue.isEmpty()))
            break;
        std::this_thread::yield();
    }
    writer.join();

    EXPECT_EQ(receiver.expected, messageCount);
    EXPECT_EQ(receiver.faults, 0);
}
} // namespace
