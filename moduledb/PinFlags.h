#pragma once
// Bits of the 32-bit flags word of a pin description.

#include <cstdint>

namespace pinflag
{
inline constexpr int32_t audioNotLinear = 0x1; // audio input without linearInput
inline constexpr int32_t ignorePatchChange = 0x2;
inline constexpr int32_t autoRename = 0x4;
inline constexpr int32_t autoDuplicate = 0x8;
inline constexpr int32_t isFilename = 0x10;
inline constexpr int32_t settableOutput = 0x20;
inline constexpr int32_t flag0x40 = 0x40; // no attribute name; from static records and pin listings
inline constexpr int32_t isAdderInputPin = 0x80;
inline constexpr int32_t isPrivate = 0x100;
inline constexpr int32_t linearInput = 0x200;
inline constexpr int32_t guiPin = 0x400;
inline constexpr int32_t noAutomation = 0x2000;
inline constexpr int32_t parameterBound = 0x10000;
inline constexpr int32_t flag0x20000 = 0x20000; // no attribute name; carries into parameters
inline constexpr int32_t isMinimised = 0x40000;
inline constexpr int32_t isContainerIoPlug = 0x80000;
inline constexpr int32_t listedGuiPin = 0x100000; // GUI pin of a built-in type listed by its DSP module
inline constexpr int32_t hostControlBound = 0x200000;
inline constexpr int32_t isPolyphonic = 0x400000;
inline constexpr int32_t flag0x800000 = 0x800000; // no attribute name; carries into parameters
inline constexpr int32_t autoConfigureParameter = 0x2000000;
inline constexpr int32_t redrawOnChange = 0x8000000;
} // namespace pinflag
