#pragma once
// The driver's I/O modules work only at the engine's own rate: inside an oversampled container
// they show why and stay inert. [audio thread]

#include "engine/ug_base.h"
#include "engine/ug_oversampler.h"

inline bool refusesOversampling(ug_base& module)
{
    if (!dynamic_cast<ug_oversampler*>(module.audioMaster))
        return false;
    module.ShowMessage(L"This module can't be oversampled. Please move it out of oversampler Container.");
    return true;
}
