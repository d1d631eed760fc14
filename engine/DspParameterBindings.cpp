// The parameter setter and watcher reach the real patch parameters through these services,
// installed before main. The container and voice operations are the voice allocation's; until it
// installs its own they do nothing.
#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_patch_param_setter.h"

namespace
{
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
        return manager ? manager->ConnectParameterPlug(parameterHandle, plug) : nullptr;
    }
    int32_t HostControlOf(dsp_patch_parameter_base* parameter) override
    {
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
    void RegisterHostControlPin(ug_container*, int32_t, UPlug*) override {}
    void ActivateNextVoice(ug_container*) override {}
    void ConnectToPatchAutomatorMidi(ug_container*, UPlug*) override {}
};

DspParameterBindings bindings;
[[maybe_unused]] const bool installed = (installParameterBindingServices(&bindings), true);
} // namespace
