#pragma once
// The writers waiting for one queue, and the service that lets them write in turn within a byte
// budget (once per main-thread tick on the document side, once per block in the engine). A message
// that can never fit the queue is spooled and sent in "MPAR"/"MPCK" chunks; while it goes out the
// other clients wait.

#include "core/IWriteableQue.h"
#include "core/QueClient.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gmpi::hosting
{
class QueClientList
{
public:
    explicit QueClientList(int32_t rotationBudget = 500, int32_t bytesPerClient = 100);

    // [writer thread] The client has something to send; it is linked at most once.
    void requestSend(QueClient* client);
    // [writer thread] Lets clients write, in list order, a number proportional to the budget; true
    // when anything was written (and then published).
    bool sendWaitingClients(IWriteableQue& queue, int32_t byteBudget);
    // [writer thread] Unlinks a client that goes away.
    void remove(QueClient* client);
    // [writer thread] Unlinks every client and drops a long message in progress.
    void clear();

    bool empty() const { return head_ == nullptr; }
    bool sendingLongMessage() const { return chunkState_ >= 1; }
    int32_t bytesPerClient() const { return bytesPerClient_; }

private:
    enum class Served
    {
        written,
        startedLongMessage,
        noRoom,
    };
    // One client's turn: its message straight into the queue, or into the spool when it can never fit.
    Served serviceQueueClient(IWriteableQue& queue, QueClient& client, int32_t& freeBytes, int32_t capacity);
    bool sendNextChunk(IWriteableQue& queue, int32_t freeBytes);
    void rotate();
    void append(QueClient* client);

    int32_t rotationBudget_;
    QueClient* head_ = nullptr;
    QueClient* tail_ = nullptr;
    QueClient* next_ = nullptr;
    int32_t budgetSinceRotation_ = 0;
    int32_t bytesPerClient_;
    int32_t budgetRemainder_ = 0;
    int32_t servicedCount_ = 0;
    std::vector<uint8_t> spool_;
    int32_t chunkState_ = 0;
    size_t spoolOffset_ = 0;
};
} // namespace gmpi::hosting
