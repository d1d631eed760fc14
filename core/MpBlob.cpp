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
    if (size != size_)
    {
        data_ = std::make_unique<char[]>(static_cast<std::size_t>(size));
        size_ = size;
    }
    if (data == nullptr)
        std::memset(data_.get(), 0, static_cast<std::size_t>(size));
    else if (data != data_.get())
        std::memmove(data_.get(), data, static_cast<std::size_t>(size));
}

bool MpBlob::operator==(const MpBlob& other) const
{
    return size_ == other.size_ &&
           (size_ == 0 || std::memcmp(data_.get(), other.data_.get(), static_cast<std::size_t>(size_)) == 0);
}
