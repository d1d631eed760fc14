/*
 * Exercises the message queue between threads, from raw bytes up to messages larger than the ring.
 * A message is a 12-byte header of handle, id and payload length, followed by the payload; bytes
 * count for the reader once published, and deliverMessages hands complete messages to a receiver.
 * Long messages travel as an announcement of the total size and then chunks, which the reader
 * joins before dispatching the inner message. Many tests end with a small ordinary message: if it
 * arrives intact, the reader skipped exactly the right number of bytes before it.
 */
#include "QueTestSupport.h"

#include "core/QueClientList.h"
#include "core/QueMessage.h"

#include <gtest/gtest.h>

using namespace wbtest;
using gmpi::hosting::interThreadQue;

namespace
{
// Neighbouring bytes differ by 7 modulo 256, so a lost, repeated or shifted byte shows up in a
// comparison. The pattern repeats after 256 bytes.
std::string bytesOf(size_t size, uint8_t seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

TEST(InterThreadQue, DeliversWholeMessagesInOrder)
{
    interThreadQue queue(256);
    RecordingReceiver receiver;
    writeMessage(queue, 5, "setd", "abc");
    writeMessage(queue, -4, "hvsc", std::string(12, 'x'));
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 2u);
    EXPECT_EQ(receiver.messages[0].handle, 5);
    EXPECT_EQ(receiver.messages[0].id, fourCharCode("setd"));
    EXPECT_EQ(receiver.messages[0].payload, "abc");
    EXPECT_EQ(receiver.messages[1].handle, -4);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(InterThreadQue, AHeaderWaitsForItsPayloadWithoutBeingReadAgain)
{
    interThreadQue queue(256);
    RecordingReceiver receiver;
    const std::string payload = bytesOf(40, 3);
    const int32_t header[3] = {7, fourCharCode("sdk"), 40};
    queue.pushData(sizeof(header), header);
    // Only 10 of the 40 promised bytes are published. The reader takes the 12-byte header and has
    // to remember it, because the next call finds payload at the front of the queue, not a header.
    queue.pushData(10, payload.data());
    queue.publish();

    queue.deliverMessages(receiver);
    EXPECT_TRUE(receiver.messages.empty());
    EXPECT_EQ(queue.readyBytes(), 10); // the header is held by the reader

    queue.pushData(30, payload.data() + 10);
    queue.publish();
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].handle, 7);
    EXPECT_EQ(receiver.messages[0].payload, payload);
}

TEST(InterThreadQue, ARefusedMessageIsSkippedAndTheNextReadCorrectly)
{
    interThreadQue queue(256);
    RecordingReceiver receiver;
    receiver.refused.insert(fourCharCode("nope"));
    // The 20 payload bytes of the refused message have to be discarded too, or the next header
    // would be read from the middle of them.
    writeMessage(queue, 1, "nope", bytesOf(20, 9));
    writeMessage(queue, 2, "good", "payload");
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].handle, 2);
    EXPECT_EQ(receiver.messages[0].payload, "payload");
}

TEST(InterThreadQue, WhatAReceiverLeavesUnreadIsSkipped)
{
    interThreadQue queue(256);
    RecordingReceiver receiver;
    // Reading 3 of 10 bytes leaves 7 behind, which the queue must drop before the next header. The
    // second payload is exactly 3 bytes long, so the limit does not shorten it.
    receiver.readLimit = 3;
    writeMessage(queue, 1, "aaaa", "0123456789");
    writeMessage(queue, 2, "bbbb", "xyz");
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 2u);
    EXPECT_EQ(receiver.messages[0].payload, "012");
    EXPECT_EQ(receiver.messages[1].handle, 2);
    EXPECT_EQ(receiver.messages[1].payload, "xyz");
}

// A receiver that asks for more than the payload holds.
class GreedyReceiver : public gmpi::hosting::interThreadQueUser
{
public:
    bool onQueMessage(int32_t handle, int32_t, gmpi::hosting::my_input_stream& stream, int32_t) override
    {
        char bytes[16];
        // The request is for 16 bytes but each payload holds 4. The array is not initialised, so
        // the 12 zeros expected later must come from the stream, which stops at the end of the
        // payload.
        stream.read(bytes, sizeof(bytes));
        reads.emplace_back(bytes, sizeof(bytes));
        handles.push_back(handle);
        return true;
    }
    std::vector<std::string> reads;
    std::vector<int32_t> handles;
};

TEST(InterThreadQue, AReceiverCannotReadIntoTheNextMessage)
{
    interThreadQue queue(256);
    GreedyReceiver receiver;
    writeMessage(queue, 1, "aaaa", "abcd");
    writeMessage(queue, 2, "bbbb", "efgh");
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.handles, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(receiver.reads[0], std::string("abcd") + std::string(12, '\0'));
    EXPECT_EQ(receiver.reads[1], std::string("efgh") + std::string(12, '\0'));
}

// The total covers the inner header as well as the inner payload and is sent as a raw 32-bit
// integer.
void writeAnnouncement(interThreadQue& queue, int32_t total)
{
    writeMessage(queue, gmpi::hosting::longMessageHandle, "MPAR",
                 std::string(reinterpret_cast<const char*>(&total), sizeof(total)));
}

// Lays out the same 12-byte header and payload as an ordinary message, but as a string that can be
// cut into chunks at will.
std::string innerMessage(int32_t handle, const char* id, const std::string& payload)
{
    const int32_t header[3] = {handle, fourCharCode(id), static_cast<int32_t>(payload.size())};
    return std::string(reinterpret_cast<const char*>(header), sizeof(header)) + payload;
}

TEST(InterThreadQue, ChunksAreDispatchedOnlyAfterTheirAnnouncement)
{
    interThreadQue queue(1024);
    RecordingReceiver receiver;
    const std::string inner = innerMessage(9, "ppc", bytesOf(50, 1));
    // A chunk without its announcement is dropped; the stream stays in step.
    writeMessage(queue, gmpi::hosting::longMessageHandle, "MPCK", inner);
    writeMessage(queue, 3, "next", "ok");
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].handle, 3);

    writeAnnouncement(queue, static_cast<int32_t>(inner.size()));
    // The inner message is 62 bytes, so the chunks hold 20 and 42. The cut falls 8 bytes into the
    // payload, and nothing may be dispatched until the second chunk completes the total.
    writeMessage(queue, gmpi::hosting::longMessageHandle, "MPCK", inner.substr(0, 20));
    writeMessage(queue, gmpi::hosting::longMessageHandle, "MPCK", inner.substr(20));
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 2u);
    EXPECT_EQ(receiver.messages[1].handle, 9);
    EXPECT_EQ(receiver.messages[1].id, fourCharCode("ppc"));
    EXPECT_EQ(receiver.messages[1].payload, bytesOf(50, 1));
}

TEST(InterThreadQue, LongMessagesThatDoNotAddUpAreDropped)
{
    struct Case
    {
        const char* name;
        int32_t announced;
        std::vector<std::string> chunks;
    };
    const std::string inner = innerMessage(9, "ppc", bytesOf(30, 4));
    // Offset 8 is the length field of the inner header. It now says 5 while 30 payload bytes
    // follow, so header plus length gives 17 against an announced 42. The explicit length of 4
    // keeps the zero bytes in the replacement string.
    const std::string wrongLength = innerMessage(9, "ppc", bytesOf(30, 4)).replace(8, 4, std::string("\x05\0\0\0", 4));
    // Each case breaks one rule. In the third the chunk is exactly as long as announced, so only
    // the minimum of a 12-byte header can reject it.
    const Case cases[] = {
        {"a chunk overruns the total", static_cast<int32_t>(inner.size()) - 1, {inner}},
        {"the inner length disagrees with the total", static_cast<int32_t>(wrongLength.size()), {wrongLength}},
        {"a total smaller than a header", 8, {inner.substr(0, 8)}},
        {"a negative total", -5, {inner}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        interThreadQue queue(1024);
        RecordingReceiver receiver;
        writeAnnouncement(queue, c.announced);
        for (const auto& chunk : c.chunks)
            writeMessage(queue, gmpi::hosting::longMessageHandle, "MPCK", chunk);
        writeMessage(queue, 3, "next", "ok");
        queue.deliverMessages(receiver);
        ASSERT_EQ(receiver.messages.size(), 1u);
        EXPECT_EQ(receiver.messages[0].handle, 3);
    }
}

TEST(InterThreadQue, ResetForgetsAPendingHeaderAndAHalfAssembledMessage)
{
    interThreadQue queue(1024);
    RecordingReceiver receiver;
    const std::string inner = innerMessage(9, "ppc", bytesOf(40, 2));
    writeAnnouncement(queue, static_cast<int32_t>(inner.size()));
    writeMessage(queue, gmpi::hosting::longMessageHandle, "MPCK", inner.substr(0, 30));
    // This header promises 100 bytes that never come, so the reader now holds two unfinished
    // states: 30 of the 52 bytes of a long message, and this pending header.
    const int32_t header[3] = {4, fourCharCode("sdk"), 100};
    queue.pushData(sizeof(header), header);
    queue.publish();
    queue.deliverMessages(receiver);
    EXPECT_TRUE(receiver.messages.empty());

    // Were the pending header kept, the 48 bytes written next would be taken as part of its
    // 100-byte payload and nothing would be delivered.
    queue.reset();
    // The rest of the long message alone would complete it, had the reset not dropped it.
    writeMessage(queue, gmpi::hosting::longMessageHandle, "MPCK", inner.substr(30));
    writeMessage(queue, 5, "next", "ok");
    queue.deliverMessages(receiver);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].handle, 5);
}

TEST(InterThreadQue, AMessageLargerThanTheQueueArrivesWhole)
{
    constexpr int32_t queueSize = 0x500000;
    interThreadQue queue(queueSize);
    RecordingReceiver receiver;
    gmpi::hosting::QueClientList writers;
    ScriptedClient client(42);
    // 6 MiB cannot fit in a ring of 5 MiB, so the message has to go out in chunks.
    const std::string big = bytesOf(6 * 1024 * 1024, 5);
    client.Add(big);
    writers.requestSend(&client);

    int chunks = 0;
    int calls = 0;
    // Sending and delivering alternate, because the reader must free space before the next chunk
    // can be written. The call limit turns a stalled transfer into a failed test instead of an
    // endless loop.
    while (receiver.messages.empty() && ++calls < 100)
    {
        // Sampled before sending, since the call may write the last chunk and clear the state. The
        // call that starts the long message is therefore not counted as a chunk.
        const bool chunking = writers.sendingLongMessage();
        if (writers.sendWaitingClients(queue, 100000) && chunking)
        {
            ++chunks;
            // Even while a long message is flowing, each chunk has to leave the reserve free.
            EXPECT_GE(queue.freeSpace(), gmpi::hosting::flowReserve);
        }
        queue.deliverMessages(receiver);
    }
    EXPECT_GE(chunks, 2);
    ASSERT_EQ(receiver.messages.size(), 1u);
    EXPECT_EQ(receiver.messages[0].handle, 42);
    EXPECT_EQ(receiver.messages[0].id, fourCharCode("test"));
    // A plain comparison keeps a failure from printing megabytes of payload.
    EXPECT_TRUE(receiver.messages[0].payload == big);
    EXPECT_FALSE(writers.sendingLongMessage());
}
} // namespace
