#include "modules/io/WaveFileReader.h"

#include "modules/io/WaveFileInfo.h"
#include "platform/FileBytes.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t standardCapacity = 4096;
} // namespace

void WaveFileReader::FileCloser::operator()(std::FILE* file) const
{
    wb::platform::closeRegularFile(file);
}

WaveFileReader::WaveFileReader(const WaveFileInfo& fileInfo, File file)
    : stream(std::move(file)), info(fileInfo), channels(std::max<int32_t>(fileInfo.channels, 1)),
      bytesPerSample(std::max<int32_t>(fileInfo.bitsPerSample / 8, 1))
{
    // Room for the history, the look-ahead and at least a frame, in whole frames.
    capacity = std::max(standardCapacity, 16 * channels) / channels * channels;
    history = 8 * channels;
    lookAhead = 4 * channels;
    total = static_cast<int64_t>(info.frames) * channels;
    loopEnd = info.loopCount > 0 ? static_cast<int64_t>(info.loopEnd) * channels : -1;
    buffer.assign(capacity, 0.0f);
    raw.assign(static_cast<size_t>(capacity) * bytesPerSample, 0);
    Rewind();
}

void WaveFileReader::SeekToFrame(int64_t frame)
{
    std::clearerr(stream.get());
    (void)::fseeko(stream.get(), static_cast<off_t>(info.dataStart + frame * info.blockAlign), SEEK_SET);
}

void WaveFileReader::Rewind()
{
    carry = 0;
    std::fill(buffer.begin(), buffer.begin() + history, 0.0f);
    SeekToFrame(0);
    position = 0;
    streamIndex = 0;
    fresh = true;
}

WaveFileReader::Span WaveFileReader::Fetch(bool loop)
{
    // The last eight frames of the previous span become the history of this one.
    std::memmove(buffer.data(), buffer.data() + carry, sizeof(float) * history);

    // A restart (after a rewind or a jump to the loop start) decodes from the first sample it
    // hands out; otherwise the stream already stands four frames ahead of the position.
    bool restart = fresh;
    int32_t write = history;
    if (loop && loopEnd >= 0 && position == loopEnd)
    {
        position = static_cast<int64_t>(info.loopStart) * channels;
        SeekToFrame(info.loopStart);
        streamIndex = position;
        write = lookAhead; // the frames before the loop end stay in front of the loop start
        restart = true;
    }
    fresh = false;

    const int64_t limit = position < loopEnd ? loopEnd : total;
    const int64_t wanted = limit - position + (restart ? lookAhead : 0);
    const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, capacity - write));

    // Past the end of the data the look-ahead is silence.
    const int32_t fromFile = static_cast<int32_t>(std::clamp<int64_t>(total - streamIndex, 0, n));
    if (fromFile > 0)
        Decode(fromFile, buffer.data() + write);
    std::fill(buffer.begin() + write + fromFile, buffer.begin() + write + n, 0.0f);
    streamIndex += n;
    carry = write - history + n;

    Span span;
    if (restart)
    {
        span.samples = buffer.data() + write;
        span.count = n - lookAhead;
    }
    else
    {
        span.samples = buffer.data() + lookAhead;
        span.count = n;
    }
    if (span.count <= 0)
        return {buffer.data() + lookAhead, 0};
    position += span.count;
    return span;
}

int32_t WaveFileReader::Decode(int32_t count, float* destination)
{
    const size_t wanted = static_cast<size_t>(count) * static_cast<size_t>(bytesPerSample);
    const size_t read = std::fread(raw.data(), 1, wanted, stream.get());
    const int32_t got = static_cast<int32_t>(read / static_cast<size_t>(bytesPerSample));
    if (got < count)
        std::clearerr(stream.get());

    const uint8_t* p = raw.data();
    const bool isFloat = info.formatTag == 3;
    for (int32_t i = 0; i < got; ++i, p += bytesPerSample)
    {
        float value;
        switch (bytesPerSample)
        {
        case 1:
            value = static_cast<float>(static_cast<int32_t>(p[0]) - 128) * 0.0078125f;
            break;
        case 2:
            value = static_cast<float>(static_cast<int16_t>(p[0] | p[1] << 8)) * (1.0f / 32768.0f);
            break;
        case 3:
        {
            // Placed in the top three bytes of a 32-bit word, so it shares the 32-bit scale and sign.
            const uint32_t word = static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                  static_cast<uint32_t>(p[2]) << 24;
            value = static_cast<float>(static_cast<int32_t>(word)) * (1.0f / 2147483648.0f);
            break;
        }
        default:
        {
            const uint32_t word = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                  static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
            if (isFloat)
                std::memcpy(&value, &word, sizeof(value));
            else
                value = static_cast<float>(static_cast<int32_t>(word)) * (1.0f / 2147483648.0f);
            break;
        }
        }
        destination[i] = value;
    }
    std::fill(destination + got, destination + count, 0.0f);
    return got;
}
