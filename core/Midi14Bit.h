#pragma once
// 14-bit MIDI values (parameter numbers, data entry, high-resolution controllers) kept as
// MSB x 128 + LSB while their two halves arrive as separate controllers.

#include <cstdint>

// The low seven bits become `lsb`; the high seven bits stay.
inline void Set14BitLsb(int16_t& value, int32_t lsb)
{
    value = static_cast<int16_t>((value & 0x3F80) + (lsb & 0x7F));
}
inline void Set14BitLsb(uint16_t& value, int32_t lsb)
{
    value = static_cast<uint16_t>((value & 0x3F80) + (lsb & 0x7F));
}

// The high seven bits become `msb`; the low seven bits stay.
inline void Set14BitMsb(int16_t& value, int32_t msb)
{
    value = static_cast<int16_t>(((msb & 0x7F) << 7) | (value & 0x7F));
}
inline void Set14BitMsbUnsigned(uint16_t& value, int32_t msb)
{
    value = static_cast<uint16_t>(((msb & 0x7F) << 7) | (value & 0x7F));
}
