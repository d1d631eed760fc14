#pragma once
// "WB Voice Host Control Fanout": fans per-voice host controls out to the voices; one output per
// host control it serves follows the two MIDI pins. The container's voice allocator sends on
// those outputs; waiting notes start at its event 20.

#include "engine/IVoiceHostControlFanout.h"
#include "engine/ug_base.h"

#include <vector>

class ug_voice_host_control_fanout : public ug_base, public IVoiceHostControlFanout
{
public:
    static constexpr int32_t firstHostControlPlug = 2;

    ug_voice_host_control_fanout();
    static ug_base* CreateInstance() { return new ug_voice_host_control_fanout(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                         // [build thread]
    ug_base* Clone() override;                                                      // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                             // [any thread]
    void CreateAudioBuffers() override;                                             // [build thread]
    int32_t CalcLatency() override;                                                 // [build thread]
    int32_t Open() override;                                                        // [audio thread]
    void HandleEvent(EngineEvent* e) override;                                      // [audio thread]

    // IVoiceHostControlFanout. [build thread]
    void ConnectHostControl(ug_container* container, int32_t hostControl, UPlug* destination) override;
    std::unique_ptr<FeedbackTrace> FindHostControlFeedback() override;

    std::vector<int32_t> hostControls; // one per output after the MIDI pins, in plug order
};
