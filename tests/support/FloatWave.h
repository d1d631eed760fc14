#pragma once
// The samples of a WAVE file as their 32-bit patterns, read by walking its chunks: for checks of
// renders whose samples are specified bit for bit.

#include "support/FileBytes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace wbtest
{
struct FloatWave
{
    int format = 0; // 3: IEEE float
    int channels = 0;
    int bits = 0;
    std::vector<uint32_t> words; // interleaved

    // One channel's samples.
    std::vector<uint32_t> Channel(int channel) const
    {
        std::vector<uint32_t> samples;
        if (channels < 1)
            return samples;
        for (size_t i = static_cast<size_t>(channel); i < words.size(); i += static_cast<size_t>(channels))
            samples.push_back(words[i]);
        return samples;
    }
};

inline FloatWave readFloatWave(const std::filesystem::path& path)
{
    FloatWave wave;
    const std::string bytes = fileBytes(path);
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return wave;
    size_t at = 12;
    while (at + 8 <= bytes.size())
    {
        const std::string id = bytes.substr(at, 4);
        const size_t size = u32(bytes, at + 4);
        const size_t body = at + 8;
        if (id == "fmt ")
        {
            wave.format = u16(bytes, body);
            wave.channels = u16(bytes, body + 2);
            wave.bits = u16(bytes, body + 14);
        }
        else if (id == "data")
        {
            const size_t count = std::min(size, bytes.size() - body) / 4;
            for (size_t i = 0; i < count; ++i)
                wave.words.push_back(u32(bytes, body + 4 * i));
            break;
        }
        at = body + size + (size & 1);
    }
    return wave;
}
} // namespace wbtest
