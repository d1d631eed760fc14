#pragma once
// The wire list of a plug: the plugs at the other ends, in the order the wires were made. Nearly
// every plug has one or two wires, so up to two are kept inside the list itself; a graph of many
// modules then makes no allocation per wire. The size of a std::vector, and used like one.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class UPlug;

class PlugList
{
public:
    using value_type = UPlug*;
    using size_type = std::size_t;
    using reference = UPlug*&;
    using const_reference = UPlug* const&;
    using iterator = UPlug**;
    using const_iterator = UPlug* const*;

    PlugList() : inline_{nullptr, nullptr} {}
    PlugList(const PlugList&) = delete;
    PlugList& operator=(const PlugList&) = delete;
    ~PlugList() { release(); }

    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }
    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    UPlug*& operator[](size_type i) { return data()[i]; }
    UPlug* operator[](size_type i) const { return data()[i]; }
    UPlug*& front() { return data()[0]; }
    UPlug* front() const { return data()[0]; }
    UPlug*& back() { return data()[size_ - 1]; }
    UPlug* back() const { return data()[size_ - 1]; }

    void push_back(UPlug* plug)
    {
        if (size_ == capacity_)
            grow();
        data()[size_++] = plug;
    }
    // Keeps the order of the others.
    iterator erase(const_iterator at)
    {
        const auto i = static_cast<size_type>(at - data());
        std::copy(data() + i + 1, end(), data() + i);
        --size_;
        return data() + i;
    }
    template <class Pred> size_type erase_if(Pred pred)
    {
        const iterator kept = std::remove_if(begin(), end(), pred);
        const auto removed = static_cast<size_type>(end() - kept);
        size_ -= static_cast<std::uint32_t>(removed);
        return removed;
    }
    // Empties the list and gives back any storage of its own.
    void clear()
    {
        release();
        inline_[0] = inline_[1] = nullptr;
        size_ = 0;
        capacity_ = inlineCapacity;
    }

    operator std::vector<UPlug*>() const { return std::vector<UPlug*>(begin(), end()); }
    friend bool operator==(const PlugList& a, const std::vector<UPlug*>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static constexpr std::uint32_t inlineCapacity = 2;

    bool onHeap() const { return capacity_ > inlineCapacity; }
    UPlug** data() { return onHeap() ? heap_ : inline_; }
    UPlug* const* data() const { return onHeap() ? heap_ : inline_; }
    void release()
    {
        if (onHeap())
            delete[] heap_;
    }
    void grow()
    {
        const std::uint32_t capacity = capacity_ * 2;
        auto* bigger = new UPlug*[capacity];
        std::copy(begin(), end(), bigger);
        release();
        heap_ = bigger;
        capacity_ = capacity;
    }

    union
    {
        UPlug* inline_[inlineCapacity];
        UPlug** heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = inlineCapacity;
};
