#pragma once
// The creation and description faces of the factory a module plug-in library
// exports (the export itself is in FactoryExport.h). The objects it makes have their own headers
// (MpInterfaces.h, ProcessorApi.h, GuiInterfaces.h, ControllerInterfaces.h);
// the text receiver is in IString.h.
// Operation slots count from 0 in each object's table; slots the host never
// calls keep their place as unused operations.

#include "interfaces/FactoryExport.h"
#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IModuleFactoryWide{
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
inline constexpr MpGuid IModuleFactoryUtf8{
    0x31DC1CD9, 0x6BDF, 0x412A, {0xB7, 0x58, 0xB2, 0xE5, 0xCD, 0x1D, 0x88, 0x70}};
inline constexpr MpGuid IModuleFactoryHosted{
    0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
inline constexpr MpGuid IModuleDescriptionSource{
    0x72148962, 0xF9C9, 0x4DB1, {0x9F, 0x71, 0xEB, 0x80, 0xCD, 0x64, 0x69, 0xFC}};
} // namespace iid

class IString;

// Makes objects by wide module id and sub-type (0 DSP, 2 GUI).
class IModuleFactoryWide : public IMpUnknown
{
public:
    virtual int32_t unusedOperation3() = 0;
    virtual int32_t unusedOperation4() = 0;
    virtual int32_t createInstance(const char16_t* moduleId, int32_t subType,
                                   void** object) = 0; // [main or build thread]

protected:
    ~IModuleFactoryWide() = default;
};

// Makes objects by UTF-8 module id, and lists the descriptions of what it makes.
class IModuleFactoryUtf8 : public IMpUnknown
{
public:
    virtual int32_t createInstance(const char* moduleId, int32_t subType, void** object) = 0; // [main or build thread]
    // [main thread] The description of the type at the index; non-zero past the last one.
    virtual int32_t getPluginInformation(int32_t index, IString* xml) = 0;

protected:
    ~IModuleFactoryUtf8() = default;
};

// Makes the older DSP objects, which take their host when they are made.
class IModuleFactoryHosted : public IMpUnknown
{
public:
    virtual int32_t createInstance(const char16_t* moduleId, int32_t subType, IMpUnknown* host,
                                   void** object) = 0; // [main or build thread]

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
    // [main thread] The description of the type at the index; non-zero past the last one.
    virtual int32_t getPluginInformation(int32_t index, IString* xml) = 0;
    virtual int32_t getPluginDescription(const char16_t* moduleId, IString* xml) = 0; // [main thread]

protected:
    ~IModuleDescriptionSource() = default;
};
} // namespace gmpi
