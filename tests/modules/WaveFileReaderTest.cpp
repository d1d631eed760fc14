// The WAVE reader: formats and their sample values, the spans it hands out, sustain loops, and
// hostile headers refused or clamped without reading outside the file.

#include "modules/io/WaveFileReader.h"
#include "WaveFixtures.h"
#include "modules/io/WaveFileInfo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace wbtest;
using namespace wbtest::wave;

namespace
{
// What one open yields: the header facts in info, and in result either a reader or an error text,
// which may be empty. Members are destroyed in reverse order, so result goes before the info that
// produced it.
struct Opened
{
    WaveFileInfo info;
    WaveFileInfo::OpenResult result;
};

// Writes the bytes to a file and opens it.
void openBytes(const TempFolder& folder, const std::string& bytes, Opened& opened)
{
    // The same file name is overwritten by each call. Tests that open several files in one folder
    // keep their Opened inside the loop, so the previous one is gone before the file is rewritten.
    folder.write("test.wav", bytes);
    opened.result = opened.info.Open((folder / "test.wav").string());
}

// Every sample the reader hands out until the end, or until `limit` samples.
std::vector<float> readAll(WaveFileReader& reader, bool loop = false, size_t limit = 1000000)
{
    std::vector<float> samples;
    // The limit is checked between spans and a span is added whole, so the result can run over it.
    // Tests that need an exact count while looping choose a limit that falls on a loop end. A loop
    // that is kept on has no end of its own, so there the limit is what stops the reading.
    while (samples.size() < limit)
    {
        const WaveFileReader::Span span = reader.Fetch(loop);
        if (span.count <= 0)
            break;
        samples.insert(samples.end(), span.samples, span.samples + span.count);
    }
    return samples;
}

// Collects the span lengths, including the final 0 that marks the end. The cap of 100 fetches
// keeps a reader that never ends from hanging the test.
std::vector<int32_t> spanCounts(WaveFileReader& reader)
{
    std::vector<int32_t> counts;
    for (int i = 0; i < 100; ++i)
    {
        const int32_t count = reader.Fetch(false).count;
        counts.push_back(count);
        if (count <= 0)
            break;
    }
    return counts;
}

// One format and the little-endian bytes of a single mono sample, with the float it must become.
// Tag 1 is integer PCM and tag 3 is IEEE float.
struct ValueCase
{
    const char* name;
    uint16_t tag;
    uint16_t bits;
    std::string sampleBytes;
    float expected;
};

class WaveSampleValues : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P(WaveSampleValues, ReadAsFloats)
{
    const ValueCase& c = GetParam();
    TempFolder folder;
    Opened f;
    // Eight copies, so the sample is not the only one of a file shorter than the look-ahead.
    std::string data;
    for (int i = 0; i < 8; ++i)
        data += c.sampleBytes;
    openBytes(folder, riff({chunk("fmt ", fmtPayload(c.tag, 1, 44100, c.bits)), chunk("data", data)}), f);
    ASSERT_TRUE(f.result.error.empty()) << std::string(f.result.error.begin(), f.result.error.end());
    ASSERT_NE(f.result.reader, nullptr);
    EXPECT_EQ(f.info.frames, 8u);
    const auto samples = readAll(*f.result.reader);
    ASSERT_EQ(samples.size(), 8u);
    // Exact comparison works here because the expected values are fractions over powers of two,
    // which a float holds without rounding.
    for (float s : samples)
        EXPECT_EQ(s, c.expected);
}

// Integers are divided by half their range: 32767 / 32768 for 16 bits and 0x400000 / 0x800000 =
// 0.5 for 24 bits. Eight-bit samples are unsigned with silence at 128, so 255 gives (255 - 128) /
// 128 = 0.9921875 and 0 gives -1. 0x3e800000 is the bit pattern of 0.25f. The 24-bit strings carry
// an explicit length of 3, because their leading zero bytes would otherwise end them at once.
INSTANTIATE_TEST_SUITE_P(Formats, WaveSampleValues,
                         ::testing::Values(ValueCase{"pcm16Max", 1, 16, le16(32767), 32767.0f / 32768.0f},
                                           ValueCase{"pcm16Min", 1, 16, le16(0x8000), -1.0f},
                                           ValueCase{"pcm8Zero", 1, 8, std::string(1, '\0'), -1.0f},
                                           ValueCase{"pcm8Max", 1, 8, std::string(1, '\xff'), 0.9921875f},
                                           ValueCase{"pcm8Middle", 1, 8, std::string(1, '\x80'), 0.0f},
                                           // 24 and 32 bits keep the sign of 8 and 16 bits
                                           ValueCase{"pcm24Half", 1, 24, std::string("\x00\x00\x40", 3), 0.5f},
                                           ValueCase{"pcm24MinusHalf", 1, 24, std::string("\x00\x00\xc0", 3), -0.5f},
                                           ValueCase{"pcm32Half", 1, 32, le32(0x40000000), 0.5f},
                                           ValueCase{"pcm32Min", 1, 32, le32(0x80000000), -1.0f},
                                           ValueCase{"float32", 3, 32, le32(0x3e800000), 0.25f},
                                           ValueCase{"float16IsPcm16", 3, 16, le16(0x4000), 0.5f}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WaveFileReader, SpansOfAMonoFileOfTenThousandFrames)
{
    TempFolder folder;
    Opened f;
    std::vector<int16_t> samples(10000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    openBytes(folder, pcm16File(samples), f);
    ASSERT_NE(f.result.reader, nullptr);
    // The lengths add up to the file: 4084 + 4088 = 8172, which leaves 1828. The first span is
    // four frames shorter than a full later one.
    EXPECT_EQ(spanCounts(*f.result.reader), (std::vector<int32_t>{4084, 4088, 1828, 0}));

    // The reader is at its end here, so the full second read shows that Rewind brings back the
    // first frame and not just the last buffer.
    f.result.reader->Rewind();
    const auto read = readAll(*f.result.reader);
    ASSERT_EQ(read.size(), samples.size());
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_EQ(read[i], static_cast<float>(i) / 32768.0f) << i;
}

TEST(WaveFileReader, AShortFileIsReadToItsLastFrame)
{
    TempFolder folder;
    // Frame counts below, at and just above the four frames of look-ahead, where the end of the
    // data falls inside the margin, plus a longer file. The files are stereo, hence frames * 2
    // samples, and values start at 1000 so that a padding zero can't pass for data.
    for (size_t frames : {1u, 3u, 4u, 5u, 100u})
    {
        SCOPED_TRACE(frames);
        Opened f;
        std::vector<int16_t> samples(frames * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(1000 + i);
        openBytes(folder, pcm16File(samples, 2), f);
        ASSERT_NE(f.result.reader, nullptr);
        const auto read = readAll(*f.result.reader);
        ASSERT_EQ(read.size(), samples.size());
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_EQ(read[i], static_cast<float>(1000 + i) / 32768.0f) << i;
    }
}

TEST(WaveFileReader, EverySpanHasFourFramesOfHistoryAndLookAhead)
{
    TempFolder folder;
    Opened f;
    std::vector<int16_t> samples(2 * 5000);
    // No sample is 0, so a zero can only come from the padding outside the data. The modulus keeps
    // the values within 16 bits; 10000 samples never reach it.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i % 30000 + 1);
    openBytes(folder, pcm16File(samples, 2), f);
    ASSERT_NE(f.result.reader, nullptr);
    size_t at = 0;
    for (;;)
    {
        const auto span = f.result.reader->Fetch(false);
        if (span.count <= 0)
            break;
        // Four stereo frames are 8 samples, so the span's pointer must be readable from -8 up to
        // count + 8. Inside the file those margins hold the true neighbouring samples, also across
        // a span boundary; before the first sample and after the last they hold 0.
        for (int k = -8; k < span.count + 8; ++k)
        {
            // Signed, because the history of the first span has positions from -8 to -1.
            const int64_t index = static_cast<int64_t>(at) + k;
            const float expected = index < 0 || index >= static_cast<int64_t>(samples.size())
                                       ? 0.0f
                                       : static_cast<float>(samples[index]) / 32768.0f;
            ASSERT_EQ(span.samples[k], expected) << "at " << at << " offset " << k;
        }
        // A span's count is in samples, not frames, so the total is compared with samples.size().
        at += span.count;
    }
    EXPECT_EQ(at, samples.size());
}

TEST(WaveFileReader, ASustainLoopRepeatsWhileAskedThenPlaysOn)
{
    TempFolder folder;
    Opened f;
    std::vector<int16_t> samples(6000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(i);
    openBytes(folder,
              riff({chunk("fmt ", fmtPayload(1, 1, 44100, 16)), chunk("data", pcm16(samples)),
                    chunk("smpl", samplerPayload(1000, 5000))}),
              f);
    ASSERT_NE(f.result.reader, nullptr);
    ASSERT_EQ(f.info.loopCount, 1u);

    // The loop covers frames 1000 to 4999, 4000 in all. The first pass takes 5000 samples up to
    // the loop end and three repeats add 12000, so the limit of 17000 stops the reader exactly at
    // the loop end.
    const auto looped = readAll(*f.result.reader, true, 5000 + 3 * 4000);
    ASSERT_EQ(looped.size(), 5000u + 3 * 4000);
    for (size_t i = 0; i < looped.size(); ++i)
    {
        // Sample 5000 is frame 1000 again, sample 8999 is frame 4999, and sample 9000 goes back to
        // 1000.
        const size_t frame = i < 5000 ? i : 1000 + (i - 5000) % 4000;
        ASSERT_EQ(looped[i], static_cast<float>(frame) / 32768.0f) << i;
    }
    // Let go at the loop end: the data plays on to its end.
    const auto rest = readAll(*f.result.reader, false);
    // Frames 5000 to 5999 remain: the reader continues from where the looped read stopped, without
    // another pass.
    ASSERT_EQ(rest.size(), 1000u);
    EXPECT_EQ(rest.front(), 5000.0f / 32768.0f);
    EXPECT_EQ(rest.back(), 5999.0f / 32768.0f);
}

TEST(WaveFileReader, ALoopOfOneFrameAtTheStartRepeatsThatFrame)
{
    TempFolder folder;
    Opened f;
    openBytes(folder,
              riff({chunk("fmt ", fmtPayload(1, 1, 44100, 16)), chunk("data", pcm16({10, 20, 30, 40, 50, 60})),
                    chunk("smpl", samplerPayload(0, 1))}),
              f);
    ASSERT_NE(f.result.reader, nullptr);
    // With start 0 and an exclusive end of 1 the loop is a single frame, the shortest that is
    // accepted. Twenty reads go well past the six frames of the file, so any step beyond the loop
    // would show up as 20 or more.
    const auto looped = readAll(*f.result.reader, true, 20);
    ASSERT_EQ(looped.size(), 20u);
    for (float s : looped)
        EXPECT_EQ(s, 10.0f / 32768.0f);
}

// A loop that must be dropped while the file itself still opens. Start and end are in frames, and
// samplerBeforeData puts the "smpl" chunk ahead of the data.
struct LoopRefusal
{
    const char* name;
    bool samplerBeforeData;
    uint32_t start;
    uint32_t end;
};

TEST(WaveFileReader, LoopsOutsideTheDataOrBeforeItAreIgnored)
{
    // The data has 100 frames. An end of exactly 100 is refused too, so an accepted end lies below
    // the frame count. The range 10 to 50 in the last case would fit the data; it is ignored for
    // the chunk's position alone.
    const LoopRefusal cases[] = {
        {"endAtFrameCount", false, 10, 100}, {"endPastData", false, 10, 0xFFFFFFFF}, {"startAfterEnd", false, 50, 20},
        {"emptyLoop", false, 30, 30},        {"beforeData", true, 10, 50},
    };
    TempFolder folder;
    const std::string fmt = chunk("fmt ", fmtPayload(1, 1, 44100, 16));
    const std::string data = chunk("data", pcm16(std::vector<int16_t>(100, 7)));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string sampler = chunk("smpl", samplerPayload(c.start, c.end));
        Opened f;
        openBytes(folder, c.samplerBeforeData ? riff({fmt, sampler, data}) : riff({fmt, data, sampler}), f);
        ASSERT_NE(f.result.reader, nullptr);
        EXPECT_EQ(f.info.loopCount, 0u);
        // Looping is asked for, yet the read ends after 100 samples. Had a loop been kept, it
        // would have run on to readAll's default limit.
        EXPECT_EQ(readAll(*f.result.reader, true).size(), 100u);
    }
}

TEST(WaveFileReader, AnOddChunkBeforeTheDataIsSkippedWithItsPadByte)
{
    // "LIST" carries three bytes and one pad byte that its size doesn't count. A reader that moved
    // on by 3 instead of 4 would look for the next chunk id one byte early and miss "data".
    TempFolder folder;
    Opened f;
    openBytes(folder,
              riff({chunk("fmt ", fmtPayload(1, 1, 22050, 16)), chunk("LIST", "abc"), chunk("data", pcm16({1, 2, 3}))}),
              f);
    ASSERT_NE(f.result.reader, nullptr);
    EXPECT_EQ(f.info.sampleRate, 22050u);
    EXPECT_EQ(readAll(*f.result.reader), (std::vector<float>{1 / 32768.0f, 2 / 32768.0f, 3 / 32768.0f}));
}

// The bytes of a whole file that must give no reader, and the message expected with the refusal.
struct HostileCase
{
    const char* name;
    std::string bytes;
    const wchar_t* error; // null: refused without a message (no reader)
};

class HostileWaveHeaders : public ::testing::TestWithParam<HostileCase>
{
};

TEST_P(HostileWaveHeaders, AreRefusedWithoutReadingOutsideTheFile)
{
    const HostileCase& c = GetParam();
    TempFolder folder;
    Opened f;
    openBytes(folder, c.bytes, f);
    EXPECT_EQ(f.result.reader, nullptr);
    EXPECT_EQ(f.result.error, c.error ? std::wstring(c.error) : std::wstring());
}

// Well-formed pieces shared by the cases below, so that a refusal comes from the part a case
// changes.
const std::string fmt16 = chunk("fmt ", fmtPayload(1, 1, 44100, 16));
const std::string someData = chunk("data", pcm16({1, 2, 3, 4}));

// Most "fmt " cases give a block align by hand, so that the field under test is what fails: the
// worked-out value for 0 bits would be 0. Two 16-bit channels need 4 bytes a frame, so 2 is too
// small. "shortFmt" and "fileEndsInFmt" stop before the bits field and are reported as having no
// bits. A size of 0xFFFFFFF0 added in 32 bits would wrap to 16 bytes backwards; the chunk must
// instead reach past the end and hide the data behind it.
INSTANTIATE_TEST_SUITE_P(
    Headers, HostileWaveHeaders,
    ::testing::Values(
        HostileCase{"empty", "", wavetext::notRiff}, HostileCase{"tooShort", "RIF", wavetext::notRiff},
        HostileCase{"notRiff", riff({fmt16, someData}, "RIFX"), wavetext::notRiff},
        HostileCase{"notWave", riff({fmt16, someData}, "RIFF", "AVI "), wavetext::notWave},
        HostileCase{"noBits", riff({chunk("fmt ", fmtPayload(1, 1, 44100, 0, 2)), someData}), wavetext::noBits},
        HostileCase{"pcm12", riff({chunk("fmt ", fmtPayload(1, 1, 44100, 12, 2)), someData}),
                    wavetext::unsupportedBits},
        HostileCase{"float64", riff({chunk("fmt ", fmtPayload(3, 1, 44100, 64)), someData}), wavetext::unsupportedBits},
        HostileCase{"extensible", riff({chunk("fmt ", fmtPayload(0xFFFE, 1, 44100, 16)), someData}),
                    wavetext::unsupportedFormat},
        HostileCase{"noFmt", riff({someData}), wavetext::unsupportedFormat},
        HostileCase{"zeroChannels", riff({chunk("fmt ", fmtPayload(1, 0, 44100, 16, 2)), someData}),
                    wavetext::unsupportedFormat},
        HostileCase{"zeroBlockAlign", riff({chunk("fmt ", fmtPayload(1, 1, 44100, 16, 0)), someData}),
                    wavetext::unsupportedFormat},
        HostileCase{"blockAlignTooSmall", riff({chunk("fmt ", fmtPayload(1, 2, 44100, 16, 2)), someData}),
                    wavetext::unsupportedFormat},
        HostileCase{"blockAlignTooLarge", riff({chunk("fmt ", fmtPayload(1, 1, 44100, 16, 64)), someData}),
                    wavetext::unsupportedFormat},
        HostileCase{"fmtAfterData", riff({someData, fmt16}), wavetext::unsupportedFormat},
        HostileCase{"shortFmt", riff({chunk("fmt ", le16(1) + le16(1)), someData}), wavetext::noBits},
        HostileCase{"fileEndsInFmt", "RIFF" + le32(100) + "WAVE" + "fmt " + le32(16) + le16(1), wavetext::noBits},
        HostileCase{"noData", riff({fmt16}), nullptr},
        HostileCase{"emptyData", riff({fmt16, chunk("data", "")}), nullptr},
        HostileCase{"dataShorterThanAFrame", riff({fmt16, chunk("data", "x")}), nullptr},
        HostileCase{"hugeChunkHidesTheData", riff({fmt16, chunk("JUNK", "", 0xFFFFFFF0), someData}), nullptr},
        HostileCase{"dataDeclaredButMissing", riff({fmt16}) + "data" + le32(0x7FFFFFFF), nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(WaveFileReader, ADataChunkRunningPastTheFileIsClampedToTheBytesThere)
{
    TempFolder folder;
    Opened f;
    // Declares 1 MB; five samples and one stray byte are there.
    openBytes(folder, riff({fmt16}) + "data" + le32(1000000) + pcm16({5, 6, 7, 8, 9}) + "z", f);
    ASSERT_NE(f.result.reader, nullptr);
    // Eleven bytes are there, which makes five whole 16-bit frames; the odd byte is dropped. The
    // chunk was appended after riff() had written its size, so it lies beyond the declared RIFF
    // size and must still be found.
    EXPECT_EQ(f.info.frames, 5u);
    EXPECT_EQ(readAll(*f.result.reader),
              (std::vector<float>{5 / 32768.0f, 6 / 32768.0f, 7 / 32768.0f, 8 / 32768.0f, 9 / 32768.0f}));
}

TEST(WaveFileReader, AMissingFileOrAFolderGivesNoReaderAndNoMessage)
{
    TempFolder folder;
    WaveFileInfo info;
    auto missing = info.Open((folder / "nothing here.wav").string());
    EXPECT_EQ(missing.reader, nullptr);
    EXPECT_TRUE(missing.error.empty());
    // A path that exists but isn't a file. The same info object is used again after the failed
    // open.
    auto directory = info.Open(folder.path().string());
    EXPECT_EQ(directory.reader, nullptr);
    EXPECT_TRUE(directory.error.empty());
}

TEST(WaveFileReader, ManyChannelsAreReadWithoutOverrunningTheBuffers)
{
    TempFolder folder;
    Opened f;
    // At one byte a sample, four frames of history take 4 * 600 = 2400 samples, and as many again
    // for the look-ahead.
    const uint16_t channels = 600; // more than the standard buffer's history holds
    std::string frame(channels, '\x90');
    std::string data;
    for (int i = 0; i < 9; ++i)
        data += frame;
    openBytes(folder, riff({chunk("fmt ", fmtPayload(1, channels, 8000, 8)), chunk("data", data)}), f);
    ASSERT_NE(f.result.reader, nullptr);
    EXPECT_EQ(f.result.reader->Channels(), channels);
    const auto read = readAll(*f.result.reader);
    ASSERT_EQ(read.size(), data.size());
    // The byte 0x90 is 144, and (144 - 128) / 128 = 0.125. The last sample is checked because it
    // lies furthest into the buffers.
    EXPECT_EQ(read.back(), 16.0f / 128.0f);
}

// 24-bit and 16-bit files written by sox read with the same sign.
TEST(WaveFileReader, SoxFilesOf24And16BitsAgree)
{
    TempFolder folder;
    // Returns the path, or an empty string when sox fails. -D turns dithering off, so the two
    // files differ by rounding alone, and the wavpcm type asks for a plain PCM header, since the
    // reader refuses the extensible tag. The quotes keep a path with spaces in one piece.
    const auto make = [&](const char* name, int bits)
    {
        const std::string path = (folder / name).string();
        const std::string command = "sox -D -n -r 44100 -c 1 -b " + std::to_string(bits) + " -t wavpcm '" + path +
                                    "' synth 0.05 sine 441 vol 0.5 2>/dev/null";
        return std::system(command.c_str()) == 0 ? path : std::string();
    };
    const std::string path24 = make("tone24.wav", 24);
    const std::string path16 = make("tone16.wav", 16);
    ASSERT_FALSE(path24.empty()) << "sox is needed for this test";
    ASSERT_FALSE(path16.empty());

    WaveFileInfo info24;
    WaveFileInfo info16;
    auto opened24 = info24.Open(path24);
    auto opened16 = info16.Open(path16);
    ASSERT_NE(opened24.reader, nullptr) << std::string(opened24.error.begin(), opened24.error.end());
    ASSERT_NE(opened16.reader, nullptr);
    EXPECT_EQ(info24.bitsPerSample, 24);
    const auto samples24 = readAll(*opened24.reader);
    const auto samples16 = readAll(*opened16.reader);
    ASSERT_EQ(samples24.size(), samples16.size());
    // 0.05 s at 44100 Hz is about 2205 samples. The check keeps the loop below from passing on
    // empty or very short reads.
    ASSERT_GT(samples24.size(), 2000u);
    double peak = 0.0;
    for (size_t i = 0; i < samples24.size(); ++i)
    {
        // Two steps of 16 bits leave room for rounding, while a flipped sign would differ by
        // nearly 1 at the peaks.
        ASSERT_NEAR(samples24[i], samples16[i], 2.0 / 32768.0) << i;
        peak = std::max(peak, static_cast<double>(samples24[i]));
    }
    EXPECT_NEAR(peak, 0.5, 0.01);
    // sox's sine starts rising: the quarter period at 441 Hz is positive in both.
    EXPECT_GT(samples24[25], 0.4f);
}
} // namespace
