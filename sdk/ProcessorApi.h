#pragma once
// The newer processor interface of module plug-ins, shared with separately built plug-in files: the
// processor, the host it talks back to, the host's file and pin-count faces, and the time-ordered
// event records of one span. Operations keep their slot order.

#include "moduledb/IMpUnknown.h"
#include "moduledb/PluginInterfaces.h"
#include "sdk/MpInterfaces.h"

#include <cstddef>
#include <cstdint>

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

    const void* data() const { return size > 8 ? pointer : static_cast<const void*>(inlineData); }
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
    virtual int32_t setPin(int32_t timeOffset, int32_t pinIndex, int32_t size, const void* data) = 0;
    virtual int32_t setPinStreaming(int32_t timeOffset, int32_t pinIndex, bool streaming) = 0;
    virtual int32_t setLatency(int32_t samples) = 0;
    // The host module may sleep (it does when no events wait for it).
    virtual int32_t sleep() = 0;
    virtual int32_t getBlockSize() = 0;
    virtual float getSampleRate() = 0;
    virtual int32_t getHandle() = 0;

protected:
    ~IProcessorHost() = default;
};
} // namespace gmpi::api

namespace wirebench
{
inline constexpr gmpi::MpGuid IEmbeddedFileSupportIid{
    0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};
inline constexpr gmpi::MpGuid IPinCountIid{
    0xB766D3F6, 0x4CC2, 0x49BC, {0x9C, 0x89, 0x87, 0x06, 0x5C, 0xD1, 0x94, 0x70}};
inline constexpr gmpi::MpGuid IPinCountCallbackIid{
    0xD3A5F4C1, 0x6C2E, 0x4D2E, {0x8F, 0x1C, 0x3C, 0x8D, 0x1B, 0x6F, 0x4E, 0x2A}};

// The processor host's file face. Operations 4 and 6 are not offered here.
class IEmbeddedFileSupport : public gmpi::IMpUnknown
{
public:
    virtual int32_t resolveFilename(const char* shortName, gmpi::IString* fullPath) = 0;
    virtual int32_t unsupportedOperation4() = 0;
    virtual int32_t openFileUtf8(const char* path, gmpi::IProtectedFile2** file) = 0;
    virtual int32_t unsupportedOperation6() = 0;

protected:
    ~IEmbeddedFileSupport() = default;
};

// Told about every plug of a module, in plug order.
class IPinCountCallback : public gmpi::IMpUnknown
{
public:
    virtual int32_t onPin(int32_t isOutput, int32_t datatype) = 0;

protected:
    ~IPinCountCallback() = default;
};

class IPinCount : public gmpi::IMpUnknown
{
public:
    // How many plugs the module's last pin has when that pin duplicates itself; else 0.
    virtual int32_t getDuplicatedPinCount() = 0;
    virtual int32_t reportPins(gmpi::IMpUnknown* receiver) = 0;

protected:
    ~IPinCount() = default;
};
} // namespace wirebench
