#pragma once
// The newer processor interface of module plug-ins, as the engine hosts it: the processor, the host
// it talks back to, and the time-ordered events of one block.

#include "moduledb/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
// Interface ids compare field by field.
bool operator==(const MpGuid& a, const MpGuid& b);
} // namespace gmpi

namespace gmpi::api
{
using Guid = gmpi::MpGuid;
using IUnknown = gmpi::IMpUnknown;

inline constexpr Guid IUnknownIid{0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr Guid IProcessorIid{0x23835D7E, 0xDCEB, 0x4B08, {0xA9, 0xE7, 0xB4, 0x3F, 0x84, 0x65, 0x93, 0x9E}};
inline constexpr Guid IProcessorHostIid{0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};


enum EventType : int32_t
{
    PinSet = 0,
    PinStreamingStart = 1,
    PinStreamingStop = 2,
    GraphStart = 4,
};

// One event of a block, in a singly linked list ordered by time.
struct Event
{
    const Event* next = nullptr;
    int32_t timeDelta = 0; // samples from the start of the block
    int32_t eventType = 0;
    int32_t pinIndex = 0;
    int32_t size = 0; // bytes of data
    const void* data = nullptr;
};

class IProcessor : public IUnknown
{
public:
    virtual int32_t open(IUnknown* host) = 0;                       // [build thread] 0 or -1
    virtual int32_t setBuffer(int32_t pinIndex, float* buffer) = 0; // [audio thread] 0 or -1
    virtual void process(int32_t frames, const Event* events) = 0;  // [audio thread]
};

class IProcessorHost : public IUnknown
{
public:
    // [audio thread] The host module may sleep (it does when no events wait for it).
    virtual void sleep() = 0;
};
} // namespace gmpi::api
