#pragma once
// The files a host opens for a module plug-in (newer and older face) and the DSP host's face that
// resolves and opens them.

#include "interfaces/IMpUnknown.h"

#include <cstdint>

namespace gmpi
{
namespace iid
{
inline constexpr MpGuid IEmbeddedFileSupport{
    0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};
inline constexpr MpGuid IProtectedFile2{0xCEA854B2, 0xE0B9, 0x4858, {0x92, 0x31, 0x77, 0xF2, 0x0E, 0xB0, 0x10, 0x20}};
} // namespace iid

class IString;

// A file opened for a module (the newer face).
class IProtectedFile2 : public IMpUnknown
{
public:
    virtual int32_t read(char* buffer, int64_t size, int64_t* bytesRead) = 0; // [main or engine thread]
    virtual int32_t seek(int64_t position, int32_t origin) = 0; // [main or engine thread] 0 start, 1 current, 2 end
    virtual int32_t getSize(int64_t* size) = 0;                 // [main or engine thread]

protected:
    ~IProtectedFile2() = default;
};

// The older face of the same file; it has no reference counting of its own.
class IProtectedFile
{
public:
    virtual int32_t close() = 0;                          // [main or engine thread]
    virtual int32_t getSize(int32_t* size) = 0;           // [main or engine thread]
    virtual int32_t read(char* buffer, int32_t size) = 0; // [main or engine thread]

protected:
    ~IProtectedFile() = default;
};

// The DSP host's file face.
class IEmbeddedFileSupport : public IMpUnknown
{
public:
    virtual int32_t resolveFilenameUtf8(const char* shortName, IString* fullPath) = 0; // [engine thread]
    virtual int32_t openFileUtf8(const char* path, IProtectedFile2** file) = 0;        // [engine thread]

protected:
    ~IEmbeddedFileSupport() = default;
};
} // namespace gmpi
