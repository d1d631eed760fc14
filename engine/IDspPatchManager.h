#pragma once
// The engine-side patch manager of a container, as the engine master, the container, the
// parameters and the modules use it: presets carried across a rebuild, host-control values,
// binding and start-up of parameters, MIDI and host automation. DspPatchManager is the real one;
// EmptyPatchManager serves containers without parameters.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FeedbackTrace;
class IMidiAutomationOutput;
class UPlug;
class VoiceControlState;
class dsp_patch_parameter_base;
class ug_container;
namespace gmpi::hosting
{
class my_input_stream;
}

// Raw values per parameter handle (one per voice slot, slot 0 first), as ApplyPreset takes them.
struct DspPresetValues
{
    std::map<int32_t, std::vector<std::string>> values;
    bool applyToAll = false;
    bool honourIgnoreProgramChange = false;
};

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

    // [audio thread] MIDI of the container (through its patch automator) to automation.
    virtual void OnMidi(VoiceControlState* state, int64_t time, const uint8_t* bytes, int32_t size,
                        bool noAutomation) = 0;
    virtual void SendAllParameterValues() = 0;                                                       // [audio thread]
    virtual void OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) = 0; // [audio]
    // [audio thread] A normalised value to every parameter bound to the automation id.
    virtual void SetAutomationValue(ug_container* container, int64_t time, int32_t automationId, float normalised,
                                    bool applyToHostControls, bool applyToOthers) = 0;
    // [audio thread] A raw value to every parameter bound to the automation id.
    virtual void SetMidiMappedValue(int64_t time, int32_t automationId, const void* data, int32_t size) = 0;
    virtual void SetParameterByIndex(int64_t time, int32_t index, float normalised, int32_t flags) = 0; // [audio]
    virtual void SetParameterNormalised(int64_t time, int32_t handle, float normalised, int32_t flags) = 0;
    virtual void ApplyPreset(const DspPresetValues& preset) = 0; // [audio thread]

    // Finding and binding parameters. [build thread]
    virtual dsp_patch_parameter_base* FindHostControlParameter(int32_t hostControl, int32_t moduleHandle) = 0;
    virtual dsp_patch_parameter_base* CreateParameter(int32_t typeId) = 0; // null for an unknown type
    virtual dsp_patch_parameter_base* FindHostControlParameterForPlug(int32_t hostControl, UPlug* plug) = 0;
    virtual void ConnectHostControl(int32_t hostControl, UPlug* plug) = 0;
    virtual dsp_patch_parameter_base* ConnectParameterPlug(int32_t parameterHandle, UPlug* plug) = 0;
    virtual std::unique_ptr<FeedbackTrace> FindParameterFeedback(ug_container* container) = 0;
    virtual dsp_patch_parameter_base* FindParameter(int32_t moduleHandle, int32_t moduleParamId) = 0;

    virtual void SetHasMidiCvRedirect() = 0; // [build thread]
    // [engine thread] Who listens to which automation id; -2 arms MIDI learn, -1 unbinds.
    virtual void RegisterMidiController(dsp_patch_parameter_base* parameter, int32_t automationId) = 0;
    virtual ug_container* GetContainer() = 0; // [any engine thread]
    // [audio thread] The container's "MIDI Automator Output"; null when it has none.
    virtual IMidiAutomationOutput* GetMidiAutomationOutput() { return nullptr; }
};
