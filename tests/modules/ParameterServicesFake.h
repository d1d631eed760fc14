/*
 * Answers the engine's parameter lookups from maps that a test fills beforehand, while installed
 * in place of whatever services were there before. One map, keyed by module handle and parameter
 * id, owns the parameters; the host-control and handle maps hold plain pointers into it that the
 * test enters itself. The engine only ever gets a FakeParameter under another pointer type, so the
 * calls that follow a lookup cast it back and append to that object. Calls tied to a container go
 * to lists on the fake itself.
 */
#pragma once
// A stand-in for the engine-side patch parameters, patch manager and voices that the parameter
// setter and watcher bind to, installed for the lifetime of the object. It records every call.

#include "engine/UPlug.h"
#include "engine/ug_patch_param_setter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace wbtest
{
struct FakeParameter
{
    int32_t hostControl = -1;
    std::vector<UPlug*> pins; // output plugs bound by ConnectPin
    struct Report
    {
        int32_t voice;
        UPlug* plug;
        float value;
    };
    std::vector<Report> reports; // SetValueFromPin calls
};

class ParameterServicesFake : public ParameterBindingServices
{
public:
    // `previous` is declared last, so the maps and lists are already built when the fake becomes
    // reachable. Fakes that overlap in time must be destroyed in reverse order, or the wrong
    // services are put back.
    ParameterServicesFake() : previous(installParameterBindingServices(this)) {}
    ~ParameterServicesFake() override { installParameterBindingServices(previous); }

    // A parameter the patch manager finds by (module handle, parameter id).
    FakeParameter* Add(int32_t moduleHandle, int32_t parameterId, int32_t hostControl = -1)
    {
        // Adding the same key again destroys the earlier parameter, so pointers from the first
        // call, and entries in the other two maps, must no longer be used.
        auto& p = parameters[{moduleHandle, parameterId}];
        p = std::make_unique<FakeParameter>();
        p->hostControl = hostControl;
        return p.get();
    }
    // Only the pointer's type changes. The result must not be dereferenced as an engine parameter,
    // and Of may only be given pointers that came from here.
    static dsp_patch_parameter_base* Handle(FakeParameter* p) { return reinterpret_cast<dsp_patch_parameter_base*>(p); }
    static FakeParameter* Of(dsp_patch_parameter_base* p) { return reinterpret_cast<FakeParameter*>(p); }

    dsp_patch_parameter_base* FindParameter(IDspPatchManager*, int32_t moduleHandle, int32_t parameterId) override
    {
        auto it = parameters.find({moduleHandle, parameterId});
        return it == parameters.end() ? nullptr : Handle(it->second.get());
    }
    dsp_patch_parameter_base* FindHostControlParameterForPlug(IDspPatchManager*, int32_t hostControl, UPlug*) override
    {
        // Add does not fill this map, even when it is given a host control; a test must enter the
        // parameter here for the lookup to succeed.
        auto it = hostControlParameters.find(hostControl);
        return it == hostControlParameters.end() ? nullptr : Handle(it->second);
    }
    dsp_patch_parameter_base* ConnectParameterPlug(IDspPatchManager*, int32_t handle, UPlug*) override
    {
        auto it = byHandle.find(handle);
        return it == byHandle.end() ? nullptr : Handle(it->second);
    }
    int32_t HostControlOf(dsp_patch_parameter_base* parameter) override { return Of(parameter)->hostControl; }
    void ConnectPin(dsp_patch_parameter_base* parameter, UPlug* plug) override { Of(parameter)->pins.push_back(plug); }
    void SetValueFromPin(dsp_patch_parameter_base* parameter, int32_t voice, UPlug* plug) override
    {
        // The value is read at the time of the call, so later changes to the plug do not alter the
        // report. A plug that is not float is reported as 0.
        Of(parameter)->reports.push_back({voice, plug, plug->datatype == DT_FLOAT ? plug->Value<float>() : 0.0f});
    }
    void RegisterHostControlPin(ug_container* container, int32_t hostControl, UPlug* plug) override
    {
        registered.push_back({container, hostControl, plug});
    }
    void ActivateNextVoice(ug_container*) override { ++activations; }
    void ConnectToPatchAutomatorMidi(ug_container*, UPlug* midiIn) override { automatorMidi.push_back(midiIn); }

    struct Registration
    {
        ug_container* container;
        int32_t hostControl;
        UPlug* plug;
    };
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<FakeParameter>> parameters;
    std::map<int32_t, FakeParameter*> hostControlParameters;
    std::map<int32_t, FakeParameter*> byHandle;
    std::vector<Registration> registered;
    int32_t activations = 0;
    std::vector<UPlug*> automatorMidi;

private:
    ParameterBindingServices* previous;
};
} // namespace wbtest
