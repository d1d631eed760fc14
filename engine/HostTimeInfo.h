#pragma once
// The host's musical time, as the engine hands it to the patch automators.

#include <cstdint>

struct HostTimeInfo
{
    static constexpr int32_t transportPlaying = 1 << 1;
    static constexpr int32_t tempoValid = 1 << 10;
    static constexpr int32_t timeSignatureValid = 1 << 13;

    double samplePosition = 0.0; // not read
    double sampleRate = 0.0;     // not read
    double nanoSeconds = 0.0;    // not read
    double ppqPos = 0.0;         // quarter notes
    double tempo = 0.0;          // beats per minute
    double barStartPos = 0.0;    // quarter notes
    double cycleStartPos = 0.0;
    double cycleEndPos = 0.0;
    int32_t timeSigNumerator = 0;
    int32_t timeSigDenominator = 0;
    int32_t smpteOffset = 0;        // not read
    int32_t smpteFrameRate = 0;     // not read
    int32_t samplesToNextClock = 0; // not read
    int32_t flags = 0;
};

// A module that follows the host's time (the patch automators).
class HostTimeReceiver
{
public:
    virtual ~HostTimeReceiver() = default;
    virtual void SetHostTime(const HostTimeInfo& info) = 0; // [audio thread]
};
