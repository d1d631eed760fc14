/*
 * Packs a text as UTF-16 behind handle, message id, byte length and unit count, and unpacks the
 * part after the length again.
 */
#include "engine/ConsoleLineMessage.h"

#include "core/IWriteableQue.h"
#include "core/TextEncoding.h"
#include "engine/EngineMessages.h"

#include <cstring>

namespace
{
bool writeTextMessage(gmpi::hosting::IWriteableQue& queue, int32_t messageId, std::wstring_view text)
{
    const std::string units = toUtf16Bytes(text);
    const auto count = static_cast<int32_t>(units.size() / 2);
    const int32_t length = 2 * count + 4;
    // A message goes in whole or not at all. For "abc" the payload is 2 * 3 + 4 = 10 bytes, behind
    // 12 bytes of handle, id and length, so more than 22 must be free.
    if (queue.freeSpace() <= 12 + length)
        return false;
    const int32_t header[4] = {applicationHandle, messageId, length, count};
    queue.pushData(sizeof(header), header);
    queue.pushData(static_cast<int32_t>(units.size()), units.data());
    queue.publish();
    return true;
}
} // namespace

bool writeConsoleLineMessage(gmpi::hosting::IWriteableQue& queue, std::wstring_view text)
{
    return writeTextMessage(queue, consoleLineMessageId, text);
}

bool writeRunFailureMessage(gmpi::hosting::IWriteableQue& queue, std::wstring_view reason)
{
    return writeTextMessage(queue, runFailureMessageId, reason);
}

bool readConsoleLinePayload(const std::string& payload, std::wstring& text)
{
    int32_t count = 0;
    if (payload.size() < sizeof(count))
        return false;
    std::memcpy(&count, payload.data(), sizeof(count));
    // The sign is tested first, as a cast to size_t would turn -1 into a huge count.
    if (count < 0 || static_cast<size_t>(count) * 2 != payload.size() - sizeof(count))
        return false;
    text = fromUtf16Bytes(std::string_view(payload).substr(sizeof(count)));
    return true;
}
