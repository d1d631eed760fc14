#pragma once
// Per-key tuning of a module that plays MIDI notes: 128 entries in units of 1/16384 semitone,
// equal temperament to start with, changed by MIDI Tuning Standard messages.

#include <cstdint>

class hasMidiTuning
{
public:
    static constexpr int32_t keyCount = 128;
    static constexpr int32_t unitsPerSemitone = 16384;
    static constexpr int32_t noChange = 0x1FFFFF;

    hasMidiTuning();
    virtual ~hasMidiTuning() = default;
    virtual void OnTuningChanged() {}
    virtual void OnKeyTuningChanged(int64_t /*time*/, int32_t /*key*/, int32_t /*value*/) { OnTuningChanged(); }

    // [audio thread] Applies a MIDI Tuning Standard message (bulk dump, single-note change, with or
    // without bank). Reads stop at the end of the message; keys above 127 are skipped.
    void ApplyTuningSysex(int64_t time, const uint8_t* message, int32_t size);

    int32_t tuningTable[keyCount];
};
