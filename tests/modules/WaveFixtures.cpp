/*
 * Builds WAVE files in memory as byte strings, from the inside out: little-endian numbers form
 * payloads, chunk() wraps a payload with its id and size, and riff() joins the chunks under the
 * file header. Sizes and the block align can be overridden, so the same helpers make well-formed
 * and contradictory files, and nothing here checks that the fields agree.
 */
#include "WaveFixtures.h"

namespace wbtest::wave
{
std::string le16(uint32_t value)
{
    return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}

std::string le32(uint32_t value)
{
    return le16(value & 0xffff) + le16(value >> 16);
}

std::string chunk(const std::string& id, const std::string& payload, int64_t declaredSize, bool pad)
{
    std::string bytes = id + le32(static_cast<uint32_t>(declaredSize < 0 ? payload.size() : declaredSize)) + payload;
    if (pad && payload.size() % 2)
        bytes += '\0';
    return bytes;
}

std::string fmtPayload(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bits, int32_t blockAlign)
{
    const uint32_t align = blockAlign < 0 ? channels * (bits / 8u) : static_cast<uint32_t>(blockAlign);
    return le16(formatTag) + le16(channels) + le32(sampleRate) + le32(sampleRate * align) + le16(align) + le16(bits);
}

std::string riff(std::initializer_list<std::string> chunks, const std::string& riffId, const std::string& waveId)
{
    std::string body = waveId;
    for (const auto& c : chunks)
        body += c;
    // The size covers the form id and the chunks but not the eight bytes of id and size before
    // them.
    return riffId + le32(static_cast<uint32_t>(body.size())) + body;
}

std::string samplerPayload(uint32_t loopStart, uint32_t loopEnd, uint32_t loopCount)
{
    std::string bytes;
    for (int i = 0; i < 7; ++i)
        bytes += le32(0); // manufacturer ... SMPTE offset
    bytes += le32(loopCount) + le32(0);
    // One loop record is written whatever loopCount says, so a larger count declares loops that
    // aren't there.
    bytes += le32(0) + le32(0) + le32(loopStart) + le32(loopEnd) + le32(0) + le32(0);
    return bytes;
}

std::string pcm16(const std::vector<int16_t>& samples)
{
    std::string bytes;
    for (int16_t s : samples)
        bytes += le16(static_cast<uint16_t>(s));
    return bytes;
}

std::string pcm16File(const std::vector<int16_t>& samples, uint16_t channels, uint32_t sampleRate)
{
    return riff({chunk("fmt ", fmtPayload(1, channels, sampleRate, 16)), chunk("data", pcm16(samples))});
}
} // namespace wbtest::wave
