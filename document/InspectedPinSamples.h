#pragma once
// The data of notification 71: a block of the inspected pin's samples for the
// module's view, which may take them.

#include <cstdint>
#include <memory>
#include <vector>

struct InspectedPinSamples
{
    int32_t handle;
    std::unique_ptr<std::vector<float>> samples;
};
