#pragma once
// The module that reports output pins bound to parameters and host controls back to the patch
// manager. The engine's graph set-up reaches it through this interface.

#include "engine/ug_base.h"

class ug_patch_param_watcher : public ug_base
{
public:
    virtual void WatchHostControl(int32_t hostControl, UPlug* source) = 0;                     // [build thread]
    virtual void WatchParameter(int32_t moduleHandle, int32_t parameterId, UPlug* source) = 0; // [build thread]
};
