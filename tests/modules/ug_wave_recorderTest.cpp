// "Wave Recorder": the WAVE file it writes, when it stops, and how it fails.

#include "ModuleRig.h"

#include "core/TextEncoding.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineMessages.h"
#include "modules/io/ug_wave_recorder.h"
#include "platform/StopRequest.h"
#include "support/TempFolder.h"

#include "support/FileBytes.h"
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
enum Pin : int32_t
{
    left = 0,
    right = 1,
    fileName = 2,
    format = 3,
    timeLimit = 4,
};

// readHeader fills this by position, so the order of the fields here and of the values it returns
// must change together.
struct Header
{
    uint16_t formatTag, channels, blockAlign, bits;
    uint32_t sampleRate, byteRate, dataSize, riffSize;
};

// Reads the plain 44-byte layout by byte offset. The checks use EXPECT because ASSERT needs a
// function that returns void. A format chunk of 16 bytes is what puts "data" at 36 and the first
// sample at 44, which the tests rely on for their own offsets.
Header readHeader(const std::string& bytes)
{
    EXPECT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(bytes, 16), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    return {u16(bytes, 20), u16(bytes, 22), u16(bytes, 32), u16(bytes, 34),
            u32(bytes, 24), u32(bytes, 28), u32(bytes, 40), u32(bytes, 4)};
}

std::vector<std::wstring> consoleLines(const MemoryQueue& queue)
{
    return applicationTexts(queue, consoleLineMessageId);
}

std::vector<std::wstring> boxes(const MemoryQueue& queue)
{
    std::vector<std::wstring> texts;
    for (const auto& box : messageBoxes(queue))
        texts.push_back(box.text);
    return texts;
}

// A recorder on the rig, its inputs fed with distinct ramps, "Right" wired only for stereo.
struct Recorder
{
    // Everything is set before Open. A mono recording is made by taking away the wire of the right
    // input, since that is what decides the number of channels. fileFormat 0 writes 16-bit
    // samples, 1 writes floats; seconds at or below 0 set no limit.
    Recorder(int32_t blockSize, bool stereo, int16_t fileFormat, double seconds, const std::wstring& name,
             float sampleRate = 44100.0f, ModuleRig::Signal leftSignal = Left, ModuleRig::Signal rightSignal = Right)
        : rig(L"Wave Recorder", blockSize, sampleRate)
    {
        if (!stereo)
            rig.module->plugs[right]->DisconnectAll();
        rig.StreamAudio(left, std::move(leftSignal));
        rig.StreamAudio(right, std::move(rightSignal));
        rig.SetEnum(format, fileFormat);
        rig.SetDouble(timeLimit, seconds);
        rig.SetText(fileName, name);
        rig.Open();
    }
    // Climbs from -1.0 to 0.99 in 200 samples, while the other channel runs through seven values
    // from 0.25 to 1.0. The periods 200 and 7 share no factor, so a channel swap or a shift by
    // some samples is seen.
    static float Left(int64_t t) { return static_cast<float>(t % 200) / 100.0f - 1.0f; }
    static float Right(int64_t t) { return 0.25f + static_cast<float>(t % 7) * 0.125f; }
    ug_wave_recorder& Module() { return *static_cast<ug_wave_recorder*>(rig.module); }
    ModuleRig rig;
};
} // namespace

TEST(ug_wave_recorder, SixteenBitConversionClipsSymmetricallyAndTakesNanAsFullScale)
{
    // Full scale is 32767 on both sides, so -1.0 gives -32767 and not -32768. The fraction is cut
    // off: 0.5 * 32767 = 16383.5 becomes 16383.
    const struct
    {
        float in;
        int16_t out;
    } cases[] = {{-1.5f, -32767},
                 {-1.0f, -32767},
                 {0.5f, 16383},
                 {1.0f, 32767},
                 {2.0f, 32767},
                 {0.0f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 32767}};
    for (const auto& c : cases)
        EXPECT_EQ(ug_wave_recorder::ToInt16(c.in), c.out) << c.in;
}

TEST(ug_wave_recorder, WritesTheFramesUpToTheTimeLimitAndThenAsksTheEngineToStop)
{
    // At 44100 Hz a limit of 0.1 s is 4410 samples and leaves 4409 frames; 0.01 s leaves 440. The
    // block sizes let the stop fall in the middle of a block as well as on its last sample: sample
    // 2204, counted from 0, is the last of the fifth block of 441.
    const struct
    {
        int32_t blockSize;
        bool stereo;
        int16_t format;
        double seconds;
        int64_t frames; // N - 1: the stop lands on the last sample of the limit
    } cases[] = {
        {64, false, 0, 0.1, 4409},   {1, false, 0, 0.01, 440}, {63, true, 0, 0.05, 2204},
        {441, false, 1, 0.05, 2204}, {96, true, 1, 0.1, 4409},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "block " << c.blockSize << " stereo " << c.stereo << " float " << c.format);
        TempFolder folder;
        const auto path = folder / "take.wav";
        Recorder recorder(c.blockSize, c.stereo, c.format, c.seconds, path.wstring());
        // Runs 3000 samples past the stop, so frames written after it would make the file too
        // long.
        recorder.rig.RunOutputs(static_cast<int32_t>(c.frames) + 3000, {});
        EXPECT_GE(recorder.rig.master.shell.restartRequests, 1);
        recorder.rig.module->Close();

        const std::string bytes = fileBytes(path);
        const Header h = readHeader(bytes);
        const uint16_t channels = c.stereo ? 2 : 1;
        const uint16_t bits = c.format ? 32 : 16;
        EXPECT_EQ(h.formatTag, c.format ? 3 : 1);
        EXPECT_EQ(h.channels, channels);
        EXPECT_EQ(h.sampleRate, 44100u);
        EXPECT_EQ(h.bits, bits);
        EXPECT_EQ(h.blockAlign, bits / 8 * channels);
        EXPECT_EQ(h.byteRate, 44100u * bits / 8 * channels);
        EXPECT_EQ(h.dataSize, static_cast<uint32_t>(c.frames * bits / 8 * channels));
        // The RIFF size leaves out the first eight bytes of the file: 44 + dataSize - 8.
        EXPECT_EQ(h.riffSize, h.dataSize + 36);
        // An ASSERT, because the loop below reads at computed offsets and would run past the end
        // of a shorter file.
        ASSERT_EQ(bytes.size(), 44 + h.dataSize);

        // Steps by 97, which shares no factor with 200 or 7, so the probes fall on ever different
        // points of both ramps.
        for (int64_t t = 0; t < c.frames; t += 97)
        {
            const size_t at = 44 + static_cast<size_t>(t) * h.blockAlign;
            if (c.format)
            {
                float l = 0.0f;
                std::memcpy(&l, bytes.data() + at, 4);
                EXPECT_EQ(l, Recorder::Left(t)) << t;
                if (c.stereo)
                {
                    float r = 0.0f;
                    std::memcpy(&r, bytes.data() + at + 4, 4);
                    EXPECT_EQ(r, Recorder::Right(t)) << t;
                }
            }
            else
            {
                EXPECT_EQ(static_cast<int16_t>(u16(bytes, at)), ug_wave_recorder::ToInt16(Recorder::Left(t))) << t;
                if (c.stereo)
                {
                    EXPECT_EQ(static_cast<int16_t>(u16(bytes, at + 2)), ug_wave_recorder::ToInt16(Recorder::Right(t)))
                        << t;
                }
            }
        }
    }
}

// Every sample of a 16-bit file is the conversion of its input, clipped values and NaN included,
// however the spans fall.
TEST(ug_wave_recorder, SixteenBitFilesHoldTheConversionOfEverySample)
{
    static const float special[] = {-1.5f,     -1.0f,    0.5f,  1.0f,
                                    2.0f,      0.0f,     -0.0f, std::numeric_limits<float>::quiet_NaN(),
                                    -0.99999f, 0.33333f, 1e-9f};
    // Two samples in three come from the table, the rest from the ramp. At t = 1 the left input is
    // -1.0 and the right is entry 7, NaN; as 7 and 11 share no factor, the right input goes
    // through all eleven values.
    auto leftSignal = [](int64_t t) { return t % 3 ? special[t % std::size(special)] : Recorder::Left(t); };
    auto rightSignal = [](int64_t t) { return special[(t * 7) % std::size(special)]; };
    // 63 and 1 shift the block edges against the 2204 frames, so the clipped values and NaN fall
    // at different places within a span.
    for (int32_t blockSize : {64, 63, 1})
        for (bool stereo : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "block " << blockSize << " stereo " << stereo);
            TempFolder folder;
            const auto path = folder / "take.wav";
            Recorder recorder(blockSize, stereo, 0, 0.05, path.wstring(), 44100.0f, leftSignal, rightSignal);
            recorder.rig.RunOutputs(2205 + 3000, {});
            recorder.rig.module->Close();

            const std::string bytes = fileBytes(path);
            const Header h = readHeader(bytes);
            // 0.05 s is 2205 samples, of which 2204 are kept. The size is settled first, because
            // every frame is then read by offset.
            ASSERT_EQ(h.dataSize, 2204u * h.blockAlign);
            for (int64_t t = 0; t < 2204; ++t)
            {
                const size_t at = 44 + static_cast<size_t>(t) * h.blockAlign;
                ASSERT_EQ(static_cast<int16_t>(u16(bytes, at)), ug_wave_recorder::ToInt16(leftSignal(t))) << t;
                if (stereo)
                {
                    ASSERT_EQ(static_cast<int16_t>(u16(bytes, at + 2)), ug_wave_recorder::ToInt16(rightSignal(t))) << t;
                }
            }
        }
}

TEST(ug_wave_recorder, FloatFilesKeepValuesAboveFullScale)
{
    TempFolder folder;
    const auto path = folder / "loud.wav";
    ModuleRig rig(L"Wave Recorder", 32);
    rig.module->plugs[right]->DisconnectAll();
    rig.SetAudio(left, 0.25f); // 2.5 V
    rig.SetEnum(format, 1);
    rig.SetDouble(timeLimit, 0.0);
    rig.SetText(fileName, path.wstring());
    rig.Open();
    rig.RunOutputs(64, {});
    rig.SetAudio(left, 3.0f);
    rig.RunOutputs(64, {});
    rig.module->Close();
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 128 * 4);
    float last = 0.0f;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    // Three times full scale comes back unchanged; ToInt16 would have clipped it to 32767.
    EXPECT_EQ(last, 3.0f);
}

TEST(ug_wave_recorder, WithoutTimeLimitRecordsUntilClosedAndClosingTwiceWritesNothingMore)
{
    TempFolder folder;
    const auto path = folder / "open-ended.wav";
    Recorder recorder(64, false, 0, 0.0, path.wstring());
    recorder.rig.RunOutputs(1000, {});
    EXPECT_EQ(recorder.rig.master.shell.restartRequests, 0);
    recorder.rig.module->Close();
    // Kept to compare with the file after the second Close, which must neither add data nor change
    // the header.
    const std::string first = fileBytes(path);
    EXPECT_EQ(readHeader(first).dataSize, 1024u * 2); // whole blocks of 64 ran
    recorder.rig.module->Close();
    EXPECT_EQ(fileBytes(path), first);
}

TEST(ug_wave_recorder, TellsTheMainThreadWhichFileItWrites)
{
    TempFolder folder;
    const auto path = folder / "said.wav";
    Recorder recorder(64, false, 0, 0.01, path.wstring());
    recorder.rig.RunOutputs(64, {});
    EXPECT_EQ(consoleLines(recorder.rig.master.shell.queue),
              std::vector<std::wstring>{L"Wave Recorder: Writing to file: " + path.wstring()});
}

TEST(ug_wave_recorder, AFileThatCannotBeOpenedIsReportedAndEndsTheRun)
{
    TempFolder folder;
    // One name points into a folder that does not exist, the other is a web address and not a
    // path; both have to fail in the same way.
    for (const std::wstring& name :
         {(folder / "no-such-folder" / "x.wav").wstring(), std::wstring(L"https://example.org/x.wav")})
    {
        SCOPED_TRACE(wideToUtf8(name));
        Recorder recorder(64, false, 0, 1.0, name);
        recorder.rig.RunOutputs(128, {});
        recorder.rig.module->Close();
        const auto& shell = recorder.rig.master.shell;
        EXPECT_EQ(consoleLines(shell.queue), std::vector<std::wstring>{L"Wave Recorder: failed to open: " + name});
        EXPECT_GE(shell.restartRequests, 1);
        const std::vector<std::wstring> shown = boxes(shell.queue);
        // The run's status says it failed, whatever the wording of the messages.
        const std::vector<std::wstring> failures = runFailures(shell.queue);
        ASSERT_EQ(failures.size(), 1u);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(L"File open error: '" + name + L"'"), std::wstring::npos);
        EXPECT_TRUE(shown[0].ends_with(failures[0])) << wideToUtf8(failures[0]);
    }
    // The recorder does not create missing folders on the way.
    EXPECT_FALSE(std::filesystem::exists(folder / "no-such-folder"));
}

// Nothing to open: the recorder says so on its line and sits the run out. It neither fails the run
// (the other recorders' takes are kept) nor ends it, and its time limit holds nothing up.
TEST(ug_wave_recorder, AnEmptyFileNameWritesNothingAndLeavesTheRunToTheOthers)
{
    TempFolder folder;
    Recorder recorder(64, false, 0, 0.01, L"");
    // 2048 samples is well past the 441 of the time limit, so a stop that came from it would show
    // in restartRequests.
    recorder.rig.RunOutputs(2048, {});
    recorder.rig.module->Close();
    const auto& shell = recorder.rig.master.shell;
    // The two spaces are where the name would stand between them.
    EXPECT_EQ(consoleLines(shell.queue),
              std::vector<std::wstring>{L"Wave Recorder: failed to open:  (the File Name is empty)"});
    EXPECT_TRUE(runFailures(shell.queue).empty());
    EXPECT_TRUE(boxes(shell.queue).empty());
    EXPECT_EQ(shell.restartRequests, 0);
    // It reports no limit although 0.01 s is set, so the shell does not count on this recorder to
    // end the run.
    EXPECT_EQ(shell.recordingLimits, std::vector<bool>{false});
}

// The second file records as long as it was asked from when it was named: the first file's stop,
// still scheduled, does not cut it short.
TEST(ug_wave_recorder, ASecondNameAtTheStartFinishesTheFirstFile)
{
    // The second case, 0.25 s, is 11025 samples. Named at sample 3, the second file has to hold
    // 11024 frames of its own; the first file's stop would have left it three short, at 11021.
    const struct
    {
        double seconds;
        int32_t frames;       // run after the second name
        uint32_t secondBytes; // what the second file holds
    } cases[] = {
        {0.0, 640, 640u * 2}, {0.25, 20000, (11025u - 1) * 2}, // a time limit of N samples holds N - 1 frames
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        TempFolder folder;
        const auto first = folder / "first.wav";
        const auto second = folder / "second.wav";
        // Blocks of one sample let the second name arrive at sample 3, early enough to count as
        // the start of the run; after 128 samples, in the next test, it no longer does.
        Recorder recorder(1, false, 0, c.seconds, first.wstring());
        recorder.rig.RunOutputs(3, {});
        recorder.rig.SetText(fileName, second.wstring()); // still within the start of the run
        recorder.rig.RunOutputs(c.frames, {});
        recorder.rig.module->Close();
        const std::string a = fileBytes(first);
        EXPECT_EQ(a.size(), 44u + 3 * 2);
        EXPECT_EQ(readHeader(a).dataSize, 3u * 2);
        const std::string b = fileBytes(second);
        EXPECT_EQ(readHeader(b).dataSize, c.secondBytes);
    }
}

TEST(ug_wave_recorder, ANameChangedDuringTheRunOnlyAsksForARestart)
{
    TempFolder folder;
    const auto path = folder / "kept.wav";
    Recorder recorder(64, false, 0, 0.0, path.wstring());
    recorder.rig.RunOutputs(128, {});
    recorder.rig.SetText(fileName, (folder / "other.wav").wstring());
    recorder.rig.RunOutputs(128, {});
    recorder.rig.module->Close();
    EXPECT_FALSE(std::filesystem::exists(folder / "other.wav"));
    // All four blocks are in the first file: recording goes on undisturbed across the change of
    // name.
    EXPECT_EQ(readHeader(fileBytes(path)).dataSize, 256u * 2);
    const std::vector<std::wstring> shown = boxes(recorder.rig.master.shell.queue);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(L"For change to take effect, Restart sound"), std::wstring::npos);
}

namespace
{
// A file system whose free space the test sets.
int64_t freeBytes = 0;
// Matches the recorder's freeSpaceOf pointer. A plain function carries no state of its own, so the
// answer comes from freeBytes, which a test has to set before Open.
int64_t testFreeSpace(const wb::platform::ReplacingFile&)
{
    return freeBytes;
}

constexpr int64_t mebibyte = 1 << 20;

// A short WAVE file that a recording replaces, or that stays when it fails.
std::string wavePrevious()
{
    // It must pass as a WAVE file, since the recorder refuses to replace anything else. Two mono
    // 16-bit frames follow the header, 48 bytes in all. Tests compare the bytes to see that an
    // earlier recording was left alone.
    uint8_t header[44];
    ug_wave_recorder::MakeHeader(header, 1, 16, 44100, false, 2);
    return std::string(reinterpret_cast<const char*>(header), sizeof(header)) + std::string("\x01\x02\x03\x04", 4);
}
} // namespace

TEST(ug_wave_recorder, StopsAtTheLargestSizeTheHeaderCanStateAndKeepsTheEarlierFile)
{
    TempFolder folder;
    const auto path = folder / "full.wav";
    folder.write(path.filename().string(), wavePrevious());
    ModuleRig rig(L"Wave Recorder", 64);
    rig.module->plugs[right]->DisconnectAll();
    // Lowered before Open, so the test need not write 4 GiB. With 2-byte frames 3001 bytes allow
    // 1500 frames, which the 4096 samples below pass.
    static_cast<ug_wave_recorder*>(rig.module)->dataByteLimit = 3001; // odd: whole frames only
    rig.SetAudio(left, 0.5f);
    rig.SetDouble(timeLimit, 0.0);
    rig.SetText(fileName, path.wstring());
    rig.Open();
    rig.RunOutputs(4096, {});
    EXPECT_GE(rig.master.shell.restartRequests, 1);
    // The run did not record what was asked: it fails, and what it wrote is not kept.
    const std::vector<std::wstring> failures = runFailures(rig.master.shell.queue);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(L"'" + path.wstring() + L"' reached the largest size a WAVE file can state (4 GiB)"),
              std::wstring::npos)
        << wideToUtf8(failures[0]);
    rig.module->Close();
    // The folder holds one name again: the recording was written beside the old file and is gone.
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"full.wav"});
    EXPECT_EQ(fileBytes(path), wavePrevious());
}

TEST(ug_wave_recorder, StopsAndThrowsTheFileAwayBeforeTheDiskFallsBelowItsReserve)
{
    TempFolder folder;
    const auto path = folder / "take.wav";
    folder.write(path.filename().string(), wavePrevious());
    ModuleRig rig(L"Wave Recorder", 64);
    rig.module->plugs[right]->DisconnectAll();
    auto& recorder = *static_cast<ug_wave_recorder*>(rig.module);
    // The replacement has to be in place before the run starts, because the space is already
    // checked when the file is opened.
    recorder.freeSpaceOf = &testFreeSpace;
    recorder.diskReserve = 10 * mebibyte;
    freeBytes = 100 * mebibyte;
    rig.SetAudio(left, 0.5f);
    rig.SetEnum(format, 1);
    rig.SetDouble(timeLimit, 0.0);
    rig.SetText(fileName, path.wstring());
    rig.Open();
    rig.RunOutputs(64 * 1024, {}); // 256 KiB: room was made for the first mebibyte at the start
    EXPECT_EQ(rig.master.shell.restartRequests, 0);
    EXPECT_EQ(wbtest::namesIn(folder.path()).size(), 2u); // the previous file and the one being written

    // The reserve takes 10 of the 11 MiB, which leaves one, while the recorder wants two for its
    // next writes.
    freeBytes = 11 * mebibyte; // less than the reserve and what the stream may still hold
    rig.RunOutputs(1024 * 1024, {});
    EXPECT_GE(rig.master.shell.restartRequests, 1);
    const std::vector<std::wstring> failures = runFailures(rig.master.shell.queue);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find(L"Not enough free disk space to record '" + path.wstring() + L"'"), std::wstring::npos)
        << wideToUtf8(failures[0]);
    EXPECT_NE(failures[0].find(L"11 MB free"), std::wstring::npos) << wideToUtf8(failures[0]);
    rig.module->Close();
    // Nothing half-written is left, and the previous recording stays.
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"take.wav"});
    EXPECT_EQ(fileBytes(path), wavePrevious());
}

TEST(ug_wave_recorder, ADiskAlreadyBelowTheReserveGetsNoFile)
{
    TempFolder folder;
    const auto path = folder / "none.wav";
    ModuleRig rig(L"Wave Recorder", 64);
    auto& recorder = *static_cast<ug_wave_recorder*>(rig.module);
    recorder.freeSpaceOf = &testFreeSpace;
    recorder.diskReserve = 64 * mebibyte;
    // One mebibyte above the reserve is still too little, because two are wanted for the next
    // writes. The recording is refused and leaves no file in the folder.
    freeBytes = 65 * mebibyte;
    rig.SetText(fileName, path.wstring());
    rig.Open();
    rig.RunOutputs(128, {});
    rig.module->Close();
    EXPECT_TRUE(wbtest::namesIn(folder.path()).empty());
    // The console line has only the name; the reason goes into the run's failure.
    EXPECT_EQ(consoleLines(rig.master.shell.queue),
              std::vector<std::wstring>{L"Wave Recorder: failed to open: " + path.wstring()});
    ASSERT_EQ(runFailures(rig.master.shell.queue).size(), 1u);
    EXPECT_GE(rig.master.shell.restartRequests, 1);
}

// The refusal says what the recording needs, so a reserve of 0 on a nearly full disk reads as
// what it is: room for the next writes, on top of the reserve.
TEST(ug_wave_recorder, TheFreeSpaceRefusalSaysWhatIsNeeded)
{
    // The amount needed is the reserve plus 2 MB: 0 + 2 = 2 and 64 + 2 = 66. Half a mebibyte free
    // is given as 0 MB.
    const struct
    {
        int64_t reserve;
        int64_t free;
        std::wstring said;
    } cases[] = {
        {0, mebibyte / 2,
         L"0 MB free, and it needs 2 MB: 2 MB for what it writes next, and the 0 MB a render leaves "
         L"free (WIREBENCH_DISK_RESERVE_MB)"},
        {64 * mebibyte, 65 * mebibyte,
         L"65 MB free, and it needs 66 MB: 2 MB for what it writes next, and the 64 MB "
         L"a render leaves free (WIREBENCH_DISK_RESERVE_MB)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reserve);
        TempFolder folder;
        const auto path = folder / "none.wav";
        ModuleRig rig(L"Wave Recorder", 64);
        auto& recorder = *static_cast<ug_wave_recorder*>(rig.module);
        recorder.freeSpaceOf = &testFreeSpace;
        recorder.diskReserve = c.reserve;
        freeBytes = c.free;
        rig.SetText(fileName, path.wstring());
        rig.Open();
        rig.RunOutputs(128, {});
        rig.module->Close();
        const std::vector<std::wstring> failures = runFailures(rig.master.shell.queue);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0], L"Not enough free disk space to record '" + path.wstring() + L"': " + c.said);
    }
}

TEST(ug_wave_recorder, ReplacesOnlyAWaveFile)
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "folder.wav");
    folder.write("notes.txt", "export PATH=/bin\n");
    std::filesystem::create_symlink(folder / "notes.txt", folder / "link.wav");
    folder.write("empty.wav", "");
    folder.write("old.wav", wavePrevious());
    // Four names hold something that is no WAVE file: a text file, a link to it, an empty file and
    // a folder. Those stay; a real WAVE file is replaced, and a free name is simply used.
    const struct
    {
        const char* name;
        bool replaced;
    } cases[] = {{"notes.txt", false},  {"link.wav", false}, {"empty.wav", false},
                 {"folder.wav", false}, {"old.wav", true},   {"new.wav", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = folder / c.name;
        // is_regular_file follows links, so for link.wav this is the text of notes.txt. The folder
        // and the free name give an empty string.
        const std::string before = std::filesystem::is_regular_file(path) ? fileBytes(path) : "";
        Recorder recorder(64, false, 0, 0.01, path.wstring());
        recorder.rig.RunOutputs(1024, {});
        recorder.rig.module->Close();
        const auto& shell = recorder.rig.master.shell;
        if (c.replaced)
        {
            EXPECT_EQ(readHeader(fileBytes(path)).dataSize, 440u * 2);
            EXPECT_TRUE(runFailures(shell.queue).empty());
            continue;
        }
        if (std::filesystem::is_regular_file(path))
        {
            EXPECT_EQ(fileBytes(path), before);
        }
        const std::vector<std::wstring> failures = runFailures(shell.queue);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(L"File open error: '" + path.wstring() + L"' (it is not a WAVE file"),
                  std::wstring::npos)
            << wideToUtf8(failures[0]);
        EXPECT_GE(shell.restartRequests, 1);
    }
    EXPECT_EQ(fileBytes(folder / "notes.txt"), "export PATH=/bin\n");
    // Renaming a finished file onto the link would have put a plain file in its place while
    // notes.txt stayed as it was, so the link itself is checked.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.wav"));
    EXPECT_EQ(wbtest::namesIn(folder.path()),
              (std::set<std::string>{"empty.wav", "folder.wav", "link.wav", "new.wav", "notes.txt", "old.wav"}));
}

TEST(ug_wave_recorder, AStopRequestThrowsTheUnfinishedFileAway)
{
    TempFolder folder;
    const auto path = folder / "take.wav";
    folder.write(path.filename().string(), wavePrevious());
    Recorder recorder(64, false, 0, 0.0, path.wstring());
    recorder.rig.RunOutputs(4096, {});
    // The request is state of the whole process. Recording has been going on for 4096 samples by
    // now, and by the end of Close the take has been dropped instead of put in the place of the
    // old file.
    wb::platform::requestStop(SIGTERM);
    recorder.rig.RunOutputs(4096, {});
    recorder.rig.module->Close();
    // Cleared after Close, so that the request holds to the end of the recording, and before the
    // checks, so that it does not reach later tests.
    wb::platform::clearStopRequest();
    EXPECT_EQ(wbtest::namesIn(folder.path()), std::set<std::string>{"take.wav"});
    EXPECT_EQ(fileBytes(path), wavePrevious());
}

// The staging buffer is small; the file gets its bytes in pieces of a mebibyte, not a page at a time.
TEST(ug_wave_recorder, WritesTheFileInLargePieces)
{
    TempFolder folder;
    const auto path = folder / "big.wav";
    Recorder recorder(64, false, 1, 0.0, path.wstring());
    // Size of the first entry found, which will do as the folder holds only the file being
    // written. -1 means no file at all and differs from a file that is still empty.
    auto writtenSoFar = [&]
    {
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            return static_cast<int64_t>(entry.file_size());
        return int64_t{-1};
    };
    recorder.rig.RunOutputs(64 * 1024, {}); // 256 KiB of float samples
    // A quarter of a mebibyte is still held in memory; the file exists but has no bytes yet, not
    // even a header.
    EXPECT_EQ(writtenSoFar(), 0);
    recorder.rig.RunOutputs(256 * 1024, {}); // 1.25 MiB in all
    // Of 1.25 MiB one whole piece has gone out. The rest follows by the end of Close, which brings
    // the data to 320 * 1024 * 4 bytes.
    EXPECT_EQ(writtenSoFar(), mebibyte);
    recorder.rig.module->Close();
    EXPECT_EQ(readHeader(fileBytes(path)).dataSize, 320u * 1024 * 4);
}

// Once named, a recorder tells its shell whether its time limit will end the run: a limit of one
// sample or more does (even one beyond any run), none does not, and a recorder that could not
// start fails the run instead of saying anything.
TEST(ug_wave_recorder, TellsTheShellWhetherItsTimeLimitEndsTheRun)
{
    TempFolder folder;
    // 0.01 s is 441 samples and ends within the 2048 that are run. 1e-9 s comes to less than one
    // sample and counts as no limit; 1e30 s is more samples than 64 bits can count, yet has to be
    // reported as a limit. In the last case it is the failure that asks for the stop.
    const struct
    {
        const char* name;
        double seconds;
        bool canOpen;
        // An empty list means the shell was told nothing, which is not the same as being told
        // false.
        std::vector<bool> reported;
        bool stopsTheEngine;
    } cases[] = {
        {"a limit", 0.01, true, {true}, true},
        {"no limit", 0.0, true, {false}, false},
        {"a negative limit", -1.0, true, {false}, false},
        {"less than a sample", 1e-9, true, {false}, false},
        {"a limit beyond any run", 1e30, true, {true}, false},
        {"no file", 0.01, false, {}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto path = c.canOpen ? folder / "take.wav" : folder / "no-such-folder" / "take.wav";
        Recorder recorder(64, false, 0, c.seconds, path.wstring());
        recorder.rig.RunOutputs(2048, {});
        recorder.rig.module->Close();
        const auto& shell = recorder.rig.master.shell;
        EXPECT_EQ(shell.recordingLimits, c.reported);
        EXPECT_EQ(shell.restartRequests > 0, c.stopsTheEngine);
    }
}

// A render of one take runs the document's other recorders too: only the take's own writes a file
// and ends the run.
TEST(ug_wave_recorder, ARecorderThatIsNotTheTakeWritesNothingAndEndsNothing)
{
    for (const bool isTake : {true, false})
    {
        SCOPED_TRACE(isTake ? "the take" : "another recorder");
        TempFolder folder;
        const auto path = folder / "take.wav";
        ModuleRig rig(L"Wave Recorder", 64);
        // Another handle than the module's own makes it a recorder outside the take. The other
        // tests leave takeRecorder alone, and their recorders write as usual.
        rig.master.shell.takeRecorder = isTake ? rig.module->handle : rig.module->handle + 1;
        rig.module->plugs[right]->DisconnectAll();
        rig.StreamAudio(left, Recorder::Left);
        rig.SetDouble(timeLimit, 0.01);
        rig.SetText(fileName, path.wstring());
        rig.Open();
        rig.RunOutputs(2048, {});
        rig.module->Close();
        EXPECT_EQ(rig.master.shell.restartRequests > 0, isTake);
        EXPECT_EQ(std::filesystem::exists(path), isTake);
        // A recorder outside the take stays quiet as well: no console line, and no word to the
        // shell about its time limit.
        EXPECT_EQ(consoleLines(rig.master.shell.queue).size(), isTake ? 1u : 0u);
        EXPECT_EQ(rig.master.shell.recordingLimits, isTake ? std::vector<bool>{true} : std::vector<bool>{});
        if (isTake)
            EXPECT_EQ(readHeader(fileBytes(path)).dataSize, 440u * 2);
        else
            EXPECT_TRUE(wbtest::namesIn(folder.path()).empty());
    }
}
