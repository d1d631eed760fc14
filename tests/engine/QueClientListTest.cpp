/*
 * Checks the order in which waiting clients get to write into an interThreadQue, and how much room
 * they leave in it. Clients are linked with requestSend, sendWaitingClients lets them write while
 * budget and free space allow, and deliverMessages hands the result to a receiver whose recorded
 * handles show the order. A client writes one message per turn and has to ask again for the next.
 * A message longer than the ring is announced first and then follows in chunks over later calls.
 */
#include "QueTestSupport.h"

#include "core/QueClientList.h"

#include <gtest/gtest.h>

#include <memory>

using namespace wbtest;
using gmpi::hosting::interThreadQue;
using gmpi::hosting::QueClientList;

namespace
{
// The handle is the number a ScriptedClient was made with, so the list of handles shows who wrote,
// and in what order.
std::vector<int32_t> handlesOf(const RecordingReceiver& receiver)
{
    std::vector<int32_t> handles;
    for (const auto& m : receiver.messages)
        handles.push_back(m.handle);
    return handles;
}

TEST(QueClientList, AnEmptyListLeavesTheQueueUntouched)
{
    interThreadQue queue(1024);
    QueClientList writers;
    EXPECT_FALSE(writers.sendWaitingClients(queue, 100000));
    // A ring of 1024 bytes reports 1023 free when empty; the sums in the tests below start from
    // size minus one in the same way.
    EXPECT_EQ(queue.freeSpace(), 1023);
    EXPECT_TRUE(queue.isEmpty());
}

TEST(QueClientList, EachClientWritesOneMessagePerCallInListOrder)
{
    interThreadQue queue(0x10000);
    RecordingReceiver receiver;
    QueClientList writers;
    std::vector<std::unique_ptr<ScriptedClient>> clients;
    for (int32_t i = 0; i < 5; ++i)
    {
        clients.push_back(std::make_unique<ScriptedClient>(i));
        clients.back()->Add("first");
        clients.back()->Add("second");
        writers.requestSend(clients.back().get());
        writers.requestSend(clients.back().get()); // linked once only
    }

    EXPECT_TRUE(writers.sendWaitingClients(queue, 100000));
    queue.deliverMessages(receiver);
    EXPECT_EQ(handlesOf(receiver), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    // Each client still holds its second message: it asked twice before the call, but that counts
    // as one request and earns one turn.
    for (const auto& client : clients)
        EXPECT_EQ(client->written, 1);
}

TEST(QueClientList, AClientThatAsksAgainWaitsForTheOthersOfItsRotation)
{
    interThreadQue queue(0x10000);
    RecordingReceiver receiver;
    QueClientList writers;
    ScriptedClient a(1), b(2), c(3);
    for (auto* client : {&a, &b, &c})
    {
        client->Add("x");
        client->Add("y");
    }
    writers.requestSend(&a);
    writers.requestSend(&b);
    writers.requestSend(&c);

    // Budget for one client per call: a is served, asks again at once.
    writers.sendWaitingClients(queue, 100);
    // a is linked again behind b and c, which have not had their turn, so its second message comes
    // fourth: 1, 2, 3, 1.
    writers.requestSend(&a);
    for (int i = 0; i < 10; ++i)
        writers.sendWaitingClients(queue, 100);
    queue.deliverMessages(receiver);
    const auto handles = handlesOf(receiver);
    ASSERT_GE(handles.size(), 4u);
    EXPECT_EQ((std::vector<int32_t>{handles[0], handles[1], handles[2], handles[3]}),
              (std::vector<int32_t>{1, 2, 3, 1}));
}

TEST(QueClientList, AClientThatDoesNotFitStaysFirstInLine)
{
    interThreadQue queue(512);
    RecordingReceiver receiver;
    QueClientList writers;
    ScriptedClient a(1), b(2);
    a.Add(std::string(300, 'a'));
    b.Add(std::string(10, 'b'));
    writers.requestSend(&a);
    writers.requestSend(&b);

    // Fill the queue so that a's message and the spare bytes do not fit.
    writeMessage(queue, 9, "fill", std::string(200, 'f'));
    EXPECT_FALSE(writers.sendWaitingClients(queue, 100000));
    EXPECT_EQ(a.written, 0);
    // b's 12 + 10 = 22 bytes would fit, but b may not overtake; otherwise a large message could be
    // held back for as long as small ones keep coming.
    EXPECT_EQ(b.written, 0);

    queue.deliverMessages(receiver);
    EXPECT_TRUE(writers.sendWaitingClients(queue, 100000));
    queue.deliverMessages(receiver);
    EXPECT_EQ(handlesOf(receiver), (std::vector<int32_t>{9, 1, 2}));
}

TEST(QueClientList, RemovedAndClearedClientsAreUnlinked)
{
    interThreadQue queue(0x10000);
    RecordingReceiver receiver;
    QueClientList writers;
    ScriptedClient a(1), b(2), c(3);
    for (auto* client : {&a, &b, &c})
    {
        client->Add("x");
        writers.requestSend(client);
    }
    // b is taken out from between two linked clients; a and c must stay reachable and keep their
    // order.
    writers.remove(&b);
    EXPECT_FALSE(b.inList);
    writers.sendWaitingClients(queue, 100000);
    queue.deliverMessages(receiver);
    EXPECT_EQ(handlesOf(receiver), (std::vector<int32_t>{1, 3}));

    writers.clear();
    EXPECT_TRUE(writers.empty());
    EXPECT_FALSE(a.inList);
    EXPECT_FALSE(c.inList);
}
} // namespace

// A long message goes in chunks that always leave 600 bytes for the writers that write directly:
// nothing is sent while 1200 bytes or fewer are free, and a chunk with its 12-byte header leaves
// exactly 600.
TEST(QueClientList, ChunksOfALongMessageLeaveRoomForDirectWriters)
{
    interThreadQue queue(4096);
    RecordingReceiver receiver;
    QueClientList writers;
    ScriptedClient client(7);
    // 10000 bytes exceed the 4096 of the ring, so this message cannot be written in one piece.
    client.Add(std::string(10000, 'c'));
    writers.requestSend(&client);
    writers.sendWaitingClients(queue, 100000); // the announcement
    ASSERT_TRUE(writers.sendingLongMessage());
    // Takes the announcement out again, so the sums below start from an empty ring with 4095 bytes
    // free.
    queue.deliverMessages(receiver);
    ASSERT_EQ(queue.freeSpace(), 4095);

    // 12 + 2883 bytes of a direct writer leave 1200 free: no chunk.
    writeMessage(queue, 9, "fill", std::string(2883, 'f'));
    ASSERT_EQ(queue.freeSpace(), 1200);
    EXPECT_FALSE(writers.sendWaitingClients(queue, 100000));
    EXPECT_EQ(queue.freeSpace(), 1200);

    // One byte more room: a chunk of 1201 - 600 - 12 = 589 bytes.
    queue.deliverMessages(receiver);
    writeMessage(queue, 9, "fill", std::string(2882, 'f'));
    ASSERT_EQ(queue.freeSpace(), 1201);
    EXPECT_TRUE(writers.sendWaitingClients(queue, 100000));
    EXPECT_EQ(queue.freeSpace(), 600);
}
