#pragma once
// The newer processor interface of module plug-ins, shared with separately built plug-in files: the
// processor, the host it talks back to and the time-ordered event records of one span (the host's
// file and pin-count faces are in interfaces/WirebenchHostFaces.h). Operations keep their slot order.

#include "interfaces/IMpUnknown.h"

#include <cstddef>
#include <cstdint>

namespace gmpi::iid
{
inline constexpr MpGuid IProcessor{0x23835D7E, 0xDCEB, 0x4B08, {0xA9, 0xE7, 0xB4, 0x3F, 0x84, 0x65, 0x93, 0x9E}};
} // namespace gmpi::iid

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
    Midi = 3,
    GraphStart = 4,
};

// One event of a span, in a singly linked list ordered by time. The host builds these in place
// inside its own queue records.
struct Event
{
    Event* next;
    int32_t timeDelta; // samples from the start of the span
    int32_t eventType;
    int32_t pinIndex;
    int32_t size; // bytes of data
    union
    {
        uint8_t inlineData[8]; // payloads of 8 bytes or less
        const void* pointer;   // longer payloads
    };

    const void* data() const { return size > 8 ? pointer : static_cast<const void*>(inlineData); } // [audio thread]
};
static_assert(sizeof(Event) == 32 && offsetof(Event, inlineData) == 24, "the event record is shared with processors");

class IProcessor : public IUnknown
{
public:
    virtual int32_t open(IUnknown* host) = 0;                       // [build thread] 0 or -1
    virtual int32_t setBuffer(int32_t pinIndex, float* buffer) = 0; // [audio thread] 0 or -1
    virtual void process(int32_t frames, const Event* events) = 0;  // [audio thread]

protected:
    ~IProcessor() = default;
};

class IProcessorHost : public IUnknown
{
public:
    virtual int32_t setPin(int32_t timeOffset, int32_t pinIndex, int32_t size, const void* data) = 0; // [audio thread]
    virtual int32_t setPinStreaming(int32_t timeOffset, int32_t pinIndex, bool streaming) = 0;        // [audio thread]
    virtual int32_t setLatency(int32_t samples) = 0;                                                  // [engine thread]
    // [audio thread] The host module may sleep (it does when no events wait for it).
    virtual int32_t sleep() = 0;
    virtual int32_t getBlockSize() = 0; // [engine thread]
    virtual float getSampleRate() = 0;  // [engine thread]
    virtual int32_t getHandle() = 0;    // [engine thread]

protected:
    ~IProcessorHost() = default;
};
} // namespace gmpi::api
