#pragma once
// The value of a blob pin or parameter: a byte count and an owned byte array.

#include <cstdint>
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
