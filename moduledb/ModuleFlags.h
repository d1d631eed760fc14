#pragma once
// Bits of the 32-bit flags word of a module type that the program itself reads.

#include <cstdint>

namespace moduleflag
{
inline constexpr int32_t ioModule = 0x4; // only inside a container
inline constexpr int32_t polyphonicSource = 0x20;
inline constexpr int32_t polyphonicSource2 = 0x40; // set together with 0x20 by polyphonicSource
inline constexpr int32_t showOnPanel = 0x80;
inline constexpr int32_t showOnStructure = 0x100;
inline constexpr int32_t listsOwnPins = 0x1000; // built-in type whose DSP modules list their own pins
inline constexpr int32_t shellPlugin = 0x10000;
inline constexpr int32_t feedbackDelay = 0x20000;
inline constexpr int32_t alwaysExport = 0x2000000;
} // namespace moduleflag
