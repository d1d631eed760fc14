#pragma once
// "WB Patch Parameter Watcher": the hidden module of a container that reports output pins bound to
// parameters and host controls back to the patch manager. The engine's graph set-up reaches it
// through the binding operations below.

#include "engine/ug_base.h"

class ug_patch_param_watcher : public ug_base
{
public:
    ug_patch_param_watcher();
    static ug_base* CreateInstance() { return new ug_patch_param_watcher(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                       // [any thread]

    virtual void WatchHostControl(int32_t hostControl, UPlug* source);                     // [build thread]
    virtual void WatchParameter(int32_t moduleHandle, int32_t parameterId, UPlug* source); // [build thread]
};
