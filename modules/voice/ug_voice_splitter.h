#pragma once
// "VoiceSplitter": placed in a polyphonic path, each voice's copy writes its input to the output
// of its own voice.

#include "engine/ug_base.h"

class ug_voice_splitter : public ug_base
{
public:
    ug_voice_splitter();
    static ug_base* CreateInstance() { return new ug_voice_splitter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                  // [any thread]
};
