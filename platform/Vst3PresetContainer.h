#pragma once
// The ".vstpreset" container, in place of the VST3 SDK's preset file: a 48-byte header ("VST3",
// int32 version 1, the plug-in class id as 32 ASCII hexadecimal characters, int64 offset of the
// chunk list), the chunks one after another, then the chunk list ("List", int32 entry count,
// entries of a 4-character id, int64 offset and int64 size). Little-endian throughout.
//
// A preset file is outside input: the reader refuses a file past the preset bound
// (platform/ReadBounds.h) by its size on the descriptor, and checks every offset and size against
// that size before it allocates or reads anything.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace wb::platform
{
using Vst3ChunkId = std::array<char, 4>;

struct Vst3Chunk
{
    Vst3ChunkId id;
    std::string bytes;
};

struct Vst3ChunkEntry
{
    Vst3ChunkId id;
    int64_t offset;
    int64_t size;
};

inline constexpr int32_t vst3PresetVersion = 1;
inline constexpr int64_t vst3PresetHeaderSize = 48;

// The whole file: header with the class id text (exactly 32 characters), the chunks in the given
// order, then the list.
std::string composeVst3Preset(const std::string& classIdText, const std::vector<Vst3Chunk>& chunks);

// Reads a container's header and chunk list, then chunk bytes on request.
class Vst3PresetReader
{
public:
    // False when the file cannot be opened, holds more than a preset may, or is not a sound
    // container (bad header, a list or an entry outside the file, a count the list cannot hold).
    bool open(const std::string& path);
    // The same for a file opened already (the reader owns and closes it), read from its start.
    bool open(std::FILE* file);
    // Why the last open failed, when the system or the bound refused it (EFBIG: past the bound);
    // 0 for a file that is no sound container.
    int error() const { return error_; }
    // The size of the file last opened, as its descriptor tells it.
    uint64_t fileSize() const { return static_cast<uint64_t>(fileSize_); }
    // The first entry with the id, or null.
    const Vst3ChunkEntry* find(const char (&id)[5]) const;
    // `size` bytes from `offset` within the chunk; false when they lie outside it or the read fails.
    bool read(const Vst3ChunkEntry& chunk, int64_t offset, int64_t size, std::string& bytes);

private:
    struct FileCloser
    {
        void operator()(std::FILE* file) const; // ends the read turn as it closes
    };
    bool readAt(int64_t offset, void* data, int64_t size);

    std::unique_ptr<std::FILE, FileCloser> file_;
    int error_ = 0;
    int64_t fileSize_ = 0;
    std::vector<Vst3ChunkEntry> entries_;
};
} // namespace wb::platform
