#pragma once
// Controllers: plug-in objects of sub-type 4 that live on the document side, watch a module's
// parameters and pins and may change parameters. Two kinds (the SDK3 controller and the GMPI-API
// controller), and the host faces each is given. Operations keep their slot order.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IMpController{0x2FE42141, 0x0F86, 0x4582, {0xAC, 0x4F, 0x04, 0x38, 0x6B, 0xD7, 0x92, 0xDE}};
inline constexpr MpGuid IMpControllerHost{0x8BB0B474, 0xD162, 0x4A21, {0x91, 0xA4, 0x0A, 0xD2, 0xC8, 0x60, 0x0E, 0xB2}};
inline constexpr MpGuid IMpControllerIterator{
    0xFA03B47C, 0x1C42, 0x437E, {0xAA, 0x4D, 0x8F, 0x3A, 0xEE, 0xFC, 0x6B, 0xC3}};
} // namespace iid

class IMpControllerHost;

// The SDK3 controller.
class IMpController : public IMpUnknown
{
public:
    // [main thread]
    virtual int32_t setParameter(int32_t parameterHandle, int32_t field, int32_t voice, const void* data,
                                 int32_t size) = 0;
    virtual int32_t setHost(IMpControllerHost* host) = 0;                                        // [main thread]
    virtual int32_t preSaveState() = 0;                                                          // [main thread]
    virtual int32_t open() = 0;                                                                  // [main thread]
    virtual int32_t setPinDefault(int32_t pinKind, int32_t pinId, const char* defaultValue) = 0; // [main thread]
    virtual int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0;    // [main thread]
    virtual int32_t notifyPin(int32_t pinId, int32_t voice) = 0;                                 // [main thread]
    virtual int32_t onDelete() = 0;                                                              // [main thread]

protected:
    ~IMpController() = default;
};

class IMpControllerIterator : public IMpUnknown
{
public:
    virtual int32_t reservedOperation3() = 0;
    virtual int32_t first(int32_t argument) = 0;    // [main thread] -1 when there is none
    virtual int32_t next() = 0;                     // [main thread] -1 at the end
    virtual int32_t getItem(IMpUnknown** item) = 0; // [main thread]

protected:
    ~IMpControllerIterator() = default;
};

class IMpControllerIteratorItem : public IMpUnknown
{
public:
    virtual int32_t getController(IMpController** controller) = 0; // [main thread]

protected:
    ~IMpControllerIteratorItem() = default;
};

// What the SDK3 controller may ask of its module.
class IMpControllerHost : public IMpUnknown
{
public:
    virtual int32_t getHandle(int32_t* handle) = 0; // [main thread]
    // [main thread]
    virtual int32_t setParameter(int32_t parameterHandle, int32_t field, int32_t voice, const void* data,
                                 int32_t size) = 0;
    virtual int32_t getParameter(int32_t parameterHandle, int32_t field, int32_t voice) = 0; // [main thread]
    virtual int32_t getParameterHandle(int32_t moduleHandle, int32_t moduleParameterId) = 0; // [main thread]
    // [main thread]
    virtual int32_t getParameterModuleAndParamId(int32_t parameterHandle, int32_t* moduleHandle,
                                                 int32_t* moduleParameterId) = 0;
    virtual int32_t setControllerValue(int32_t value) = 0;                                         // [main thread]
    virtual int32_t createControllerIterator(IMpControllerIterator** iterator) = 0;                // [main thread]
    virtual int32_t setPinValue(int32_t pinId, int32_t voice, int32_t size, const void* data) = 0; // [main thread]

protected:
    ~IMpControllerHost() = default;
};
} // namespace gmpi

namespace gmpi::api
{
inline constexpr MpGuid IControllerIid{0xB379BA45, 0xE486, 0x4545, {0x8D, 0x91, 0x4C, 0xE1, 0x1C, 0x48, 0x11, 0xDE}};
inline constexpr MpGuid IControllerHostIid{
    0xCD0F9C61, 0xE546, 0x47E2, {0xA3, 0x1C, 0x09, 0xB3, 0xFB, 0xC8, 0xF5, 0xD0}};

// What the GMPI-API controller may ask of its module: parameters by module parameter id.
class IControllerHost : public gmpi::IMpUnknown
{
public:
    // [main thread]
    virtual int32_t setParameter(int32_t moduleParameterId, int32_t field, int32_t voice, int32_t size,
                                 const void* data) = 0;

protected:
    ~IControllerHost() = default;
};

// The GMPI-API controller; parameters are named by module parameter id both ways.
class IController : public gmpi::IMpUnknown
{
public:
    // [main thread]
    virtual int32_t setParameter(int32_t moduleParameterId, int32_t field, int32_t voice, int32_t size,
                                 const void* data) = 0;
    virtual int32_t initialize(IControllerHost* host, int32_t moduleHandle) = 0; // [main thread]
    virtual int32_t preSaveState() = 0;                                          // [main thread]

protected:
    ~IController() = default;
};
} // namespace gmpi::api
