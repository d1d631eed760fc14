#include "moduledb/ProtectedFile2.h"

ProtectedFile2* ProtectedFile2::open(const std::string& path)
{
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    return file ? new ProtectedFile2(file, path) : nullptr;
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

int32_t ProtectedFile2::release()
{
    const int32_t left = --refCount_;
    if (left == 0)
        delete this;
    return left;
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
    std::fseek(file_, static_cast<long>(position), whence[origin]);
    return gmpi::result::ok;
}

int32_t ProtectedFile2::getSize(int64_t* size)
{
    if (!file_ || !size)
        return gmpi::result::fail;
    const long here = std::ftell(file_);
    std::fseek(file_, 0, SEEK_END);
    *size = std::ftell(file_);
    std::fseek(file_, here, SEEK_SET);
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
    if (size)
        *size = static_cast<int32_t>(whole);
    return result;
}

int32_t ProtectedFile2::read(char* buffer, int32_t size)
{
    return read(buffer, static_cast<int64_t>(size), nullptr);
}
