/*
 * Packs a user message into one queue record, written whole or not at all.
 */
#include "engine/EngineMessages.h"

#include "core/IWriteableQue.h"
#include "core/NumberUtils.h"
#include "core/TextEncoding.h"

#include <string>

bool writeMessageBox(gmpi::hosting::IWriteableQue& queue, std::wstring_view text, int32_t style)
{
    const std::string units = toUtf16Bytes(text);
    const int32_t count = static_cast<int32_t>(units.size() / 2);
    // Counts what follows the length field: the count, the text and the style. "Hi" gives 2 * 2 +
    // 8 = 12, or 24 bytes with the 12 before it.
    const int32_t length = 2 * count + 8;
    if (queue.freeSpace() <= 12 + length)
        return false;

    const int32_t header[4] = {applicationHandle, fourCharCode("mbox"), length, count};
    queue.pushData(sizeof(header), header);
    queue.pushData(static_cast<int32_t>(units.size()), units.data());
    queue.pushData(sizeof(style), &style);
    queue.publish();
    return true;
}
