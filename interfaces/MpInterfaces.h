#pragma once
// The module SDK's DSP-side interfaces, shared with separately built plug-in files: the DSP object
// (older and newer form), the host it talks back to and the iterators it hands out. The event
// record is in MpEvent.h, the files in MpFiles.h, the shared blob in ISharedBlob.h. Operations keep
// their slot order; texts in UTF-16 are char16_t. Every operation answers 0 on success, -1 on
// failure, -2 for an interface not offered.

#include "interfaces/IMpUnknown.h"
#include "interfaces/MpEvent.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IMpHost{0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
inline constexpr MpGuid IGmpiHost{0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
inline constexpr MpGuid IMpPinIterator{0x647969F3, 0x7C78, 0x49B9, {0xB7, 0x3F, 0x21, 0x43, 0x1F, 0xAD, 0x75, 0x1A}};
inline constexpr MpGuid IMpCloneIterator{0xD880BA72, 0x8C7E, 0x4D9E, {0x92, 0xBA, 0x64, 0x42, 0x31, 0xE3, 0x73, 0xC1}};
inline constexpr MpGuid IMpPlugin2{0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
inline constexpr MpGuid IMpPlugin{0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
inline constexpr MpGuid IMpLegacyInitialization{
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
} // namespace iid

class IProtectedFile;

class IMpPinIterator : public IMpUnknown
{
public:
    virtual int32_t getCount(int32_t* count) = 0;            // [main or engine thread]
    virtual int32_t first() = 0;                             // [main or engine thread] -1 without pins
    virtual int32_t next() = 0;                              // [main or engine thread] -1 past the last pin
    virtual int32_t getPinId(int32_t* id) = 0;               // [main or engine thread]
    virtual int32_t getPinDirection(int32_t* direction) = 0; // [main or engine thread]
    virtual int32_t getPinDatatype(int32_t* datatype) = 0;   // [main or engine thread]

protected:
    ~IMpPinIterator() = default;
};

// Walks the copies of one module, one per voice; hands out each copy's DSP object (no reference).
class IMpCloneIterator : public IMpUnknown
{
public:
    virtual int32_t first() = 0;                   // [engine thread]
    virtual int32_t next(IMpUnknown** plugin) = 0; // [engine thread] -1 and null at the end

protected:
    ~IMpCloneIterator() = default;
};

class IMpHost : public IMpUnknown
{
public:
    virtual int32_t setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data) = 0; // [audio thread]
    virtual int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, int32_t streaming) = 0;     // [audio thread]
    virtual int32_t sleep() = 0;                                                                   // [audio thread]
    virtual int32_t sendMessageToGui(int32_t id, int32_t size, const void* data) = 0;              // [audio thread]
    virtual int32_t getBlockSize(int32_t* size) = 0;                                               // [engine thread]
    virtual int32_t getSampleRate(float* sampleRate) = 0;                                          // [engine thread]
    virtual int32_t getHandle(int32_t* handle) = 0;                                                // [engine thread]
    virtual int32_t getHostName(int32_t capacity, char16_t* name) = 0;                             // [engine thread]
    virtual int32_t getHostVersion(int32_t* version) = 0;                                          // [engine thread]
    virtual int32_t getVendorName(int32_t capacity, char16_t* name) = 0;                           // [engine thread]
    virtual int32_t createPinIterator(IMpPinIterator** iterator) = 0;                              // [engine thread]
    virtual int32_t isPolyphonic(int32_t* polyphonic) = 0;                                         // [engine thread]
    virtual int32_t createCloneIterator(void** iterator) = 0;                                      // [engine thread]
    // [engine thread]
    virtual int32_t allocateSharedMemory(const char16_t* name, void** data, float sampleRate, int32_t sizeBytes,
                                         int32_t* needsFilling) = 0;
    virtual int32_t resolveFilename(const char16_t* shortName, int32_t capacity,
                                    char16_t* fullPath) = 0;                                 // [engine thread]
    virtual int32_t openProtectedFile(const char16_t* shortName, IProtectedFile** file) = 0; // [engine thread]

protected:
    ~IMpHost() = default;
};

// The newer host face: values returned directly.
class IGmpiHost : public IMpUnknown
{
public:
    virtual int32_t setPin(int32_t timeOffset, int32_t pinId, int32_t size, const void* data) = 0; // [audio thread]
    virtual int32_t setPinStreaming(int32_t timeOffset, int32_t pinId, bool streaming) = 0;        // [audio thread]
    virtual int32_t setLatency(int32_t samples) = 0;                                               // [engine thread]
    virtual int32_t sleep() = 0;                                                                   // [audio thread]
    virtual int32_t getBlockSize() = 0;                                                            // [engine thread]
    virtual float getSampleRate() = 0;                                                             // [engine thread]
    virtual int32_t getHandle() = 0;                                                               // [engine thread]

protected:
    ~IGmpiHost() = default;
};

// The older DSP object: its host arrives when it is made.
class IMpPlugin : public IMpUnknown
{
public:
    virtual int32_t open() = 0;                                                            // [build thread]
    virtual int32_t setBuffer(int32_t pinId, float* buffer) = 0;                           // [audio thread]
    virtual void process(int32_t count, const MpEvent* events) = 0;                        // [audio thread]
    virtual int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) = 0; // [audio thread]

protected:
    ~IMpPlugin() = default;
};

class IMpPlugin2 : public IMpUnknown
{
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;                                         // [build thread]
    virtual int32_t open() = 0;                                                            // [build thread]
    virtual int32_t setBuffer(int32_t pinId, float* buffer) = 0;                           // [audio thread]
    virtual void process(int32_t count, const MpEvent* events) = 0;                        // [audio thread]
    virtual int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) = 0; // [audio thread]

protected:
    ~IMpPlugin2() = default;
};

// An object that takes its host through this face instead.
class IMpLegacyInitialization : public IMpUnknown
{
public:
    virtual int32_t setHost(IMpUnknown* host) = 0; // [build thread]

protected:
    ~IMpLegacyInitialization() = default;
};
} // namespace gmpi
