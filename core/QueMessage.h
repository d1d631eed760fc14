#pragma once
// The message format of the inter-thread queues: int32 handle, int32 four-letter id (first letter
// in the top byte), int32 payload length, payload.

#include "core/IWriteableQue.h"
#include "core/NumberUtils.h"
#include "core/StaticTables.h"

#include <cstdint>

namespace gmpi::hosting
{
inline constexpr int32_t longMessageHandle = -99; // frames "MPAR" and "MPCK"
inline constexpr int32_t idMPAR = fourCharCode("MPAR");
inline constexpr int32_t idMPCK = fourCharCode("MPCK");
// Room a chunk of a long message always leaves for writers that write directly.
inline constexpr int32_t flowReserve = queueFlowThreshold;
// The largest long message a reader puts together; bigger announcements are refused.
inline constexpr int32_t maxLongMessage = 0x10000000;

// [writer thread] Writes and publishes one whole message when the queue has more free bytes than
// the message needs; otherwise writes nothing. True when written.
bool writeQueMessage(IWriteableQue& queue, int32_t handle, int32_t msgId, const void* payload, int32_t length);
} // namespace gmpi::hosting
