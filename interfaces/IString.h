#pragma once
// The string object through which a plug-in hands a text to its host.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IString{0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
} // namespace iid

// Receives a narrow text from a plug-in (UTF-8, not terminated).
class IString : public IMpUnknown
{
public:
    // [any thread] A positive size stores the bytes; any other size empties the text. 0.
    virtual int32_t setData(const char* data, int32_t size) = 0;
    virtual int32_t getSize() = 0;     // [any thread]
    virtual const char* getData() = 0; // [any thread]

protected:
    ~IString() = default;
};
} // namespace gmpi
