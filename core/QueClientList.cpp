/*
 * Shares one queue among linked clients in turns. requestSend() links a client, and
 * sendWaitingClients() converts its byte budget into a number of turns, served from next_ onwards.
 * Served clients stay linked ahead of next_ until rotate() takes them off the head and puts those
 * that asked again at the tail. A message too big for the queue's capacity is copied into spool_,
 * and later calls send only its chunks until it is finished. The links live in the clients
 * themselves, so a client must be removed before it is destroyed.
 */
#include "core/QueClientList.h"

#include "core/QueMessage.h"
#include "core/QueStreams.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace gmpi::hosting
{
namespace
{
// The writer service never writes into the last bytes of a queue.
constexpr int32_t spareBytes = 96;
constexpr int32_t longMessageAnnouncement = messageHeaderSize + 4;
} // namespace

// Both values are used as divisors later, so neither may be below 1.
QueClientList::QueClientList(int32_t rotationBudget, int32_t bytesPerClient)
    : rotationBudget_(std::max(rotationBudget, 1)), bytesPerClient_(std::max(bytesPerClient, 1))
{
}

// The client must not be linked already: resetting its next would cut off everyone behind it.
void QueClientList::append(QueClient* client)
{
    client->next = nullptr;
    client->inList = true;
    if (tail_)
    {
        tail_->next = client;
    }
    else
    {
        head_ = client;
        next_ = client;
    }
    tail_ = client;
}

void QueClientList::requestSend(QueClient* client)
{
    // Set even for a linked client: if it was already served in this rotation, rotate() sees the
    // flag and links it again.
    client->hasData = true;
    if (!client->inList)
        append(client);
}

void QueClientList::remove(QueClient* client)
{
    if (!client->inList)
        return;
    // Clients before next_ (all of them when next_ is null) were served in this rotation.
    bool served = true;
    QueClient* previous = nullptr;
    QueClient* at = head_;
    for (; at && at != client; previous = at, at = at->next)
        if (at == next_)
            served = false;
    if (!at)
        return;
    if (at == next_)
        served = false;
    // rotate() unlinks servicedCount_ clients from the head, so a served client that leaves must
    // come off the count, or an unserved one would be unlinked in its place.
    if (served && servicedCount_ > 0)
        --servicedCount_;

    (previous ? previous->next : head_) = client->next;
    if (tail_ == client)
        tail_ = previous;
    if (next_ == client)
        next_ = client->next;
    client->next = nullptr;
    client->inList = false;
}

void QueClientList::clear()
{
    for (QueClient* at = head_; at;)
    {
        QueClient* following = at->next;
        at->next = nullptr;
        at->inList = false;
        at = following;
    }
    head_ = tail_ = next_ = nullptr;
    budgetSinceRotation_ = 0;
    budgetRemainder_ = 0;
    servicedCount_ = 0;
    spool_.clear();
    spool_.shrink_to_fit();
    chunkState_ = 0;
    spoolOffset_ = 0;
}

bool QueClientList::sendWaitingClients(IWriteableQue& queue, int32_t byteBudget)
{
    int32_t freeBytes = queue.freeSpace();
    const int32_t capacity = queue.getCapacity();
    // While a long message is going out, a call sends at most one chunk and its budget is not
    // counted.
    if (chunkState_ >= 1)
        return sendNextChunk(queue, freeBytes);

    byteBudget = std::max(byteBudget, 0);
    budgetSinceRotation_ = static_cast<int32_t>(std::min<int64_t>(
        static_cast<int64_t>(budgetSinceRotation_) + byteBudget, std::numeric_limits<int32_t>::max()));
    // Bytes short of a whole turn carry over: at 100 per client, a budget of 250 gives 2 turns and
    // leaves 50, so the next 250 gives 3.
    const int64_t budget = static_cast<int64_t>(budgetRemainder_) + byteBudget;
    int64_t turns = budget / bytesPerClient_;
    budgetRemainder_ = static_cast<int32_t>(budget % bytesPerClient_);

    bool wrote = false;
    while (next_ && turns > 0)
    {
        QueClient* client = next_;
        const Served served = serviceQueueClient(queue, *client, freeBytes, capacity);
        // The client stays at next_ with hasData still set, so it is the first to try again; the
        // unused turns are not carried over.
        if (served == Served::noRoom)
            break;
        client->hasData = false;
        ++servicedCount_;
        next_ = client->next;
        --turns;
        wrote = true;
        if (served == Served::startedLongMessage)
            break; // its chunks go first
    }

    if (budgetSinceRotation_ > rotationBudget_)
        rotate();
    if (wrote)
        queue.publish();
    return wrote;
}

QueClientList::Served QueClientList::serviceQueueClient(IWriteableQue& queue, QueClient& client, int32_t& freeBytes,
                                                        int32_t capacity)
{
    const int32_t length = std::max(client.queryMessageLength(freeBytes - messageHeaderSize), 0);
    const int64_t total = static_cast<int64_t>(length) + messageHeaderSize;

    // Compared with the capacity, not the free space, so only a message too big even for an empty
    // queue is spooled. With a capacity of 1000, a payload of 892 bytes (904 with its header) goes
    // direct and 893 is spooled.
    if (total + spareBytes > capacity)
    {
        if (freeBytes <= spareBytes + longMessageAnnouncement || total > maxLongMessage)
            return Served::noRoom;
        spool_.assign(static_cast<size_t>(total), 0);
        memory_output_stream spoolStream(spool_);
        client.writeMessage(spoolStream, length);
        assert(spoolStream.position() == spool_.size() && "a client must write the length it announced");
        const int32_t announcement[4] = {longMessageHandle, idMPAR, 4, static_cast<int32_t>(total)};
        queue.pushData(sizeof(announcement), announcement);
        freeBytes -= longMessageAnnouncement;
        chunkState_ = 1;
        spoolOffset_ = 0;
        return Served::startedLongMessage;
    }

    if (total + spareBytes > freeBytes)
        return Served::noRoom;
    my_msg_que_output_stream stream(queue, static_cast<int32_t>(total));
    client.writeMessage(stream, length);
    assert(stream.written() == total && "a client must write the length it announced");
    // A short message is padded so the reader stays in step with the announced length.
    static constexpr uint8_t zeros[64] = {};
    // The overflow test ends the loop when the queue takes no more, since written() would then
    // stop growing.
    while (stream.written() < total && !stream.overflowed())
        stream.write(zeros, std::min<int32_t>(static_cast<int32_t>(total) - stream.written(), sizeof(zeros)));
    freeBytes -= stream.written();
    return Served::written;
}

bool QueClientList::sendNextChunk(IWriteableQue& queue, int32_t freeBytes)
{
    if (freeBytes <= 2 * flowReserve)
        return false;
    // Header and chunk together leave flowReserve bytes for the writers that write directly.
    const size_t unsent = spool_.size() - spoolOffset_;
    // With 2000 bytes free and 3000 unsent, the chunk takes 2000 - 600 - 12 = 1388 bytes. The test
    // above leaves room for at least 589, so a chunk is never empty.
    const auto n = static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(freeBytes - flowReserve - messageHeaderSize), unsent));
    const int32_t header[3] = {longMessageHandle, idMPCK, n};
    queue.pushData(sizeof(header), header);
    queue.pushData(n, spool_.data() + spoolOffset_);
    spoolOffset_ += static_cast<size_t>(n);
    if (spoolOffset_ >= spool_.size())
    {
        chunkState_ = 0;
        spoolOffset_ = 0;
        spool_.clear();
        spool_.shrink_to_fit();
    }
    else
    {
        ++chunkState_;
    }
    queue.publish();
    return true;
}

void QueClientList::rotate()
{
    budgetSinceRotation_ %= rotationBudget_;
    int32_t unlinked = 0;
    for (; servicedCount_ > 0 && head_; --servicedCount_)
    {
        QueClient* served = head_;
        head_ = served->next;
        if (!head_)
            tail_ = nullptr;
        served->next = nullptr;
        served->inList = false;
        ++unlinked;
        if (served->hasData)
            append(served); // asked again after its turn: back of the line
    }
    servicedCount_ = 0;
    int32_t linked = 0;
    for (QueClient* at = head_; at; at = at->next)
        ++linked;
    const int32_t clients = unlinked + linked;
    if (!next_)
        next_ = head_;
    // Moves halfway towards 500 divided by the client count, which is taken as at least 10: with
    // few clients 100 becomes 75, then 62. Both terms are at least 1, so the result never reaches
    // 0.
    bytesPerClient_ = (std::max(500 / std::max(clients, 10), 1) + bytesPerClient_) / 2;
}
} // namespace gmpi::hosting
