#pragma once
// Streams the samples of an open WAVE file as 32-bit floats, interleaved, in spans that carry four
// frames of history before them and four frames of look-ahead after them for an interpolating
// player, with the file's sustain loop taken when asked. Used by one module on the audio thread;
// nothing is allocated per fetch.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

struct WaveFileInfo;

class WaveFileReader
{
public:
    struct Span
    {
        const float* samples = nullptr; // at least four frames readable before and after the span
        int32_t count = 0;              // interleaved samples; 0 at the end of the data
    };

    // Its read turn ends as it closes (platform/FileBytes.h).
    struct FileCloser
    {
        void operator()(std::FILE* file) const;
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;

    // [audio thread] Takes over the open file of a checked header; positioned as after Rewind.
    WaveFileReader(const WaveFileInfo& info, File file);

    void Rewind();         // [audio thread] back to the first frame
    Span Fetch(bool loop); // [audio thread] the next span; `loop`: jump back at the loop end
    int32_t Channels() const { return channels; }

private:
    // Reads `count` samples at the stream position as floats; what the file no longer holds
    // becomes silence. Returns the count read.
    int32_t Decode(int32_t count, float* destination);
    void SeekToFrame(int64_t frame);

    File stream;
    const WaveFileInfo& info;
    int32_t channels;
    int32_t bytesPerSample;
    int32_t capacity;  // samples in the buffer: 4096 for mono and stereo
    int32_t history;   // eight frames of samples
    int32_t lookAhead; // four frames of samples
    int64_t total;     // samples in the file
    int64_t loopEnd;   // sample index of the loop end; -1 without a loop
    std::vector<float> buffer;
    std::vector<uint8_t> raw;
    int64_t position = 0;    // samples handed out since the last rewind or loop jump target
    int64_t streamIndex = 0; // sample index the stream stands at (past the end: virtual silence)
    int32_t carry = 0;       // where the last eight frames of the previous fetch begin
    bool fresh = true;       // nothing fetched since the last rewind
};
