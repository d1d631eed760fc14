#pragma once
// A line for the program's standard output, raised on the audio thread. The audio thread never
// writes to standard output itself: it sends a "cout" message to the application (handle -4),
// which prints the line on the main thread. Payload: int32 count of UTF-16 units, the units.

#include "core/NumberUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gmpi::hosting
{
class IWriteableQue;
}

inline constexpr int32_t consoleLineMessageId = fourCharCode("cout");

// [engine thread] Writes one "cout" message when the queue has room for it; true when written.
bool writeConsoleLineMessage(gmpi::hosting::IWriteableQue& queue, std::wstring_view text);

// [main thread] The text of a "cout" payload; false when the payload is not one.
bool readConsoleLinePayload(const std::string& payload, std::wstring& text);
