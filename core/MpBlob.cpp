/*
 * Stores an owned copy of a byte array. Copying goes through setValueRaw, which keeps the pair
 * consistent: size 0 goes with a null buffer, a positive size with exactly that many bytes.
 */
#include "core/MpBlob.h"

#include <cstring>

MpBlob& MpBlob::operator=(const MpBlob& other)
{
    if (this != &other)
        setValueRaw(other.size_, other.data_.get());
    return *this;
}

MpBlob& MpBlob::operator=(MpBlob&& other) noexcept
{
    if (this != &other)
    {
        size_ = other.size_;
        data_ = std::move(other.data_);
        // Moving the pointer nulls it but leaves the old size behind, so that is cleared too.
        other.size_ = 0;
    }
    return *this;
}

void MpBlob::setValueRaw(int64_t size, const void* data)
{
    if (size <= 0)
    {
        size_ = 0;
        data_.reset();
        return;
    }
    const auto n = static_cast<std::size_t>(size);
    if (size != size_)
    {
        // The source may lie inside the old buffer: copy before freeing it.
        auto fresh = std::make_unique<char[]>(n);
        if (data != nullptr)
            std::memcpy(fresh.get(), data, n);
        data_ = std::move(fresh);
        size_ = size;
        return;
    }
    // Same size keeps the buffer and its address; memmove permits an overlapping source.
    if (data == nullptr)
        std::memset(data_.get(), 0, n);
    else if (data != data_.get())
        std::memmove(data_.get(), data, n);
}

bool MpBlob::operator==(const MpBlob& other) const
{
    return size_ == other.size_ &&
           (size_ == 0 || std::memcmp(data_.get(), other.data_.get(), static_cast<std::size_t>(size_)) == 0);
}
