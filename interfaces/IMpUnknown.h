#pragma once
// The reference-counted base of every module plug-in object: interface query by
// 16-byte id, add reference, release.

#include <cstdint>
#include <cstring>

namespace gmpi
{
struct MpGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// Interface ids compare field by field.
inline bool operator==(const MpGuid& a, const MpGuid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

class IMpUnknown
{
public:
    // 0 and one more reference on success, -2 for an interface the object does not implement.
    virtual int32_t queryInterface(const MpGuid& iid, void** returnInterface) = 0;
    virtual int32_t addRef() = 0;
    virtual int32_t release() = 0;

protected:
    ~IMpUnknown() = default; // released, never deleted through this interface
};
} // namespace gmpi
