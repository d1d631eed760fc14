#pragma once
// "WB Patch Parameter Setter": the hidden module of a container whose outputs feed patch-parameter
// values and host controls into the pins of the container's modules. The graph build binds pins
// through the operations below; values then flow from the parameters on the audio thread.

#include "engine/ug_base.h"

#include <cstdint>
#include <vector>

class dsp_patch_parameter_base;
class ug_container;

// What the setter and the watcher need of the engine-side patch parameters, their patch manager
// and the container's voices. The layers that own those install an implementation; until one is
// installed no parameter is found, nothing is registered with the voices and no voice is woken.
class ParameterBindingServices
{
public:
    virtual ~ParameterBindingServices() = default;

    // Patch manager. [build thread]
    virtual dsp_patch_parameter_base* FindParameter(IDspPatchManager* manager, int32_t moduleHandle,
                                                    int32_t parameterId) = 0;
    virtual dsp_patch_parameter_base* FindHostControlParameterForPlug(IDspPatchManager* manager, int32_t hostControl,
                                                                      UPlug* plug) = 0;
    virtual dsp_patch_parameter_base* ConnectParameterPlug(IDspPatchManager* manager, int32_t parameterHandle,
                                                           UPlug* plug) = 0;
    // Parameters.
    virtual int32_t HostControlOf(dsp_patch_parameter_base* parameter) = 0;        // [build thread] -1: none
    virtual void ConnectPin(dsp_patch_parameter_base* parameter, UPlug* plug) = 0; // [build thread]
    virtual void SetValueFromPin(dsp_patch_parameter_base* parameter, int32_t voice, UPlug* plug) = 0; // [audio]
    // Containers and voices.
    virtual void RegisterHostControlPin(ug_container* container, int32_t hostControl, UPlug* plug) = 0; // [build]
    virtual void ActivateNextVoice(ug_container* container) = 0;                          // [audio thread]
    virtual void ConnectToPatchAutomatorMidi(ug_container* container, UPlug* midiIn) = 0; // [build thread]
};

// [main thread, before any engine is built] Installs the services; returns the previous ones.
ParameterBindingServices* installParameterBindingServices(ParameterBindingServices* services);
// [any engine thread] Null when none are installed.
ParameterBindingServices* parameterBindingServices();

class ug_patch_param_setter : public ug_base
{
public:
    // What output plug k + 2 carries.
    struct Binding
    {
        dsp_patch_parameter_base* parameter = nullptr;
        ug_container* container = nullptr;
        int32_t hostControl = -1;
    };

    static constexpr int32_t firstBoundPlug = 2; // after "MIDI In" and "MIDI Out"
    static constexpr int32_t voiceTimerEvent = 12;

    ug_patch_param_setter();
    ~ug_patch_param_setter() override;
    static ug_base* CreateInstance() { return new ug_patch_param_setter(); } // [any thread]
    void HandleEvent(EngineEvent* e) override;                               // [audio thread]
    ug_base* Create() override { return CreateInstance(); }                  // [build thread]
    ug_base* Clone() override;                                               // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                      // [any thread]
    int32_t Open() override;                                                 // [audio thread]
    void CreateAudioBuffers() override;                                      // [build thread] every plug
    void FinishBuild() override;                                             // [build thread]

    // Binding, while the graph is built. [build thread]
    // The parameter's output, shared by every input linked to it through this call.
    void ConnectParameter(dsp_patch_parameter_base* parameter, UPlug* destination);
    // The parameter (module handle, parameter id) of the container's patch manager, through an
    // output of the input's own.
    virtual void ConnectParameterById(int32_t moduleHandle, int32_t parameterId, UPlug* destination);
    void AddParameterPlug(dsp_patch_parameter_base* parameter, UPlug* destination);
    // A host control filled per voice by the container's voices, shared per container and id.
    void ConnectHostControl(ug_container* container, int32_t hostControl, UPlug* destination);
    // Hands the plug, with its binding, over to the container's second setter.
    virtual void MovePlugToContainerSetter(UPlug* source);

    std::vector<Binding> bindings;

private:
    bool ContainerHoldsPolyphonicSource() const;

    int32_t voiceTimerInterval = 0;
};
