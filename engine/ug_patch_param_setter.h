#pragma once
// The module that feeds patch-parameter values and host controls into the pins of a container's
// modules. The engine's graph set-up reaches it through this interface.

#include "engine/ug_base.h"

class ug_patch_param_setter : public ug_base
{
public:
    // [build thread] Feeds the parameter (module handle, parameter id) into the input.
    virtual void ConnectParameterById(int32_t moduleHandle, int32_t parameterId, UPlug* destination) = 0;
    // [build thread] Hands the source plug over to the delayed setter of its container.
    virtual void MovePlugToContainerSetter(UPlug* source) = 0;
};
