#pragma once
// A container's patch manager without parameters: every container that needs a manager has one,
// so none is ever missing.

#include "engine/IDspPatchManager.h"

class EmptyPatchManager : public IDspPatchManager
{
public:
    explicit EmptyPatchManager(int32_t channel = -1) : midiChannel(channel) {}
    void InitializeParameters() override {}
    void SetPresetFromXml(const std::string&, bool) override {}
    void GetPresetXml(std::string& xml, bool) override { xml.clear(); }
    void BindContainerParameters(ug_container*) override {}
    void SetMidiChannel(int32_t channel) override { midiChannel = channel; }
    int32_t GetMidiChannel() override { return midiChannel; }
    int32_t GetHostControlValue(int32_t, int32_t, int32_t fallback) override { return fallback; }
    void SetHostControlValue(int32_t, int32_t) override {}

    int32_t midiChannel;
};
