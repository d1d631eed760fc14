#pragma once
// One direction of the talk between the document side and the engine: a byte ring plus the
// reader's state. Messages are dispatched only once their whole payload is published; messages
// larger than the ring arrive as "MPAR" and "MPCK" chunks and are put together here.

#include "engine/interThreadQueUser.h"
#include "engine/lock_free_fifo.h"

#include <cstdint>
#include <vector>

namespace gmpi::hosting
{
class interThreadQue : public InterThreadQueBase
{
public:
    explicit interThreadQue(int32_t size); // [any thread]

    int32_t getCapacity() override { return ring_.getCapacity(); }                                 // [any thread]
    int32_t freeSpace() override { return ring_.freeSpace(); }                                     // [writer thread]
    void pushData(int32_t count, const void* bytes) override { ring_.pushData(count, bytes); }     // [writer thread]
    void publish() override { ring_.publish(); }                                                   // [writer thread]
    void popData(int32_t count, void* destination) override { ring_.popData(count, destination); } // [reader]
    bool isEmpty() override { return ring_.isEmpty(); }                                            // [reader thread]
    int32_t readyBytes() override { return ring_.readyBytes(); }                                   // [reader thread]
    // [any thread] Empties the ring and forgets a pending header and a half-assembled long message;
    // only while neither thread uses the queue.
    void reset() override;

    // [reader thread] Hands every complete message now readable to the receiver, in order.
    void deliverMessages(interThreadQueUser& receiver);

private:
    void dispatch(interThreadQueUser& receiver);
    void startLongMessage(my_input_stream& payload);
    void addChunk(interThreadQueUser& receiver);
    void dropEverythingReadable();

    alignas(64) lock_free_fifo ring_;
    bool headerPending_ = false;
    int32_t handle_ = 0;
    int32_t id_ = 0;
    int32_t length_ = 0;
    std::vector<uint8_t> reassembly_;
    size_t reassembled_ = 0;
};
} // namespace gmpi::hosting
