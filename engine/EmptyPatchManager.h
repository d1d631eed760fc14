/*
 * Implements the patch manager interface with calls that do nothing, so callers can use it without
 * first checking whether parameters exist. Parameter lookups, creation and plug connections return
 * null, and incoming MIDI, automation and presets are ignored. The only state is the MIDI channel,
 * which can be changed later, and the container pointer, which stays as constructed.
 */
#pragma once
// A container's patch manager without parameters: every container that needs a manager has one,
// so none is ever missing.

#include "engine/FeedbackTrace.h"
#include "engine/IDspPatchManager.h"

class EmptyPatchManager : public IDspPatchManager
{
public:
    // Both arguments may be omitted, which leaves channel -1 and a null container.
    explicit EmptyPatchManager(int32_t channel = -1, ug_container* owner = nullptr)
        : midiChannel(channel), container(owner)
    {
    }
    void InitializeParameters() override {}
    void SetPresetFromXml(const std::string&, bool) override {}
    // Clears the caller's string, so text from an earlier call cannot pass for this container's
    // preset.
    void GetPresetXml(std::string& xml, bool) override { xml.clear(); }
    void BindContainerParameters(ug_container*) override {}
    void SetMidiChannel(int32_t channel) override { midiChannel = channel; }
    int32_t GetMidiChannel() override { return midiChannel; }
    // Hands back the caller's own fallback, since no host control has a value here; a value given
    // to SetHostControlValue is not remembered.
    int32_t GetHostControlValue(int32_t, int32_t, int32_t fallback) override { return fallback; }
    void SetHostControlValue(int32_t, int32_t) override {}

    void OnMidi(VoiceControlState*, int64_t, const uint8_t*, int32_t, bool) override {}
    void SendAllParameterValues() override {}
    void OnUiMsg(int32_t, gmpi::hosting::my_input_stream&, int32_t) override {}
    void SetAutomationValue(ug_container*, int64_t, int32_t, float, bool, bool) override {}
    void SetMidiMappedValue(int64_t, int32_t, const void*, int32_t) override {}
    void SetParameterByIndex(int64_t, int32_t, float, int32_t) override {}
    void SetParameterNormalised(int64_t, int32_t, float, int32_t) override {}
    void ApplyPreset(const DspPresetValues&) override {}
    dsp_patch_parameter_base* FindHostControlParameter(int32_t, int32_t) override { return nullptr; }
    dsp_patch_parameter_base* CreateParameter(int32_t) override { return nullptr; }
    dsp_patch_parameter_base* FindHostControlParameterForPlug(int32_t, UPlug*) override { return nullptr; }
    void ConnectHostControl(int32_t, UPlug*) override {}
    dsp_patch_parameter_base* ConnectParameterPlug(int32_t, UPlug*) override { return nullptr; }
    std::unique_ptr<FeedbackTrace> FindParameterFeedback(ug_container*) override { return nullptr; }
    dsp_patch_parameter_base* FindParameter(int32_t, int32_t) override { return nullptr; }
    void SetHasMidiCvRedirect() override {}
    void RegisterMidiController(dsp_patch_parameter_base*, int32_t) override {}
    ug_container* GetContainer() override { return container; }

    int32_t midiChannel;
    // Not owned: nothing here deletes it, and GetContainer returns it as it is, null included.
    ug_container* container;
};
