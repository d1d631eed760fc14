// What the engine master reports to the editor: watchdog, block times, watched plugs and CPU.

#include "TestModules.h"

#include "core/NumberText.h"
#include "core/NumberUtils.h"
#include "engine/AudioWaveMonitor.h"
#include "engine/ModuleMonitor.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace wbtest;

namespace
{
// Runs an engine in blocks of 96 samples and reads back the messages it queues for the editor.
// ReportingEngine drives the blocks and sends watch requests in as queue messages, messagesWithId
// picks out one kind of report by its id, and readAt decodes numbers from the payload. Reading
// does not empty the queue, so the counts in these tests are running totals since the engine was
// made.
std::vector<QueueMessage> messagesWithId(const MemoryQueue& queue, const char* id)
{
    std::vector<QueueMessage> found;
    for (const auto& m : readMessages(queue))
        if (m.id == fourCharCode(id))
            found.push_back(m);
    return found;
}

template <class T> T readAt(const std::string& payload, size_t offset)
{
    // Copied byte by byte because a number in the payload need not be aligned for its type.
    // Nothing checks the length, so the caller must make sure that offset + sizeof(T) lies within
    // the payload.
    T value{};
    std::memcpy(&value, payload.data() + offset, sizeof(T));
    return value;
}

struct ReportingEngine
{
    explicit ReportingEngine(float sampleRate = 44100.0f) : engine(96)
    {
        engine.master.sampleRate = sampleRate;
        engine.master.SetHostBlockSize(96);
    }
    void Blocks(int count)
    {
        for (int i = 0; i < count; ++i)
            engine.master.ProcessHostBlock(96, nullptr, nullptr, 0, 0);
    }
    void Watch(int32_t moduleHandle, int32_t replyHandle, int32_t plugIndex)
    {
        // The request is these three words in this order, 12 bytes in all, sent to handle -4, the
        // master's own.
        const int32_t words[3] = {moduleHandle, replyHandle, plugIndex};
        MemoryInputStream stream(std::string(reinterpret_cast<const char*>(words), sizeof(words)));
        EXPECT_TRUE(engine.master.onQueMessage(-4, fourCharCode("hvsc"), stream, sizeof(words)));
    }
    const MemoryQueue& queue() { return engine.master.shell.queue; }

    EngineFixture engine;
};

TEST(EngineReports, TheFirstBlockSendsTheWatchdogThenAboutEveryHalfSecond)
{
    ReportingEngine r;
    r.Blocks(1);
    auto dogs = messagesWithId(r.queue(), "wdog");
    ASSERT_EQ(dogs.size(), 1u);
    EXPECT_EQ(dogs[0].handle, -4);
    EXPECT_TRUE(dogs[0].payload.empty());
    r.Blocks(229); // 22050 samples + 96: the countdown of half a second has not run out
    EXPECT_EQ(messagesWithId(r.queue(), "wdog").size(), 1u);
    // The 229 blocks since the first message cover 21984 samples, 66 short of the 22050 in half a
    // second, so one more block of 96 crosses it.
    r.Blocks(1);
    EXPECT_EQ(messagesWithId(r.queue(), "wdog").size(), 2u);
}

TEST(EngineReports, BlockTimesGoOutInBatchesOfSixteen)
{
    ReportingEngine r;
    r.Blocks(15);
    EXPECT_TRUE(messagesWithId(r.queue(), "cput").empty());
    r.Blocks(1);
    auto times = messagesWithId(r.queue(), "cput");
    ASSERT_EQ(times.size(), 1u);
    EXPECT_EQ(times[0].handle, -4);
    // Sixteen times in 32 bytes makes two bytes for each block.
    EXPECT_EQ(times[0].payload.size(), 32u);
    r.Blocks(16);
    EXPECT_EQ(messagesWithId(r.queue(), "cput").size(), 2u);
}

TEST(EngineReports, AWatchedValueIsSentWithTheBlockTimes)
{
    ReportingEngine r;
    auto* module = r.engine.Add<RecordingModule>();
    auto* level = module->AddTestPlug(DR_OUT, DT_FLOAT);
    auto* mode = module->AddTestPlug(DR_OUT, DT_ENUM);
    auto* name = module->AddTestPlug(DR_OUT, DT_TEXT);
    auto* unconnected = module->AddTestPlug(DR_IN, DT_FLOAT);
    level->Value<float>() = 2.5f;
    mode->Value<int16_t>() = 3;
    name->Value<std::wstring>() = L"Bass \U0001D11E";

    r.Watch(module->handle, 77, level->index);
    r.Blocks(16);
    auto texts = messagesWithId(r.queue(), "hvsv");
    ASSERT_EQ(texts.size(), 1u);
    // A value report carries the handle of the watched module, not the reply handle 77; the audio
    // report in the next test does use its reply handle.
    EXPECT_EQ(texts[0].handle, module->handle);
    const std::string expected = formatDisplayNumber(2.5);
    EXPECT_EQ(readAt<int32_t>(texts[0].payload, 0), static_cast<int32_t>(expected.size()));
    // The text follows its four-byte length.
    EXPECT_EQ(texts[0].payload.substr(4), expected);

    r.Watch(module->handle, 77, mode->index);
    r.Blocks(16);
    auto enums = messagesWithId(r.queue(), "hvse");
    ASSERT_EQ(enums.size(), 1u);
    EXPECT_EQ(readAt<int32_t>(enums[0].payload, 0), 3);

    r.Watch(module->handle, 77, name->index);
    r.Blocks(16);
    texts = messagesWithId(r.queue(), "hvsv");
    // The total is two, not three: each new watch replaced the one before, so the float was not
    // sent again.
    ASSERT_EQ(texts.size(), 2u);
    // The character lies beyond U+FFFF, so it must come out as one four-byte UTF-8 sequence, even
    // where wchar_t holds it as a surrogate pair.
    EXPECT_EQ(texts[1].payload.substr(4), "Bass \xF0\x9D\x84\x9E");

    // An input without a wire has nothing to show; an index out of range only stops the watch.
    r.Watch(module->handle, 77, unconnected->index);
    r.Blocks(16);
    r.Watch(module->handle, 77, 99);
    EXPECT_EQ(r.engine.master.monitoredPlug, nullptr);
    r.Blocks(16);
    EXPECT_EQ(messagesWithId(r.queue(), "hvsv").size(), 2u);
    EXPECT_EQ(messagesWithId(r.queue(), "hvse").size(), 1u);
}

TEST(EngineReports, AWatchedAudioPlugSendsOneMinimumAndMaximumPerPoint)
{
    ReportingEngine r;
    auto* module = r.engine.Add<RecordingModule>();
    auto* audio = module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    std::vector<float> buffer(96);
    // The plug is given a pointer to the buffer, which the loop below refills before each block,
    // so the vector must not be resized meanwhile.
    audio->SetBufferForAll(buffer.data());

    r.Watch(module->handle, 55, audio->index);
    ASSERT_NE(r.engine.master.waveMonitor, nullptr);
    EXPECT_EQ(r.engine.master.waveMonitor->samplesPerPoint, 459); // 44100 / 96, rounded

    for (int block = 0; block < 10; ++block)
    {
        // The peak falls on sample 2 × 96 + 10 = 202 and the dip on 3 × 96 + 5 = 293, both inside
        // the first point (samples 0 to 458). The second point therefore sees only zeros.
        for (int i = 0; i < 96; ++i)
            buffer[i] = block == 2 && i == 10 ? 0.75f : (block == 3 && i == 5 ? -0.5f : 0.0f);
        r.Blocks(1);
    }
    auto points = messagesWithId(r.queue(), "hvsw");
    ASSERT_EQ(points.size(), 2u); // 960 samples: points end after 459 and 918 samples
    EXPECT_EQ(points[0].handle, 55);
    // The number of floats that follow: the minimum, then the maximum.
    EXPECT_EQ(readAt<int32_t>(points[0].payload, 0), 2);
    EXPECT_EQ(readAt<float>(points[0].payload, 4), -0.5f);
    EXPECT_EQ(readAt<float>(points[0].payload, 8), 0.75f);
    EXPECT_EQ(readAt<float>(points[1].payload, 4), 0.0f);
    EXPECT_EQ(readAt<float>(points[1].payload, 8), 0.0f);

    // Watching nothing frees the monitor.
    r.Watch(module->handle, 55, -1);
    EXPECT_EQ(r.engine.master.waveMonitor, nullptr);
}

TEST(EngineReports, AMonitoredModuleReportsItsCpuAtEachAccounting)
{
    ReportingEngine r;
    auto* module = r.engine.Add<RecordingModule>();
    module->probe = std::make_unique<ModuleMonitor>(module);
    // Making the probe is enough to enter it in the master's list.
    ASSERT_EQ(r.engine.master.monitorList.size(), 1u);
    module->Open();
    ModuleMonitor::SetCpuScaleFactors(0.5f, 0.25f);
    // The numbers tell the two factors apart: 8 × 0.25 and 4 × 0.5 both give 2, while swapped
    // factors would give 4 and 1.
    module->probe->cpuTotal = 8.0f;
    module->probe->cpuPeak = 4.0f;

    r.Blocks(1); // clock 0 is an accounting time
    auto reports = messagesWithId(r.queue(), "cpu");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].handle, module->handle);
    // Two floats, a 32-bit integer and one byte.
    ASSERT_EQ(reports[0].payload.size(), 13u);
    EXPECT_EQ(readAt<float>(reports[0].payload, 0), 2.0f); // total × the period factor
    EXPECT_EQ(readAt<float>(reports[0].payload, 4), 2.0f); // peak × the block factor
    EXPECT_EQ(readAt<int32_t>(reports[0].payload, 8), 1);
    EXPECT_EQ(static_cast<uint8_t>(reports[0].payload[12]), 3); // awake

    r.Blocks(17);
    EXPECT_EQ(messagesWithId(r.queue(), "cpu").size(), 1u);
    r.Blocks(1); // the 19th block starts the next period of 18
    EXPECT_EQ(messagesWithId(r.queue(), "cpu").size(), 2u);
    // The factors belong to the class and not to one monitor, so they are put back for the tests
    // that follow.
    ModuleMonitor::SetCpuScaleFactors(0.0f, 0.0f);
}
} // namespace
