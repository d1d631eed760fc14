#pragma once
// The module level that owns patch data and program access; containers derive
// from it. Not built yet: its preset and program operations, which answer as a
// module without patches does.

#include "document/CUG.h"

class CUG_with_patches : public CUG
{
public:
    using CUG::CUG;

    virtual bool HasPatches() { return false; }
    // The plug-in id written as "pluginId" in presets.
    virtual int32_t GetPluginUniqueId(bool /*fromProcessorId*/) { return 0; }
};
