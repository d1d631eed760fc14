#pragma once
// What the driver's I/O modules share: they work only at the engine's own rate (inside an
// oversampled container they show why and stay inert), they serve the channels up to their last
// plug in use, and they keep their own copy of the driver's channel pointers for each block.

#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_oversampler.h"

#include <cstdint>
#include <vector>

// [audio thread] True (after telling the user) when the module runs in an oversampled container.
inline bool refusesOversampling(ug_base& module)
{
    if (!dynamic_cast<ug_oversampler*>(module.audioMaster))
        return false;
    module.ShowMessage(L"This module can't be oversampled. Please move it out of oversampler Container.");
    return true;
}

// [audio thread] One past the last plug in use.
inline int32_t channelsInUse(const std::vector<UPlug*>& plugs)
{
    int32_t used = 0;
    for (size_t i = 0; i < plugs.size(); ++i)
        if (plugs[i]->InUse())
            used = static_cast<int32_t>(i) + 1;
    return used;
}

// [audio thread] The driver's pointers for this block; the module advances its copies span by span.
inline void keepChannelPointers(std::vector<float*>& kept, float** channels, int32_t count)
{
    if (!channels || count <= 0)
        kept.clear();
    else
        kept.assign(channels, channels + count);
}
