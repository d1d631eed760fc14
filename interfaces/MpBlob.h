#pragma once
// The value of a blob pin or parameter: a byte count and an owned byte array. Header only, so
// plug-ins built on the module SDK carry it without the program's libraries.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class MpBlob
{
public:
    MpBlob() = default;
    MpBlob(int64_t size, const void* data) { setValueRaw(size, data); }
    MpBlob(const MpBlob& other) { setValueRaw(other.size_, other.data_.get()); }
    MpBlob(MpBlob&& other) noexcept : size_(other.size_), data_(std::move(other.data_)) { other.size_ = 0; }
    MpBlob& operator=(const MpBlob& other);
    MpBlob& operator=(MpBlob&& other) noexcept;
    ~MpBlob() = default;

    // Copies the bytes; reallocates only when the size changes. A size of 0
    // or less empties the blob; null data with a positive size gives zeros.
    void setValueRaw(int64_t size, const void* data);

    int64_t getSize() const { return size_; }
    const char* getData() const { return data_.get(); }
    char* getData() { return data_.get(); }

    // Same size and same bytes.
    bool operator==(const MpBlob& other) const;
    bool operator!=(const MpBlob& other) const { return !(*this == other); }

private:
    int64_t size_ = 0;
    std::unique_ptr<char[]> data_;
};

inline MpBlob& MpBlob::operator=(const MpBlob& other)
{
    if (this != &other)
        setValueRaw(other.size_, other.data_.get());
    return *this;
}

inline MpBlob& MpBlob::operator=(MpBlob&& other) noexcept
{
    if (this != &other)
    {
        size_ = other.size_;
        data_ = std::move(other.data_);
        other.size_ = 0;
    }
    return *this;
}

inline void MpBlob::setValueRaw(int64_t size, const void* data)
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
    if (data == nullptr)
        std::memset(data_.get(), 0, n);
    else if (data != data_.get())
        std::memmove(data_.get(), data, n);
}

inline bool MpBlob::operator==(const MpBlob& other) const
{
    return size_ == other.size_ &&
           (size_ == 0 || std::memcmp(data_.get(), other.data_.get(), static_cast<std::size_t>(size_)) == 0);
}
