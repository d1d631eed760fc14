/*
 * Serves a string held in memory as a file that can be read and seeked. The bytes stay as
 * constructed, and seek clamps its target, so the position remains within 0 and the size. read
 * relies on that when it works out what is left.
 */
#include "moduledb/ProtectedMemFile2.h"

#include <algorithm>
#include <cstring>

int32_t ProtectedMemFile2::queryInterface(const gmpi::MpGuid& iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    if (iid == gmpi::iid::IProtectedFile2 || iid == gmpi::iid::IMpUnknown)
    {
        *returnInterface = static_cast<gmpi::IProtectedFile2*>(this);
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

int32_t ProtectedMemFile2::read(char* buffer, int64_t size, int64_t* bytesRead)
{
    const int64_t left = static_cast<int64_t>(bytes_.size()) - position_;
    // At the end nothing is left, so the count is 0 and the result is still ok.
    const int64_t count = (buffer && size > 0) ? std::min(size, left) : 0;
    if (count > 0)
    {
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(count));
        position_ += count;
    }
    if (bytesRead)
        *bytesRead = count;
    return gmpi::result::ok;
}

int32_t ProtectedMemFile2::seek(int64_t position, int32_t origin)
{
    const int64_t size = static_cast<int64_t>(bytes_.size());
    int64_t base = 0;
    switch (origin)
    {
    case 0:
        base = 0;
        break;
    case 1:
        base = position_;
        break;
    case 2:
        base = size;
        break;
    default:
        return gmpi::result::fail;
    }
    // Both lie within 0 .. size, so the sum is held before it can overflow.
    const int64_t target = position < -base ? 0 : (position > size - base ? size : base + position);
    // With size 100 and position 90, moving by +20 exceeds the 10 left and gives 100; moving by
    // -95 passes -90 and gives 0.
    position_ = target;
    return gmpi::result::ok;
}

int32_t ProtectedMemFile2::getSize(int64_t* size)
{
    if (!size)
        return gmpi::result::fail;
    *size = static_cast<int64_t>(bytes_.size());
    return gmpi::result::ok;
}
