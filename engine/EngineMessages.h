#pragma once
// Messages the engine writes to the editor's queue.

#include <cstdint>
#include <string_view>

namespace gmpi::hosting
{
class IWriteableQue;
}

inline constexpr int32_t applicationHandle = -4; // the application, in the engine-to-editor direction

// [engine thread] One "mbox" message: the text for the user and a message-box style. Dropped when
// the queue has no room for it, so unread bytes are never overwritten. True when written.
bool writeMessageBox(gmpi::hosting::IWriteableQue& queue, std::wstring_view text, int32_t style);
