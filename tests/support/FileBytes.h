#pragma once
// A file's bytes and little-endian numbers inside them, for tests that check binary files.

#include "interfaces/MpFiles.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace wbtest
{
// What is left to read from a descriptor that does not block (a FIFO's or a pipe's read end).
inline std::string bytesWaitingIn(int descriptor)
{
    std::string bytes;
    char piece[4096];
    ssize_t got = 0;
    while ((got = ::read(descriptor, piece, sizeof piece)) > 0)
        bytes.append(piece, static_cast<size_t>(got));
    return bytes;
}

// The whole file; empty when it cannot be read.
inline std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `size` bytes in which every 4-byte word holds its own index and the seed, so a piece out of place,
// repeated or missing changes them; the size need not be a whole number of words.
inline std::string patternBytes(std::size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
    {
        const uint32_t word = static_cast<uint32_t>(i / 4) ^ (seed << 24);
        bytes[i] = static_cast<char>((word >> (8 * (i % 4))) & 0xFF);
    }
    return bytes;
}

// The bytes a module SDK's protected file (gmpi::IProtectedFile2) gives for one
// read of its whole size.
template <class ProtectedFile> std::string protectedFileBytes(ProtectedFile* file)
{
    int64_t size = 0;
    file->getSize(&size);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    int64_t count = 0;
    file->read(bytes.data(), size, &count);
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

inline uint32_t u32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    if (at + 4 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline uint16_t u16(const std::string& bytes, size_t at)
{
    uint16_t value = 0;
    if (at + 2 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 2);
    return value;
}
} // namespace wbtest
