// The parameter setter and watcher reach the real patch parameters through these services,
// installed before main; the container and voice operations go to the container.
#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"

namespace
{
// Forwards each service call to the manager, parameter or container it is given and guards against
// a null one, so callers may pass on a failed lookup unchecked.
class DspParameterBindings : public ParameterBindingServices
{
public:
    dsp_patch_parameter_base* FindParameter(IDspPatchManager* manager, int32_t moduleHandle,
                                            int32_t parameterId) override
    {
        return manager ? manager->FindParameter(moduleHandle, parameterId) : nullptr;
    }
    dsp_patch_parameter_base* FindHostControlParameterForPlug(IDspPatchManager* manager, int32_t hostControl,
                                                              UPlug* plug) override
    {
        return manager ? manager->FindHostControlParameterForPlug(hostControl, plug) : nullptr;
    }
    dsp_patch_parameter_base* ConnectParameterPlug(IDspPatchManager* manager, int32_t parameterHandle,
                                                   UPlug* plug) override
    {
        // Searches by the parameter's own handle, unlike FindParameter, which takes the module's
        // handle and the parameter's id within it.
        return manager ? manager->ConnectParameterPlug(parameterHandle, plug) : nullptr;
    }
    int32_t HostControlOf(dsp_patch_parameter_base* parameter) override
    {
        // -1 means no host control, the value SetAutomationValue also tests for, so a missing
        // parameter reads as an ordinary one.
        return parameter ? parameter->hostControl : -1;
    }
    void ConnectPin(dsp_patch_parameter_base* parameter, UPlug* plug) override
    {
        if (parameter)
            parameter->ConnectPin(plug);
    }
    void SetValueFromPin(dsp_patch_parameter_base* parameter, int32_t voice, UPlug* plug) override
    {
        if (parameter)
            parameter->SetValueFromPin(voice, plug);
    }
    void RegisterHostControlPin(ug_container* container, int32_t hostControl, UPlug* plug) override
    {
        if (container)
            container->RegisterHostControlPin(hostControl, plug);
    }
    void ActivateNextVoice(ug_container* container) override
    {
        if (container)
            container->ActivateNextVoice();
    }
    void ConnectToPatchAutomatorMidi(ug_container* container, UPlug* plug) override
    {
        if (container)
            container->ConnectToPatchAutomatorMidi(plug);
    }
};

// Needs static storage, since the pointer installed below outlives any function's scope.
DspParameterBindings bindings;
// The comma expression runs the install call and yields true, which gives the call a place in
// static initialisation. It must stay below bindings, as the objects of one source file are
// initialised in order of definition.
[[maybe_unused]] const bool bindingsInstalled = (installParameterBindingServices(&bindings), true);
} // namespace
