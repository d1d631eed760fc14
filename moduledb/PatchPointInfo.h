#pragma once

#include <cstdint>

// A patch point of a module's panel: the pin it stands for and its circle.
struct PatchPointInfo
{
    int32_t pinId = 0;
    int32_t centerX = 0;
    int32_t centerY = 0;
    int32_t radius = 0;
};
