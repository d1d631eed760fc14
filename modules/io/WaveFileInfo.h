#pragma once
// The format of a WAVE file, read once from its header, and the opening of a reader that streams
// its samples. Files are outside input: every count and size is checked against the file before
// the reader is made, and a file that cannot be played is refused with a message.

#include <cstdint>
#include <memory>
#include <string>

class WaveFileReader;

struct WaveFileInfo
{
    struct OpenResult
    {
        std::unique_ptr<WaveFileReader> reader; // none: not opened
        std::wstring error;                     // why the file was refused; empty when it was not
        // The file is there but could not be read now (another run or program has been writing it
        // for longer than a reader waits): silence in its place would pass for what was asked.
        bool failsRun = false;
    };

    // [audio thread] Reads the header of the file (UTF-8 name). No reader and no error: the file
    // cannot be opened, has no "data" chunk or no frames. The reader refers to this record, which
    // must outlive it and must not be reopened while it is in use; it holds the file's read turn
    // (platform/OpenFileLock.h) while it lives, so no run writes the file over where it stands
    // while it is played. Waits for a writer of the file at most as long as every reader does.
    OpenResult Open(const std::string& name);

    uint16_t formatTag = 0; // 1 integer PCM, 3 IEEE float
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0; // bytes per frame
    uint16_t bitsPerSample = 0;
    uint16_t extensionSize = 0;
    int64_t dataStart = -1; // offset of the first sample byte; -1 until a "data" chunk is met
    std::string fileName;
    uint32_t frames = 0; // whole frames present in the file
    // From the "smpl" chunk: only the first loop is used (frames; the end is exclusive).
    uint32_t loopCount = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
};

// The texts of a refused file.
namespace wavetext
{
inline constexpr const wchar_t* notRiff = L"Input stream doesn't comply with the RIFF specification";
inline constexpr const wchar_t* notWave = L"Input stream doesn't comply with the WAVE specification";
inline constexpr const wchar_t* noBits = L"The input stream uses an unhandled SignificantBitsPerSample parameter";
inline constexpr const wchar_t* unsupportedBits =
    L"This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
inline constexpr const wchar_t* unsupportedFormat =
    L"This WAVE file format is not supported.  Convert it to PCM or Float";
} // namespace wavetext
