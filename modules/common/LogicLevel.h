#pragma once
// Logic levels on audio pins: an output writes 5 V for high and 0 V for low; an input turns high
// above 3.33 V, low below 1.67 V and holds in between. A sample that is not a number counts as
// below both thresholds.

#include <bit>
#include <cstdint>
#include <vector>

inline constexpr float logicHighLevel = 0.5f;
inline constexpr float logicLowLevel = 0.0f;
inline constexpr float logicRiseThreshold = 1.0f / 3.0f;
inline constexpr float logicFallThreshold = 1.0f / 6.0f;

// The input's state after a sample, from its state before.
inline bool logicInputAfter(bool high, float sample)
{
    return high ? sample >= logicFallThreshold : sample > logicRiseThreshold;
}

// Applies the rule to `high`; true on a rising edge.
inline bool logicRisingEdge(bool& high, float sample)
{
    const bool was = high;
    high = logicInputAfter(was, sample);
    return high && !was;
}

// The logic states of several inputs, packed 32 to a word.
class LogicBits
{
public:
    void Resize(int32_t count) // [audio thread] at open; every input low
    {
        size_ = count > 0 ? count : 0;
        words_.assign(static_cast<size_t>((size_ + 31) / 32), 0u);
    }
    int32_t Size() const { return size_; }
    bool Get(int32_t i) const { return (words_[static_cast<size_t>(i) >> 5] >> (i & 31)) & 1u; }
    void Flip(int32_t i) { words_[static_cast<size_t>(i) >> 5] ^= 1u << (i & 31); }
    // Applies the input rule to input i; true when its state changed.
    bool Update(int32_t i, float sample)
    {
        const bool high = Get(i);
        if (logicInputAfter(high, sample) == high)
            return false;
        Flip(i);
        return true;
    }
    int32_t CountHigh() const
    {
        int32_t n = 0;
        for (uint32_t w : words_)
            n += std::popcount(w);
        return n;
    }

private:
    std::vector<uint32_t> words_;
    int32_t size_ = 0;
};
