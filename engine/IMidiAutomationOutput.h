#pragma once
// What the patch parameters and their manager ask of a container's "MIDI Automator Output": MIDI
// for parameters bound to MIDI, and a program change when every value is sent again. The module
// implements it; the patch manager finds it among the container's modules when it starts.

#include <cstdint>
#include <string>

class IMidiAutomationOutput
{
public:
    virtual ~IMidiAutomationOutput() = default;
    // [audio thread] `lastSent` is the parameter's record of the last value sent for the slot,
    // by which repeats are suppressed.
    virtual void SendAutomation(float normalised, int32_t key, int32_t automationId, const std::wstring& sysexTemplate,
                                int32_t& lastSent) = 0;
    virtual void SendProgramChange(int32_t program) = 0; // [audio thread]
};
