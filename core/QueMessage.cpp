/*
 * Puts one whole message into a queue, header before payload, and publishes it once.
 */
#include "core/QueMessage.h"

namespace gmpi::hosting
{
bool writeQueMessage(IWriteableQue& queue, int32_t handle, int32_t msgId, const void* payload, int32_t length)
{
    // The test is strict: a payload of 8 bytes needs 21 free.
    if (length < 0 || queue.freeSpace() <= messageHeaderSize + length)
        return false;
    const int32_t header[3] = {handle, msgId, length};
    queue.pushData(sizeof(header), header);
    if (length > 0)
        queue.pushData(length, payload);
    queue.publish();
    return true;
}
} // namespace gmpi::hosting
