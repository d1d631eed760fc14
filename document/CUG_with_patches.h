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
    // A command of the "PatchCommands" host control (1 copy patch, 2 load preset, 3 save preset,
    // 4 load bank, 5 save bank; 20 and 21 the sub-preset commands). Not built yet: the preset
    // and bank commands do nothing.
    virtual void DoHostCommand(int /*command*/) {}
    // The plug-in id written as "pluginId" in presets.
    virtual int32_t GetPluginUniqueId(bool /*fromProcessorId*/) { return 0; }
};
