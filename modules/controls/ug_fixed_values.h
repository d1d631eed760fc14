#pragma once
// "Fixed Values": any number of audio outputs, each holding a voltage set in the document. The
// values live in the output plugs; the module announces them once when it opens and never
// processes audio.

#include "engine/ug_base.h"

class ug_fixed_values : public ug_base
{
public:
    ug_fixed_values();
    static ug_base* CreateInstance() { return new ug_fixed_values(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }            // [build thread]
    ug_base* Clone() override;                                         // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                // [any thread]
    int32_t Open() override;                                           // [audio thread]

    // [audio thread] The Open of the whole Fixed Values family: every output reports its value
    // once, at the module's clock.
    static void OpenValues(ug_base& module);
};
