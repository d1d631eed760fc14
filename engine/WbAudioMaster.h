#pragma once
// The engine master as the module base needs it: the services of the top master that an
// oversampler does not offer (audio buffers, constant outputs, message boxes). The master itself
// (graph build, block processing, buffer pool) derives from this class.

#include "core/NumberUtils.h"
#include "engine/EventProcessor.h"
#include "engine/IWbAudioMaster.h"

#include <string>

class UPlug;

// A value text in volts as an audio level (10 V = 1.0).
inline float voltsTextToLevel(const std::string& text)
{
    return narrowToFloat(static_cast<double>(narrowToFloat(cStrToDouble(text.c_str()))) * 0.1);
}

class WbAudioMaster : public EventProcessor, public IWbAudioMaster
{
public:
    static constexpr int32_t masterHandle = -4;

    WbAudioMaster() { handle = masterHandle; }

    // [build thread] The output shares one buffer with every output of the same value.
    virtual void AddConstantOutput(UPlug* plug, float value) = 0;
    // [build thread] The text is read as a number of volts (10 V = 1.0).
    void AddConstantOutputText(UPlug* plug, const std::string& text)
    {
        AddConstantOutput(plug, voltsTextToLevel(text));
    }
    virtual float GetConstantOutputValue(UPlug* plug) = 0; // [audio thread] 0 when not constant
    virtual void AddAudioOutput(UPlug* plug) = 0;          // [build thread] gets a block buffer of its own
    virtual void UnregisterAudioOutput(UPlug* plug) = 0;   // [build thread]
    // [audio thread] One "mbox" message to the editor.
    virtual void SendMessageBox(const std::wstring& text, int32_t style) = 0;
};
