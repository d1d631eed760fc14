#pragma once
// The copy a plug keeps of the last payload it sent. Values of up to eight bytes (every number
// datatype) stay inside it; longer ones (texts, blobs) go to storage of its own, kept for the next.
// Half the size of a std::string: an engine holds a plug for every pin of every module.

#include <cstdint>
#include <cstring>
#include <string_view>

class PayloadCopy
{
public:
    PayloadCopy() : inline_{} {}
    PayloadCopy(const PayloadCopy&) = delete;
    PayloadCopy& operator=(const PayloadCopy&) = delete;
    ~PayloadCopy()
    {
        if (onHeap())
            delete[] heap_;
    }

    void assign(const void* data, std::uint32_t size)
    {
        if (size > capacity_)
        {
            const std::uint32_t capacity = size > 2 * capacity_ ? size : 2 * capacity_;
            char* bigger = new char[capacity];
            std::memcpy(bigger, data, size);
            if (onHeap())
                delete[] heap_;
            heap_ = bigger;
            capacity_ = capacity;
        }
        else
        {
            // The bytes may be the copy's own.
            std::memmove(bytes(), data, size);
        }
        size_ = size;
    }
    void clear() { size_ = 0; }

    std::uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {bytes(), size_}; }
    friend bool operator==(const PayloadCopy& a, std::string_view b) { return a.view() == b; }

private:
    static constexpr std::uint32_t inlineCapacity = 8;

    bool onHeap() const { return capacity_ > inlineCapacity; }
    char* bytes() { return onHeap() ? heap_ : inline_; }
    const char* bytes() const { return onHeap() ? heap_ : inline_; }

    union
    {
        char inline_[inlineCapacity];
        char* heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = inlineCapacity;
};
