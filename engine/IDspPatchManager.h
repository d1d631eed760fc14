#pragma once
// The engine-side patch manager of a container, as the engine master and the container use it:
// presets carried across a rebuild, host-control values, binding and start-up of parameters.

#include <cstdint>
#include <string>

class ug_container;

class IDspPatchManager
{
public:
    virtual ~IDspPatchManager() = default;
    virtual void InitializeParameters() = 0;                                    // [audio thread] at open
    virtual void SetPresetFromXml(const std::string& xml, bool applyToAll) = 0; // [audio thread] UTF-8
    virtual void GetPresetXml(std::string& xml, bool includeEngineState) = 0;   // [audio thread] UTF-8
    virtual void BindContainerParameters(ug_container* container) = 0;          // [build thread]
    virtual void SetMidiChannel(int32_t channel) = 0;                           // [audio thread]
    virtual int32_t GetMidiChannel() = 0;                                       // [audio thread]
    // [build thread] The integer value of the parameter bound to the host control for the module
    // (-1: any module); `fallback` when no parameter is bound to it.
    virtual int32_t GetHostControlValue(int32_t hostControl, int32_t moduleHandle, int32_t fallback) = 0;
    // [audio thread] Stores the value in the parameter bound to the host control (any module); a
    // changed value goes on to the parameter's pins.
    virtual void SetHostControlValue(int32_t hostControl, int32_t value) = 0;
};
