#pragma once
// The shared byte block that Blob2 pins carry between modules of one engine.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid ISharedBlob{0x770D50E5, 0x796D, 0x4495, {0x9C, 0x3E, 0x6C, 0x21, 0xEB, 0xEA, 0x7F, 0x72}};
} // namespace iid

// A shared, reference-counted byte block carried by Blob2 pins.
class ISharedBlob : public IMpUnknown
{
public:
    virtual int32_t read(const uint8_t** data, int64_t* size) = 0; // [audio thread]

protected:
    ~ISharedBlob() = default;
};
} // namespace gmpi
