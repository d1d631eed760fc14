#pragma once
// Small WAVE files built byte by byte for the tests of the WAVE reader and the Wave Player,
// well-formed or hostile.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace wbtest::wave
{
std::string le16(uint32_t value);
std::string le32(uint32_t value);

// A chunk: id, declared size (the payload's own size unless given), payload, and the pad byte
// after an odd payload unless asked not to.
std::string chunk(const std::string& id, const std::string& payload, int64_t declaredSize = -1, bool pad = true);
// The 16 bytes of a "fmt " chunk's payload; a block align of -1 is worked out.
std::string fmtPayload(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bits,
                       int32_t blockAlign = -1);
// "RIFF", a size, "WAVE" and the chunks.
std::string riff(std::initializer_list<std::string> chunks, const std::string& riffId = "RIFF",
                 const std::string& waveId = "WAVE");
// A "smpl" chunk's payload with one loop (frames; the end exclusive).
std::string samplerPayload(uint32_t loopStart, uint32_t loopEnd, uint32_t loopCount = 1);

// Integer PCM samples of the given width, little-endian.
std::string pcm16(const std::vector<int16_t>& samples);
// A whole 16-bit file.
std::string pcm16File(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t sampleRate = 44100);
} // namespace wbtest::wave
