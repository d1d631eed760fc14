/*
 * Pin updates mirror the input's streaming state onto the output and install the copy routine,
 * which then moves each span of samples; both registered names create this same class.
 */
#include "modules/flow/PatchPoint.h"

#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"

#include <cstring>
#include <new>

PatchPoint::PatchPoint()
{
    initializePin(input_);
    initializePin(output_);
}

void* PatchPoint::CreateInstance()
{
    auto* made = new (std::nothrow) PatchPoint();
    // The void pointer loses the type, so it must hold the interface's address, not the object's.
    return made ? static_cast<gmpi::IMpPlugin2*>(made) : nullptr;
}

void PatchPoint::onSetPins()
{
    output_.setStreaming(input_.isStreaming());
    setSubProcess(&PatchPoint::subProcess);
}

void PatchPoint::subProcess(int sampleFrames)
{
    const float* in = input_.getBuffer() + getBlockPosition();
    float* out = output_.getBuffer() + getBlockPosition();
    // Unlike memcpy, memmove stays defined if the two buffers overlap.
    std::memmove(out, in, sizeof(float) * static_cast<size_t>(sampleFrames));
}

namespace
{
const bool registered = []
{
    registerPluginFactory(subtype::dsp, L"WB Patch Point in", &PatchPoint::CreateInstance);
    registerPluginFactory(subtype::dsp, L"WB Patch Point out", &PatchPoint::CreateInstance);
    return true;
}();
} // namespace
