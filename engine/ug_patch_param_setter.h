#pragma once
// "WB Patch Parameter Setter": the hidden module of a container whose outputs feed patch-parameter
// values and host controls into the pins of the container's modules. The engine's graph set-up
// reaches it through the binding operations below.

#include "engine/ug_base.h"

class ug_patch_param_setter : public ug_base
{
public:
    ug_patch_param_setter();
    static ug_base* CreateInstance() { return new ug_patch_param_setter(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                  // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                      // [any thread]

    // [build thread] Feeds the parameter (module handle, parameter id) into the input.
    virtual void ConnectParameterById(int32_t moduleHandle, int32_t parameterId, UPlug* destination);
    // [build thread] Hands the source plug over to the delayed setter of its container.
    virtual void MovePlugToContainerSetter(UPlug* source);
};
