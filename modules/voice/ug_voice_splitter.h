#pragma once
// "VoiceSplitter": placed in a polyphonic path, each voice's copy writes its input to the output
// of its own voice (voices 0 and 1 to the first output); a voice beyond the outputs writes nothing.

#include "engine/ug_base.h"

class ug_voice_splitter : public ug_base
{
public:
    ug_voice_splitter();
    static ug_base* CreateInstance() { return new ug_voice_splitter(); }       // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]

    void Copy(int32_t bufferOffset, int32_t sampleFrames);       // [audio thread]
    void CopyStatic(int32_t bufferOffset, int32_t sampleFrames); // [audio thread] until it may sleep

    UPlug* selected = nullptr; // the output of this voice; null when it has none
};
