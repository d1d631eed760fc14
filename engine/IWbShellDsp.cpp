/*
 * Default services for a shell that keeps no writers' list: a message or a run failure goes
 * straight into the queue to the editor.
 */
#include "engine/IWbShellDsp.h"

#include "core/IWriteableQue.h"
#include "core/QueClient.h"
#include "core/QueStreams.h"
#include "engine/ConsoleLineMessage.h"

void IWbShellDsp::RequestQue(gmpi::hosting::QueClient* client, bool)
{
    gmpi::hosting::IWriteableQue* queue = GetQueToGui();
    if (!client || !queue)
        return;
    // Set before the room check, so a client whose message does not fit stays marked as waiting;
    // only a completed write clears it.
    client->hasData = true;
    const int32_t length = client->queryMessageLength(0x7FFFFFFF);
    constexpr int32_t headerSize = 12;
    if (length < 0 || length > queue->freeSpace() - headerSize)
        return; // never over unread bytes
    gmpi::hosting::my_msg_que_output_stream stream(*queue);
    client->writeMessage(stream, length);
    queue->publish();
    client->hasData = false;
}

void IWbShellDsp::ReportRunFailure(const std::wstring& reason)
{
    if (gmpi::hosting::IWriteableQue* queue = GetQueToGui())
        writeRunFailureMessage(*queue, reason);
}
