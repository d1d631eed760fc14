#pragma once
// The hidden module of each container that owns the outputs carrying the default values of
// unconnected inputs. It declares no pins: the engine adds one output per such input.

#include "engine/ug_base.h"

class ug_default_setter : public ug_base
{
public:
    ug_default_setter();
    static ug_base* CreateInstance() { return new ug_default_setter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }              // [build thread]
    ug_base* Clone() override;                                           // [build thread]
    int32_t Open() override;                                             // [audio thread]

    // [build thread] Gives each output of a voice copy the value of the same output of the module
    // it was copied from; audio outputs become constant outputs of that value. Shared with the
    // Fixed Values family, whose values also live in their outputs.
    static void CopyOutputValues(ug_base& source, ug_base& copy);
};
