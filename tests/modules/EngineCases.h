#pragma once
// The block sizes and sample rates the module tests of one family run over: a block of one sample,
// blocks that divide neither rate, and two rates.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace wbtest
{
struct EngineCase
{
    int32_t blockSize;
    float sampleRate;
};

inline const std::vector<EngineCase>& engineCases()
{
    static const std::vector<EngineCase> cases{{1, 44100.0f}, {63, 44100.0f}, {441, 44100.0f},
                                               {1, 48000.0f}, {63, 48000.0f}, {441, 48000.0f}};
    return cases;
}

inline std::string describeEngine(const ::testing::TestParamInfo<EngineCase>& info)
{
    return "block" + std::to_string(info.param.blockSize) + "_" +
           std::to_string(static_cast<int>(info.param.sampleRate));
}

// A sample's bit pattern, for results that must be exact.
inline uint32_t bitsOf(float value)
{
    return std::bit_cast<uint32_t>(value);
}
} // namespace wbtest
