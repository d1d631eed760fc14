#pragma once
// An object with messages to send that waits in a writer's list (QueClientList) until the writer
// service lets it write. The list fields belong to the writer thread of the list's queue.

#include <cstdint>

namespace gmpi::hosting
{
class my_output_stream;

class QueClient
{
public:
    virtual ~QueClient() = default;
    // [writer thread] The payload length of the message the client wants to send now.
    virtual int32_t queryMessageLength(int32_t availableBytes) = 0;
    // [writer thread] Writes that whole message, header included: 12 + payloadLength bytes.
    virtual void writeMessage(my_output_stream& stream, int32_t payloadLength) = 0;

    QueClient* next = nullptr; // the next waiting client
    bool inList = false;       // linked into a waiting list
    bool hasData = false;      // asked to send and not yet served
};
} // namespace gmpi::hosting
