/*
 * Passes variable-length messages from a writer to a reader through a ring of words, each side
 * storing just its own index. push writes header and payload first and publishes the index last.
 * On the reading side empty, front and pop all go through settleReadPosition, which steps over the
 * filler left at the end of the ring, so even empty and front may move the read index.
 */
#include "engine/MidiFifo.h"

#include <cstring>

void MidiFifo::writeHeader(int32_t at, int64_t time, int32_t count)
{
    const auto t = static_cast<uint64_t>(time);
    ring[at] = static_cast<uint32_t>(t);
    ring[at + 1] = static_cast<uint32_t>(t >> 32);
    ring[at + 2] = static_cast<uint32_t>(count);
}

bool MidiFifo::push(int64_t time, const uint8_t* bytes, int32_t count)
{
    if (count < 0 || (count > 0 && !bytes))
        return false;
    const int32_t words = entryWords(count);
    if (words > ringWords - 1)
        return false;

    int32_t w = writeIndex.load(std::memory_order_relaxed);
    const int32_t r = readIndex.load(std::memory_order_acquire);
    // One word always stays unused, so equal indexes mean an empty ring and not a full one.
    const int32_t freeWords = w < r ? r - w - 1 : ringWords - w - 1 + r;
    // Words given up at the end of the ring when the entry does not fit before it: reader and
    // writer count them alike, whether a padding entry marks them or not.
    const int32_t tail = ringWords - w;
    const int32_t skipped = tail < words ? tail : 0;
    if (freeWords - skipped < words)
        return false; // dropped whole, never cut

    if (skipped > 0)
    {
        // At w = 1020 a 5-byte message needs 5 words but 4 are left: the padding gets a count of 4
        // * 4 - 12 = 4, which entryWords turns back into exactly those 4 words.
        if (skipped >= 3)
            writeHeader(w, paddingTime, skipped * 4 - 12);
        w = 0;
    }
    writeHeader(w, time, count);
    uint32_t* payload = ring + w + 3;
    const int32_t payloadWords = words - 3;
    if (payloadWords > 0)
    {
        // Must come before the copy, which then puts the real bytes of this word over the zeros.
        payload[payloadWords - 1] = 0; // the padding bytes of the last word
        std::memcpy(payload, bytes, static_cast<size_t>(count));
    }
    int32_t next = w + words;
    if (next >= ringWords)
        next = 0;
    writeIndex.store(next, std::memory_order_release);
    return true;
}

int32_t MidiFifo::settleReadPosition()
{
    int32_t r = readIndex.load(std::memory_order_relaxed);
    const int32_t w = writeIndex.load(std::memory_order_acquire);
    for (;;)
    {
        // Tested before the wrap below: with both indexes at 1022 the ring is empty, and wrapping
        // first would make stale words at 0 look like an entry.
        if (r == w)
            return -1;
        if (entryStart(r) != r)
        {
            r = 0;
        }
        else
        {
            const int64_t time =
                static_cast<int64_t>(static_cast<uint64_t>(ring[r]) | (static_cast<uint64_t>(ring[r + 1]) << 32));
            if (time != paddingTime)
                return r;
            const int32_t next = r + entryWords(static_cast<int32_t>(ring[r + 2]));
            r = next >= ringWords || next <= r ? 0 : next;
        }
        // Gives the skipped words back to the writer even if no message follows them.
        readIndex.store(r, std::memory_order_release);
    }
}

bool MidiFifo::empty()
{
    return settleReadPosition() < 0;
}

MidiFifo::Entry MidiFifo::front()
{
    const int32_t r = settleReadPosition();
    Entry entry;
    if (r < 0)
        return entry;
    entry.time = static_cast<int64_t>(static_cast<uint64_t>(ring[r]) | (static_cast<uint64_t>(ring[r + 1]) << 32));
    entry.size = static_cast<int32_t>(ring[r + 2]);
    entry.bytes = reinterpret_cast<const uint8_t*>(ring + r + 3);
    return entry;
}

void MidiFifo::pop()
{
    const int32_t r = settleReadPosition();
    if (r < 0)
        return;
    int32_t next = r + entryWords(static_cast<int32_t>(ring[r + 2]));
    if (next >= ringWords)
        next = 0;
    readIndex.store(next, std::memory_order_release);
}
