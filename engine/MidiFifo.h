#pragma once
// A fixed ring of timestamped MIDI messages between one writer thread and one reader thread,
// without locks: "VST Output" writes it on the audio thread for the host, the I/O manager writes
// "MIDI In"'s from the MIDI driver's thread for the audio thread.
//
// The ring is 1024 32-bit words. An entry is its sample time (two words), its byte count (one
// word) and its bytes padded to whole words. An entry never wraps: where it does not fit before
// the end, a padding entry (time -9999) fills the rest of the ring, and where fewer than three
// words are left (no room for a padding header) both sides wrap to word 0 without one. Each
// index is written by one side only; the writer publishes a finished entry with a release store
// of its index and the reader frees one the same way.

#include <atomic>
#include <cstdint>

class MidiFifo
{
public:
    static constexpr int32_t ringWords = 1024;
    static constexpr int64_t paddingTime = -9999;

    struct Entry
    {
        int64_t time = 0;
        int32_t size = 0;
        const uint8_t* bytes = nullptr;
    };

    // [writer thread] Appends a whole message; false (nothing written) when it does not fit.
    bool push(int64_t time, const uint8_t* bytes, int32_t count);

    // [reader thread] Whether nothing is left to read; skips padding at the read position.
    bool empty();
    // [reader thread] The oldest message (skipping padding); only valid while !empty(), and only
    // until pop().
    Entry front();
    // [reader thread] Frees the oldest message.
    void pop();

    // Words an entry of `count` bytes takes.
    static int32_t entryWords(int32_t count) { return 3 + (count + 3) / 4; }

    // For tests: the indexes as they stand. [any thread]
    int32_t readPosition() const { return readIndex.load(std::memory_order_acquire); }
    int32_t writePosition() const { return writeIndex.load(std::memory_order_acquire); }
    const uint32_t* words() const { return ring; }

private:
    // Where fewer than three words are left there is no entry: both sides go on at word 0.
    static int32_t entryStart(int32_t index) { return ringWords - index < 3 ? 0 : index; }
    void writeHeader(int32_t at, int64_t time, int32_t count);
    // Skips padding and the implicit wrap at the read position; the position of the oldest entry,
    // -1 when there is none.
    int32_t settleReadPosition();

    uint32_t ring[ringWords] = {};
    std::atomic<int32_t> readIndex{0};
    std::atomic<int32_t> writeIndex{0};
};
