/*
 * Takes messages off the byte ring and hands them to a receiver. deliverMessages() pops a header
 * into handle_, id_ and length_, waits if the payload is not all readable, then calls dispatch(),
 * which goes straight to the receiver or, for the parts of a long message, to startLongMessage()
 * and addChunk(). The header fields and the reassembly buffer outlive a call, so a message can
 * arrive over several calls; an empty buffer means no long message is in progress.
 */
#include "engine/interThreadQue.h"

#include "core/QueMessage.h"
#include "core/QueStreams.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace gmpi::hosting
{
interThreadQue::interThreadQue(int32_t size) : ring_(size) {}

void interThreadQue::reset()
{
    ring_.reset();
    headerPending_ = false;
    handle_ = id_ = length_ = 0;
    reassembly_.clear();
    reassembly_.shrink_to_fit();
    reassembled_ = 0;
}

void interThreadQue::deliverMessages(interThreadQueUser& receiver)
{
    // The header of this message has already left the ring and must not be read again.
    if (headerPending_)
    {
        if (readyBytes() < length_)
            return;
        headerPending_ = false;
        dispatch(receiver);
    }
    while (readyBytes() >= messageHeaderSize)
    {
        int32_t header[3];
        popData(sizeof(header), header);
        handle_ = header[0];
        id_ = header[1];
        length_ = header[2];
        if (length_ < 0 || length_ > getCapacity() - messageHeaderSize)
        {
            // No writer of ours announces such a payload; the stream cannot be followed any further.
            assert(false && "corrupt message header in an inter-thread queue");
            dropEverythingReadable();
            return;
        }
        if (readyBytes() < length_)
        {
            headerPending_ = true;
            return;
        }
        dispatch(receiver);
    }
}

void interThreadQue::dispatch(interThreadQueUser& receiver)
{
    my_msg_que_input_stream payload(*this, length_);
    if (handle_ != longMessageHandle)
    {
        receiver.onQueMessage(handle_, id_, payload, length_);
    }
    else if (id_ == idMPAR)
    {
        startLongMessage(payload);
    }
    else if (id_ == idMPCK)
    {
        addChunk(receiver);
        // addChunk() has consumed the payload through its own stream; skipRest() here would eat
        // into the next message.
        return;
    }
    payload.skipRest();
}

void interThreadQue::startLongMessage(my_input_stream& payload)
{
    reassembly_.clear();
    reassembled_ = 0;
    if (length_ != 4)
        return;
    int32_t total = 0;
    payload.read(&total, sizeof(total));
    // The total includes the inner header; a refused size leaves the buffer empty, so the chunks
    // that follow are discarded.
    if (total < messageHeaderSize || total > maxLongMessage)
        return;
    reassembly_.resize(static_cast<size_t>(total));
}

void interThreadQue::addChunk(interThreadQueUser& receiver)
{
    my_msg_que_input_stream payload(*this, length_);
    // A chunk without its "MPAR", or one that would overrun the announced total, ends the message.
    if (reassembly_.empty() || reassembled_ + static_cast<size_t>(length_) > reassembly_.size())
    {
        // With 1000 bytes announced, chunks of 600 and 500 would make 1100, so both are lost.
        reassembly_.clear();
        reassembled_ = 0;
        payload.skipRest();
        return;
    }
    payload.read(reassembly_.data() + reassembled_, length_);
    reassembled_ += static_cast<size_t>(length_);
    if (reassembled_ < reassembly_.size())
        return;

    memory_input_stream inner(reassembly_.data(), reassembly_.size());
    int32_t header[3];
    inner.read(header, sizeof(header));
    const auto innerLength = static_cast<int64_t>(reassembly_.size()) - messageHeaderSize;
    // The inner header must agree with the assembled size, and a long message inside a long
    // message is refused.
    if (header[2] == innerLength && header[0] != longMessageHandle)
        receiver.onQueMessage(header[0], header[1], inner, header[2]);
    reassembly_.clear();
    reassembly_.shrink_to_fit();
    reassembled_ = 0;
}

void interThreadQue::dropEverythingReadable()
{
    uint8_t scratch[256];
    // The writer may publish more meanwhile, so the count is taken afresh each round.
    for (int32_t ready = readyBytes(); ready > 0; ready = readyBytes())
        popData(std::min<int32_t>(ready, sizeof(scratch)), scratch);
    headerPending_ = false;
    reassembly_.clear();
    reassembled_ = 0;
}
} // namespace gmpi::hosting
