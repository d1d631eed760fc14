#pragma once
// The reference-counted base of every module plug-in object: interface query by
// 16-byte id, add reference, release; and the result codes every operation answers.
// Kept small: nearly every file of the program sees it.

#include <cstdint>
#include <cstring>

namespace gmpi
{
namespace result
{
inline constexpr int32_t ok = 0;
inline constexpr int32_t fail = -1;
inline constexpr int32_t notSupported = -2;
} // namespace result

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

inline bool guidEquals(const MpGuid& a, const MpGuid& b)
{
    return a == b;
}

namespace iid
{
inline constexpr MpGuid IMpUnknown{0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
} // namespace iid

class IMpUnknown
{
public:
    // [any thread] 0 and one more reference on success, -2 for an interface the object does not implement.
    virtual int32_t queryInterface(const MpGuid& iid, void** returnInterface) = 0;
    virtual int32_t addRef() = 0;  // [any thread]
    virtual int32_t release() = 0; // [any thread]

protected:
    ~IMpUnknown() = default; // released, never deleted through this interface
};
} // namespace gmpi
