#pragma once
// Receivers and writers for the queue tests.

#include "core/NumberUtils.h"
#include "core/QueClient.h"
#include "core/my_input_stream.h"
#include "core/my_output_stream.h"
#include "engine/interThreadQue.h"
#include "engine/interThreadQueUser.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace wbtest
{
struct ReceivedMessage
{
    int32_t handle;
    int32_t id;
    std::string payload;
};

// Takes every message except those of the refused ids; reads at most `readLimit` payload bytes.
class RecordingReceiver : public gmpi::hosting::interThreadQueUser
{
public:
    bool onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override
    {
        if (refused.count(msgId))
            return false;
        std::string payload(static_cast<size_t>(std::min(length, readLimit)), '\0');
        stream.read(payload.data(), static_cast<int32_t>(payload.size()));
        messages.push_back({handle, msgId, payload});
        return true;
    }

    std::vector<ReceivedMessage> messages;
    std::set<int32_t> refused;
    int32_t readLimit = 1 << 30;
};

// Writes one whole message (header and payload) directly, as the engine's direct writers do.
inline void writeMessage(gmpi::hosting::IWriteableQue& queue, int32_t handle, const char* id,
                         const std::string& payload, bool publish = true)
{
    const int32_t header[3] = {handle, fourCharCode(id), static_cast<int32_t>(payload.size())};
    queue.pushData(sizeof(header), header);
    queue.pushData(static_cast<int32_t>(payload.size()), payload.data());
    if (publish)
        queue.publish();
}

// A waiting writer with a list of messages to send, one per turn.
class ScriptedClient : public gmpi::hosting::QueClient
{
public:
    explicit ScriptedClient(int32_t clientHandle) : handle(clientHandle) {}

    void Add(std::string payload) { pending.push_back(std::move(payload)); }
    int32_t queryMessageLength(int32_t) override
    {
        return pending.empty() ? 0 : static_cast<int32_t>(pending.front().size());
    }
    void writeMessage(gmpi::hosting::my_output_stream& stream, int32_t payloadLength) override
    {
        const int32_t header[3] = {handle, fourCharCode("test"), payloadLength};
        stream.write(header, sizeof(header));
        if (!pending.empty())
        {
            stream.write(pending.front().data(), payloadLength);
            pending.erase(pending.begin());
        }
        ++written;
    }

    int32_t handle;
    std::vector<std::string> pending;
    int written = 0;
};
} // namespace wbtest
