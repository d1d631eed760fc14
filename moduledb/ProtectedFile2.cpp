#include "moduledb/ProtectedFile2.h"

#include "platform/Folder.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <sys/types.h>
#include <system_error>

ProtectedFile2* ProtectedFile2::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    // Regular files only, opened once and never waited on (a FIFO would hold the caller for ever).
    wb::platform::PathProblem problem;
    wb::platform::Descriptor descriptor = wb::platform::openRegularFile(path, problem);
    std::FILE* file = descriptor.valid() ? ::fdopen(descriptor.get(), "rb") : nullptr;
    if (!file)
        return nullptr;
    descriptor.release();
    return new ProtectedFile2(file, path);
}

ProtectedFile2::~ProtectedFile2()
{
    close();
}

int32_t ProtectedFile2::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (iid == gmpi::iid::IProtectedFile2 || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IProtectedFile2*>(this);
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

int32_t ProtectedFile2::read(char* buffer, int64_t size, int64_t* bytesRead)
{
    int64_t count = 0;
    if (file_ && buffer && size > 0)
        count = static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(size), file_));
    if (bytesRead)
        *bytesRead = count;
    return gmpi::result::ok;
}

int32_t ProtectedFile2::seek(int64_t position, int32_t origin)
{
    static constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2 || !file_)
        return gmpi::result::fail;
    if (fseeko(file_, static_cast<off_t>(position), whence[origin]) != 0)
        return gmpi::result::fail;
    return gmpi::result::ok;
}

int32_t ProtectedFile2::getSize(int64_t* size)
{
    if (!file_ || !size)
        return gmpi::result::fail;
    const off_t here = ftello(file_);
    if (here < 0 || fseeko(file_, 0, SEEK_END) != 0)
        return gmpi::result::fail;
    const off_t end = ftello(file_);
    fseeko(file_, here, SEEK_SET);
    if (end < 0)
        return gmpi::result::fail;
    *size = static_cast<int64_t>(end);
    return gmpi::result::ok;
}

int32_t ProtectedFile2::close()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
    return gmpi::result::ok;
}

int32_t ProtectedFile2::getSize(int32_t* size)
{
    int64_t whole = 0;
    const int32_t result = getSize(&whole);
    if (result != gmpi::result::ok || whole > std::numeric_limits<int32_t>::max())
    {
        // The older face cannot tell a size it cannot hold.
        if (size)
            *size = 0;
        return gmpi::result::fail;
    }
    if (size)
        *size = static_cast<int32_t>(whole);
    return gmpi::result::ok;
}

int32_t ProtectedFile2::read(char* buffer, int32_t size)
{
    return read(buffer, static_cast<int64_t>(size), nullptr);
}
