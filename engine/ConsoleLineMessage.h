#pragma once
// Texts the audio thread sends the application (handle -4), which acts on them on the main thread.
// "cout" is a line for the program's standard output: the audio thread never writes there itself.
// "fail" says that the run failed and why (a recorder that could not write its file, an engine that
// stopped): the application keeps it as the run's status, so callers never have to recognise a
// failure by the wording of a message. Payload of both: int32 count of UTF-16 units, the units.

#include "core/NumberUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace gmpi::hosting
{
class IWriteableQue;
}

inline constexpr int32_t consoleLineMessageId = fourCharCode("cout");
inline constexpr int32_t runFailureMessageId = fourCharCode("fail");

// [engine thread] Writes one "cout" message when the queue has room for it; true when written.
bool writeConsoleLineMessage(gmpi::hosting::IWriteableQue& queue, std::wstring_view text);
// [engine thread] Writes one "fail" message when the queue has room for it; true when written.
bool writeRunFailureMessage(gmpi::hosting::IWriteableQue& queue, std::wstring_view reason);

// [main thread] The text of a "cout" or "fail" payload; false when the payload is not one.
bool readConsoleLinePayload(const std::string& payload, std::wstring& text);
