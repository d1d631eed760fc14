#pragma once
// The module SDK's DSP-side interfaces, shared with separately built plug-in files: the DSP object
// (older and newer form), the host it talks back to, the iterators and files the host hands out,
// and the event record of one processed span. Operations keep their slot order; texts in UTF-16
// are char16_t. Every operation answers 0 on success, -1 on failure, -2 for an interface not offered.

#include "interfaces/IMpUnknown.h"
#include "interfaces/PluginInterfaces.h"

#include <cstddef>
#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IMpHost{0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
inline constexpr MpGuid IGmpiHost{0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
inline constexpr MpGuid IEmbeddedFileSupport{
    0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};
inline constexpr MpGuid IMpPinIterator{0x647969F3, 0x7C78, 0x49B9, {0xB7, 0x3F, 0x21, 0x43, 0x1F, 0xAD, 0x75, 0x1A}};
inline constexpr MpGuid IMpCloneIterator{
    0xD880BA72, 0x8C7E, 0x4D9E, {0x92, 0xBA, 0x64, 0x42, 0x31, 0xE3, 0x73, 0xC1}};
inline constexpr MpGuid IMpLegacyInitialization{
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
inline constexpr MpGuid IProtectedFile2{0xCEA854B2, 0xE0B9, 0x4858, {0x92, 0x31, 0x77, 0xF2, 0x0E, 0xB0, 0x10, 0x20}};
inline constexpr MpGuid ISharedBlob{0x770D50E5, 0x796D, 0x4495, {0x9C, 0x3E, 0x6C, 0x21, 0xEB, 0xEA, 0x7F, 0x72}};
} // namespace iid

// Event types as a plug-in sees them.
enum MpEventType : int32_t
{
    EVENT_PIN_SET = 100,
    EVENT_PIN_STREAMING_START = 101,
    EVENT_PIN_STREAMING_STOP = 102,
    EVENT_MIDI = 103,
    EVENT_GRAPH_START = 104,
};

// One event of a span, chained in time order. The host hands its own queue records over in place.
struct MpEvent
{
    int32_t timeDelta; // samples from the start of the span
    int32_t eventType;
    int32_t parm1; // pin index (its position among the module's pins)
    int32_t parm2; // payload size in bytes
    int32_t parm3; // payload of up to 8 bytes, inline ...
    int32_t parm4;
    char* extraData; // ... or here, when longer
    MpEvent* next;

    const void* data() const { return parm2 > 8 ? static_cast<const void*>(extraData) : &parm3; }
};
static_assert(offsetof(MpEvent, next) == 32 && sizeof(MpEvent) == 40, "the event record is shared with plug-ins");

class IMpPinIterator : public IMpUnknown
{
public:
    virtual int32_t getCount(int32_t* count) = 0;
    virtual int32_t first() = 0; // -1 without pins
    virtual int32_t next() = 0;  // -1 past the last pin
    virtual int32_t getPinId(int32_t* id) = 0;
    virtual int32_t getPinDirection(int32_t* direction) = 0;
    virtual int32_t getPinDatatype(int32_t* datatype) = 0;

protected:
    ~IMpPinIterator() = default;
};

// Walks the copies of one module, one per voice; hands out each copy's DSP object (no reference).
class IMpCloneIterator : public IMpUnknown
{
public:
    virtual int32_t first() = 0;
    virtual int32_t next(IMpUnknown** plugin) = 0; // -1 and null at the end

protected:
    ~IMpCloneIterator() = default;
};

// A file opened for a module (the newer face).
class IProtectedFile2 : public IMpUnknown
{
public:
    virtual int32_t read(char* buffer, int64_t size, int64_t* bytesRead) = 0;
    virtual int32_t seek(int64_t position, int32_t origin) = 0; // 0 start, 1 current, 2 end
    virtual int32_t getSize(int64_t* size) = 0;

protected:
    ~IProtectedFile2() = default;
};

// The older face of the same file; it has no reference counting of its own.
class IProtectedFile
{
public:
    virtual int32_t close() = 0;
    virtual int32_t getSize(int32_t* size) = 0;
    virtual int32_t read(char* buffer, int32_t size) = 0;

protected:
    ~IProtectedFile() = default;
};

// A shared, reference-counted byte block carried by Blob2 pins.
class ISharedBlob : public IMpUnknown
{
public:
    virtual int32_t read(const uint8_t** data, int64_t* size) = 0;

protected:
    ~ISharedBlob() = default;
};

class IMpHost : public IMpUnknown
{
public:
    virtual int32_t setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data) = 0;
    virtual int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, int32_t streaming) = 0;
    virtual int32_t sleep() = 0;
    virtual int32_t sendMessageToGui(int32_t id, int32_t size, const void* data) = 0;
    virtual int32_t getBlockSize(int32_t* size) = 0;
    virtual int32_t getSampleRate(float* sampleRate) = 0;
    virtual int32_t getHandle(int32_t* handle) = 0;
    virtual int32_t getHostName(int32_t capacity, char16_t* name) = 0;
    virtual int32_t getHostVersion(int32_t* version) = 0;
    virtual int32_t getVendorName(int32_t capacity, char16_t* name) = 0;
    virtual int32_t createPinIterator(IMpPinIterator** iterator) = 0;
    virtual int32_t isPolyphonic(int32_t* polyphonic) = 0;
    virtual int32_t createCloneIterator(void** iterator) = 0;
    virtual int32_t allocateSharedMemory(const char16_t* name, void** data, float sampleRate, int32_t sizeBytes,
                                         int32_t* needsFilling) = 0;
    virtual int32_t resolveFilename(const char16_t* shortName, int32_t capacity, char16_t* fullPath) = 0;
    virtual int32_t openProtectedFile(const char16_t* shortName, IProtectedFile** file) = 0;

protected:
    ~IMpHost() = default;
};

// The newer host face: values returned directly.
class IGmpiHost : public IMpUnknown
{
public:
    virtual int32_t setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data) = 0;
    virtual int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, bool streaming) = 0;
    virtual int32_t setLatency(int32_t samples) = 0;
    virtual int32_t sleep() = 0;
    virtual int32_t getBlockSize() = 0;
    virtual float getSampleRate() = 0;
    virtual int32_t getHandle() = 0;

protected:
    ~IGmpiHost() = default;
};

class IEmbeddedFileSupport : public IMpUnknown
{
public:
    virtual int32_t resolveFilenameUtf8(const char* shortName, IString* fullPath) = 0;
    virtual int32_t openFileUtf8(const char* path, IProtectedFile2** file) = 0;

protected:
    ~IEmbeddedFileSupport() = default;
};

// The older DSP object: its host arrives when it is made.
class IMpPlugin : public IMpUnknown
{
public:
    virtual int32_t open() = 0;
    virtual int32_t setBuffer(int32_t pinId, float* buffer) = 0;
    virtual void process(int32_t count, const MpEvent* events) = 0;
    virtual int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin() = default;
};

class IMpPlugin2 : public IMpUnknown
{
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;
    virtual int32_t open() = 0;
    virtual int32_t setBuffer(int32_t pinId, float* buffer) = 0;
    virtual void process(int32_t count, const MpEvent* events) = 0;
    virtual int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin2() = default;
};

// An object that takes its host through this face instead.
class IMpLegacyInitialization : public IMpUnknown
{
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;

protected:
    ~IMpLegacyInitialization() = default;
};
} // namespace gmpi
