#pragma once
// The module-plug-in interfaces as the host sees them: the factory a library
// exports as "MP_GetFactory", its creation and description faces, the string
// object that receives texts, and the interface ids the host asks for.
// Operation slots count from 0 in each object's table; slots the host never
// calls keep their place as unused operations.

#include "interfaces/IMpUnknown.h"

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

inline bool guidEquals(const MpGuid& a, const MpGuid& b)
{
    return a == b;
}

namespace iid
{
inline constexpr MpGuid IMpUnknown{0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr MpGuid IString{0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
inline constexpr MpGuid IModuleFactoryWide{
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
inline constexpr MpGuid IModuleFactoryUtf8{
    0x31DC1CD9, 0x6BDF, 0x412A, {0xB7, 0x58, 0xB2, 0xE5, 0xCD, 0x1D, 0x88, 0x70}};
inline constexpr MpGuid IModuleFactoryHosted{
    0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
inline constexpr MpGuid IModuleDescriptionSource{
    0x72148962, 0xF9C9, 0x4DB1, {0x9F, 0x71, 0xEB, 0x80, 0xCD, 0x64, 0x69, 0xFC}};
inline constexpr MpGuid IMpPlugin2{0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
inline constexpr MpGuid IMpPlugin{0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
inline constexpr MpGuid IProcessor{0x23835D7E, 0xDCEB, 0x4B08, {0xA9, 0xE7, 0xB4, 0x3F, 0x84, 0x65, 0x93, 0x9E}};
} // namespace iid

// Receives a narrow text from a plug-in (UTF-8, not terminated).
class IString : public IMpUnknown
{
public:
    // A positive size stores the bytes; any other size empties the text. 0.
    virtual int32_t setData(const char* data, int32_t size) = 0;
    virtual int32_t getSize() = 0;
    virtual const char* getData() = 0;

protected:
    ~IString() = default;
};

// Makes objects by wide module id and sub-type (0 DSP, 2 GUI).
class IModuleFactoryWide : public IMpUnknown
{
public:
    virtual int32_t unusedOperation3() = 0;
    virtual int32_t unusedOperation4() = 0;
    virtual int32_t createInstance(const char16_t* moduleId, int32_t subType, void** object) = 0;

protected:
    ~IModuleFactoryWide() = default;
};

// Makes objects by UTF-8 module id, and lists the descriptions of what it makes.
class IModuleFactoryUtf8 : public IMpUnknown
{
public:
    virtual int32_t createInstance(const char* moduleId, int32_t subType, void** object) = 0;
    // The description of the type at the index; non-zero past the last one.
    virtual int32_t getPluginInformation(int32_t index, IString* xml) = 0;

protected:
    ~IModuleFactoryUtf8() = default;
};

// Makes the older DSP objects, which take their host when they are made.
class IModuleFactoryHosted : public IMpUnknown
{
public:
    virtual int32_t createInstance(const char16_t* moduleId, int32_t subType, IMpUnknown* host, void** object) = 0;

protected:
    ~IModuleFactoryHosted() = default;
};

// Describes the types of a shell plug-in, by index or by id.
class IModuleDescriptionSource : public IMpUnknown
{
public:
    virtual int32_t unusedOperation3() = 0;
    virtual int32_t unusedOperation4() = 0;
    virtual int32_t unusedOperation5() = 0;
    // The description of the type at the index; non-zero past the last one.
    virtual int32_t getPluginInformation(int32_t index, IString* xml) = 0;
    virtual int32_t getPluginDescription(const char16_t* moduleId, IString* xml) = 0;

protected:
    ~IModuleDescriptionSource() = default;
};

// The library's one export: fills the pointer with the factory object (one reference).
using GetFactoryFunction = int32_t (*)(void** factory);
inline constexpr const char* getFactoryExportName = "MP_GetFactory";
} // namespace gmpi
