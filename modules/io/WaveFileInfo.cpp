#include "modules/io/WaveFileInfo.h"

#include "core/TextEncoding.h"
#include "modules/io/WaveFileReader.h"
#include "platform/FileBytes.h"
#include "platform/OpenFileLock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace
{
uint16_t readU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t readU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Reads up to `count` bytes; what the file does not hold stays zero.
void readZeroPadded(std::FILE* in, uint8_t* bytes, size_t count)
{
    std::memset(bytes, 0, count);
    (void)std::fread(bytes, 1, count, in);
    std::clearerr(in);
}

bool readId(std::FILE* in, char (&id)[4])
{
    std::memset(id, 0, sizeof(id));
    return std::fread(id, 1, sizeof(id), in) == sizeof(id);
}

constexpr size_t fmtFieldBytes = 18;
constexpr size_t samplerBlockBytes = 228;

WaveFileInfo::OpenResult refuse(const wchar_t* text)
{
    return {nullptr, text};
}
} // namespace

WaveFileInfo::OpenResult WaveFileInfo::Open(const std::string& name)
{
    *this = WaveFileInfo();
    fileName = name;

    // Regular files only, opened without waiting: a FIFO or a device would hold the audio thread
    // until a writer came, and a folder is no file. Either is a file that cannot be opened.
    int error = 0;
    WaveFileReader::File file(wb::platform::openRegularFile(name, error));
    if (!file && error == EBUSY)
        return {nullptr,
                L"Can't play '" + utf8ToWide(name) + L"': " +
                    utf8ToWide(
                        wb::platform::heldPastBound(wb::platform::HeldFor::writing, wb::platform::openFileLockBound())),
                true};
    struct stat status = {};
    if (!file || ::fstat(::fileno(file.get()), &status) != 0)
        return {};
    std::FILE* in = file.get();
    const int64_t fileSize = static_cast<int64_t>(status.st_size);

    char id[4];
    uint8_t word[4];
    if (!readId(in, id) || std::memcmp(id, "RIFF", 4) != 0)
        return refuse(wavetext::notRiff);
    readZeroPadded(in, word, 4); // the RIFF size: the chunks themselves say how far they reach
    if (!readId(in, id) || std::memcmp(id, "WAVE", 4) != 0)
        return refuse(wavetext::notWave);

    bool dataSeen = false;
    bool formatAfterData = false;
    int64_t chunkStart = 12;
    while (chunkStart + 8 <= fileSize)
    {
        std::clearerr(in);
        if (::fseeko(in, static_cast<off_t>(chunkStart), SEEK_SET) != 0 || !readId(in, id))
            break;
        readZeroPadded(in, word, 4);
        const int64_t size = readU32(word);
        const int64_t body = chunkStart + 8;

        if (std::memcmp(id, "fmt ", 4) == 0)
        {
            formatAfterData = formatAfterData || dataSeen;
            uint8_t fields[fmtFieldBytes];
            readZeroPadded(in, fields, static_cast<size_t>(std::min<int64_t>(size, fmtFieldBytes)));
            formatTag = readU16(fields);
            channels = readU16(fields + 2);
            sampleRate = readU32(fields + 4);
            byteRate = readU32(fields + 8);
            blockAlign = readU16(fields + 12);
            bitsPerSample = readU16(fields + 14);
            extensionSize = readU16(fields + 16);
            if (bitsPerSample == 0)
                return refuse(wavetext::noBits);
            if (formatTag == 3 && bitsPerSample < 32)
                formatTag = 1; // read as integer PCM
        }
        else if (std::memcmp(id, "data", 4) == 0)
        {
            dataSeen = true;
            dataStart = body;
            // A size that runs past the end of the file counts only the bytes that are there.
            const int64_t present = std::min(size, fileSize - body);
            frames = blockAlign ? static_cast<uint32_t>(present / blockAlign) : 0;
        }
        else if (std::memcmp(id, "smpl", 4) == 0)
        {
            uint8_t sampler[samplerBlockBytes];
            readZeroPadded(in, sampler, static_cast<size_t>(std::min<int64_t>(size, samplerBlockBytes)));
            loopCount = readU32(sampler + 28);
            loopStart = readU32(sampler + 44);
            loopEnd = readU32(sampler + 48);
            // Only a loop inside the frames already known, with its end after its start, is kept.
            if (!(loopStart < frames && loopEnd < frames && loopStart < loopEnd))
                loopCount = 0;
        }
        chunkStart = body + size + (size & 1); // odd chunks carry a pad byte
    }

    const bool integer = formatTag == 1;
    const bool floating = formatTag == 3;
    if (integer && bitsPerSample != 8 && bitsPerSample != 16 && bitsPerSample != 24 && bitsPerSample != 32)
        return refuse(wavetext::unsupportedBits);
    if (floating && bitsPerSample > 32)
        return refuse(wavetext::unsupportedBits);
    if (!integer && !floating)
        return refuse(wavetext::unsupportedFormat);
    // The frame layout the samples are read with must be the one the header declares.
    if (channels == 0 || blockAlign == 0 || blockAlign != channels * (bitsPerSample / 8) || formatAfterData)
        return refuse(wavetext::unsupportedFormat);

    if (frames == 0 || dataStart < 0)
        return {};
    std::clearerr(in);
    return {std::make_unique<WaveFileReader>(*this, std::move(file)), {}};
}
