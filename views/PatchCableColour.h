#pragma once
// The colours of panel patch cables: five, chosen by index, and the rotation
// that gives each new cable the next one.

#include "interfaces/DrawingTypes.h"

#include <cstdint>

namespace WB2
{
inline constexpr int32_t patchCableColourCount = 5;

// A colour of 0 or more is kept (taken modulo 5: documents may hold any
// number); -1 moves the process-wide rotation on (0, 1, 2, 3, 4, 0 ...) and
// answers its new value; any other negative value answers the rotation's
// current value without moving it.
int32_t patchCableColourIndex(int32_t requested);

// The cable colour of that index (0 to 4) in linear light.
gmpi::drawing::Color patchCableColour(int32_t index, float alpha);
} // namespace WB2
