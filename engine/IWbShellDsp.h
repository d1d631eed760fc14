#pragma once
// The runtime bridge that owns an engine, as the engine and its modules see it. Only the services
// the module base uses so far; the runtime adds the rest.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace gmpi::hosting
{
class IWriteableQue;
}

// Key: module handle in the upper 32 bits, plug index in the lower 32 bits.
using PinDefaultMap = std::unordered_map<int64_t, std::string>;

inline int64_t pinDefaultKey(int32_t moduleHandle, int32_t plugIndex)
{
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(moduleHandle)) << 32 |
                                static_cast<uint32_t>(plugIndex));
}

class IWbShellDsp
{
public:
    virtual ~IWbShellDsp() = default;
    // [audio thread] The queue towards the editor (single writer: the engine's thread).
    virtual gmpi::hosting::IWriteableQue* GetQueToGui() = 0;
    // [audio thread] Pin values set from the editor while running, re-applied after a rebuild; null
    // when the shell keeps none.
    virtual PinDefaultMap* GetPinDefaultMap() = 0;
};
