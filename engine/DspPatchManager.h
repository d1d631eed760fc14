#pragma once
// The engine-side set of a container's patch parameters: made from the "PatchManager" element of
// the DSP description, found by handle, index, host control or module; turns the container's MIDI
// into automation, routes automation and host time to the parameters bound to them, handles MIDI
// learn, writes the current preset as XML and reads one back, and connects parameters and host
// controls to the plugs of the graph. Engine thread only (the build thread while it is made).

#include "engine/AudioMasterBase.h"
#include "engine/IDspPatchManager.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

class DspPatchManager : public IDspPatchManager
{
public:
    explicit DspPatchManager(ug_container* owner);
    ~DspPatchManager() override;

    // [build thread] A manager for the container from its "PatchManager" element: MIDI channel,
    // parameters (elements of unknown type skipped), then the container's last saved preset.
    static std::unique_ptr<DspPatchManager> CreateFromXml(ug_container* owner, TiXmlElement* element,
                                                          const ContainerPresets& presets);

    void InitializeParameters() override;
    void OnMidi(VoiceControlState* state, int64_t time, const uint8_t* bytes, int32_t size, bool noAutomation) override;
    void SendAllParameterValues() override;
    void OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override;
    void SetAutomationValue(ug_container* container, int64_t time, int32_t automationId, float normalised,
                            bool applyToHostControls, bool applyToOthers) override;
    void SetMidiMappedValue(int64_t time, int32_t automationId, const void* data, int32_t size) override;
    void SetParameterByIndex(int64_t time, int32_t index, float normalised, int32_t flags) override;
    void SetParameterNormalised(int64_t time, int32_t handle, float normalised, int32_t flags) override;
    void ApplyPreset(const DspPresetValues& preset) override;
    void SetPresetFromXml(const std::string& xml, bool applyToAll) override;
    void GetPresetXml(std::string& xml, bool includeEngineState) override;
    dsp_patch_parameter_base* FindHostControlParameter(int32_t hostControl, int32_t moduleHandle) override;
    dsp_patch_parameter_base* CreateParameter(int32_t typeId) override;
    dsp_patch_parameter_base* FindHostControlParameterForPlug(int32_t hostControl, UPlug* plug) override;
    void ConnectHostControl(int32_t hostControl, UPlug* plug) override;
    dsp_patch_parameter_base* ConnectParameterPlug(int32_t parameterHandle, UPlug* plug) override;
    std::unique_ptr<FeedbackTrace> FindParameterFeedback(ug_container* container) override;
    void SetMidiChannel(int32_t channel) override { midiChannel = channel; }
    int32_t GetMidiChannel() override { return midiChannel; }
    void SetHasMidiCvRedirect() override { hasMidiCvRedirect = true; }
    void RegisterMidiController(dsp_patch_parameter_base* parameter, int32_t automationId) override;
    ug_container* GetContainer() override { return container; }
    void BindContainerParameters(ug_container* container) override;
    dsp_patch_parameter_base* FindParameter(int32_t moduleHandle, int32_t moduleParamId) override;
    int32_t GetHostControlValue(int32_t hostControl, int32_t moduleHandle, int32_t fallback) override;
    void SetHostControlValue(int32_t hostControl, int32_t value) override;
    IMidiAutomationOutput* GetMidiAutomationOutput() override { return automationOutput; }

    virtual dsp_patch_parameter_base* FindParameterByHandle(int32_t handle);

    // Controller 0..119 values a MIDI 2.0 "Reset All Controllers" leaves alone.
    static bool KeptByMidi2Reset(int32_t controller);

    std::vector<std::unique_ptr<dsp_patch_parameter_base>> parameters; // in creation order
    dsp_patch_parameter_base* learnTarget = nullptr;
    std::multimap<int32_t, dsp_patch_parameter_base*> automationMap;
    ug_container* container;
    int32_t midiChannel = -1;
    std::map<int32_t, dsp_patch_parameter_base*> byIndex; // sparse: an index is outside input
    int16_t controllerValues[32] = {};
    int16_t rpnNumber = -1;
    int16_t nrpnNumber = -1;
    std::map<int32_t, int32_t> parameterNumberValues;
    bool hasMidiCvRedirect = false;
    IMidiAutomationOutput* automationOutput = nullptr; // found when the parameters start

private:
    void OnMidi1(ug_container* target, int64_t time, const uint8_t* bytes, int32_t size, bool noAutomation);
    void OnControlChange(ug_container* target, int64_t time, int32_t controller, int32_t value, bool noAutomation);
    void OnSysex(ug_container* target, int64_t time, const uint8_t* bytes, int32_t size, bool noAutomation);
    void OnMidi2(ug_container* target, int64_t time, const uint8_t* bytes, int32_t size, bool noAutomation);
    void Automate(ug_container* target, int64_t time, int32_t automationId, float normalised);
    // The parameter to which a host control of a module's plug belongs, from this container out.
    dsp_patch_parameter_base* FindForHostControl(int32_t hostControl, int32_t moduleHandle, bool anyModule);
};

// [build thread] The container that owns the voices a module of `container` plays in: the nearest
// polyphonic one walking outwards, else the outermost.
ug_container* findVoiceContainer(ug_container* container);
