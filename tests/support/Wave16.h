#pragma once
// Mono 16-bit WAVE files for tests that play a sample or look at a render's level.

#include "support/FileBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace wbtest
{
// A mono 16-bit WAVE of a square wave at +-12000 (100 frames a period), 0.2 s at 44.1 kHz.
inline std::string squareWave16()
{
    const uint32_t frames = 8820;
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    bytes += "RIFF";
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(44100, 4);
    put(88200, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(static_cast<int16_t>((i / 50) % 2 ? -12000 : 12000)), 2);
    return bytes;
}

// The largest magnitude among the 16-bit samples of a WAVE file's data; -1 without any.
inline int peak16(const std::filesystem::path& file)
{
    const std::string bytes = fileBytes(file);
    const std::size_t data = bytes.find("data");
    if (data == std::string::npos || bytes.size() < data + 10)
        return -1;
    int peak = 0;
    for (std::size_t at = data + 8; at + 2 <= bytes.size(); at += 2)
        peak = std::max(peak, std::abs(static_cast<int>(static_cast<int16_t>(u16(bytes, at)))));
    return peak;
}
} // namespace wbtest
