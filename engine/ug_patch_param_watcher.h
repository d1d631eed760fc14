#pragma once
// "WB Patch Parameter Watcher": the hidden module of a container that reports output pins bound to
// parameters and host controls back to their parameters, per voice where the source is
// polyphonic. The graph build binds pins through the operations below.

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class dsp_patch_parameter_base;

class ug_patch_param_watcher : public ug_base
{
public:
    static constexpr int32_t voiceIdPlug = 2;    // "Voice/VirtualVoiceId"
    static constexpr int32_t firstWatchPlug = 3; // one input per watched output from here on

    ug_patch_param_watcher();
    ~ug_patch_param_watcher() override;
    static ug_base* CreateInstance() { return new ug_patch_param_watcher(); }  // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    ug_base* Clone() override;                                                 // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    void CreateAudioBuffers() override;                                        // [build thread] every plug

    // Binding, while the graph is built. [build thread]
    virtual void WatchHostControl(int32_t hostControl, UPlug* source);
    virtual void WatchParameter(int32_t moduleHandle, int32_t parameterId, UPlug* source);
    // After the build: a voice's copy keeps only the polyphonic sources; the container's own
    // watcher keeps all.
    void RemoveUnusedPlugs();

    std::vector<dsp_patch_parameter_base*> watched; // entry k belongs to plug k + 3

private:
    UPlug* AddWatchPlug(UPlug* source);
    void ConnectMidiToAutomatorOutput();

    int32_t virtualVoiceId = 0;
};
