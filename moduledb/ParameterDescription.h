#pragma once
// One parameter of a module type.

#include <cstdint>
#include <string>

namespace paramflag
{
inline constexpr int32_t ignorePatchChange = 0x2;
inline constexpr int32_t isFilename = 0x10;
inline constexpr int32_t isPrivate = 0x20000;
inline constexpr int32_t isPolyphonic = 0x400000;
inline constexpr int32_t isPolyphonicGate = 0x800000;
inline constexpr int32_t persistent = 0x1000000;
} // namespace paramflag

struct ParameterDescription
{
    int32_t id = 0;
    int32_t flags = paramflag::persistent;
    int32_t automation = -1; // kind in the top byte, controller number below; -1 none
    std::wstring name;
    std::wstring defaultText;
    std::wstring metadata;
    uint8_t datatype = 0;
};
