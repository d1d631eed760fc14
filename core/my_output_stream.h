#pragma once
// The writer's side of one message: bytes in order, and the two text forms every payload uses (an
// int32 count followed by the units, without a terminating zero).

#include <cstdint>
#include <string_view>

namespace gmpi::hosting
{
class my_output_stream
{
public:
    virtual ~my_output_stream() = default;
    virtual void write(const void* bytes, int32_t count) = 0; // [writer thread]

    template <class T> void writeValue(const T& value) { write(&value, static_cast<int32_t>(sizeof(T))); }
    void writeString(std::string_view text);   // [writer thread] count of bytes, then the bytes
    void writeWString(std::wstring_view text); // [writer thread] count of UTF-16 units, then the units
};
} // namespace gmpi::hosting
