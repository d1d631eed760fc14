#pragma once
// The module SDK's GUI-side interfaces, shared with separately built plug-in files: the GUI object
// and the two faces of the host that carries its pin values. Operations keep their slot order.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IMpUserInterface2{0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};
inline constexpr MpGuid IMpUserInterface2B{
    0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};
inline constexpr MpGuid IMpUserInterfaceHost2{
    0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};
inline constexpr MpGuid IMpUserInterfaceHost{
    0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};
inline constexpr MpGuid IMpGraphicsHost{0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
} // namespace iid

class IMpPinIterator;
class IProtectedFile2;
class IString;

class IMpUserInterface2 : public IMpUnknown
{
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;                                            // [main thread]
    virtual int32_t initialize() = 0;                                                         // [main thread]
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0; // [main thread]
    virtual int32_t receiveMessageFromAudio(int32_t id, int32_t size, const void* data) = 0;  // [main thread]
    virtual int32_t populateContextMenu(float x, float y, IMpUnknown* itemSink) = 0;          // [main thread]
    virtual int32_t onContextMenu(int32_t itemId) = 0;                                        // [main thread]

protected:
    ~IMpUserInterface2() = default;
};

// Adds the notice that follows every delivered pin value.
class IMpUserInterface2B : public IMpUserInterface2
{
public:
    virtual int32_t reservedOperation9() = 0;
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0; // [main thread]

protected:
    ~IMpUserInterface2B() = default;
};

class IMpUserInterfaceHost2 : public IMpUnknown
{
public:
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0; // [main thread]
    virtual int32_t createPinIterator(IMpPinIterator** iterator) = 0;                              // [main thread]
    virtual int32_t getHandle(int32_t* handle) = 0;                                                // [main thread]
    virtual int32_t sendMessageToAudio(int32_t id, int32_t size, const void* data) = 0;            // [main thread]
    virtual int32_t clearResourceUris() = 0;                                                       // [main thread]
    virtual int32_t registerResourceUri(const char* name, const char* type, IString* uri) = 0;     // [main thread]
    virtual int32_t openUri(const char* uri, IProtectedFile2** file) = 0;                          // [main thread]
    virtual int32_t findResourceUri(const char* name, const char* type, IString* uri) = 0;         // [main thread]
    virtual int32_t reservedOperation11() = 0;

protected:
    ~IMpUserInterfaceHost2() = default;
};

class IMpUserInterfaceHost : public IMpUnknown
{
public:
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0; // [main thread]
    virtual int32_t sendMessageToAudio(int32_t id, int32_t size, const void* data) = 0;            // [main thread]
    virtual int32_t reservedOperation5() = 0;
    virtual int32_t getHandle(int32_t* handle) = 0;                   // [main thread]
    virtual int32_t getHostId(int32_t capacity, char16_t* name) = 0;  // [main thread]
    virtual int32_t getHostVersion(int32_t* version) = 0;             // [main thread]
    virtual int32_t createPinIterator(IMpPinIterator** iterator) = 0; // [main thread]
    virtual int32_t resolveFilename(const char16_t* shortName, int32_t capacity,
                                    char16_t* fullPath) = 0; // [main thread]
    virtual int32_t reservedOperation11() = 0;
    virtual int32_t getPinCount(int32_t* count) = 0;                 // [main thread]
    virtual int32_t lastOperation(int32_t argument, void** out) = 0; // [main thread]

protected:
    ~IMpUserInterfaceHost() = default;
};
} // namespace gmpi
