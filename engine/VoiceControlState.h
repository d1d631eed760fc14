#pragma once
// The per-key tuning of a MIDI receiver (the patch automator, a MIDI-CV redirect) and the container
// whose parameters it drives. A retuned key reaches the parameters as "Voice/Pitch" automation.

#include "engine/hasMidiTuning.h"

#include <cstdint>

class ug_container;

class VoiceControlState : public hasMidiTuning
{
public:
    // [audio thread] Sends the key's pitch, as a normalised value where 1.0 stands for 10 V, to the
    // container's patch manager.
    void OnKeyTuningChanged(int64_t time, int32_t key, int32_t value) override;
    // The normalised pitch of the key (key 69 gives 0.5, that is 5 V).
    float NormalisedPitch(int32_t key) const;

    ug_container* container = nullptr;
};
