#pragma once
// Two faces that this program's hosts offer to the objects they host, a
// processor or a GUI alike: the file face and the pin-count face. Operations
// keep their slot order.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
class IString;
class IProtectedFile2;
} // namespace gmpi

namespace wirebench
{
inline constexpr gmpi::MpGuid IEmbeddedFileSupportIid{
    0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};
inline constexpr gmpi::MpGuid IPinCountIid{
    0xB766D3F6, 0x4CC2, 0x49BC, {0x9C, 0x89, 0x87, 0x06, 0x5C, 0xD1, 0x94, 0x70}};
inline constexpr gmpi::MpGuid IPinCountCallbackIid{
    0xD3A5F4C1, 0x6C2E, 0x4D2E, {0x8F, 0x1C, 0x3C, 0x8D, 0x1B, 0x6F, 0x4E, 0x2A}};

// A host's file face. A processor host resolves and opens files (operations 4
// and 6 are not offered there); a GUI host finds, records and forgets the
// resource URIs of its module (opening is not offered there).
class IEmbeddedFileSupport : public gmpi::IMpUnknown
{
public:
    virtual int32_t resolveFilename(const char* shortName, gmpi::IString* fullPath) = 0; // [main or engine thread]
    virtual int32_t registerResourceUri(const char* uri) = 0;                            // [main thread]
    virtual int32_t openFileUtf8(const char* path, gmpi::IProtectedFile2** file) = 0;    // [engine thread]
    virtual int32_t clearResourceUris() = 0;                                             // [main thread]

protected:
    ~IEmbeddedFileSupport() = default;
};

// Told about every plug of a module, in plug order.
class IPinCountCallback : public gmpi::IMpUnknown
{
public:
    virtual int32_t onPin(int32_t isOutput, int32_t datatype) = 0; // [main or engine thread]

protected:
    ~IPinCountCallback() = default;
};

class IPinCount : public gmpi::IMpUnknown
{
public:
    // [main or engine thread] How many plugs the module's last pin has when that pin duplicates itself; else 0.
    virtual int32_t getDuplicatedPinCount() = 0;
    virtual int32_t reportPins(gmpi::IMpUnknown* receiver) = 0; // [main or engine thread]

protected:
    ~IPinCount() = default;
};
} // namespace wirebench
