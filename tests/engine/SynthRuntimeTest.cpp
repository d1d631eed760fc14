// The runtime bridge: start and stop cycles of the audio thread, the watchdog of a stop, the
// hand-over of a description, and the null audio device and I/O manager it drives.

#include "TestModules.h"

#include "core/my_input_stream.h"
#include "engine/ConsoleLineMessage.h"
#include "engine/EngineMessages.h"
#include "engine/IO_None.h"
#include "engine/IRuntimeHost.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/UIoManager.h"
#include "moduledb/Module_Info.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <tinyxml.h>
#include <vector>

using namespace wbtest;

namespace
{
// The tests take one message with this id, sent to the application's handle, as the sign that a
// run has ended. Each started run must yield exactly one.
const int32_t doneId = fourCharCode("done");

// The application as the runtime sees it: it counts "done", keeps the texts shown.
class RecordingHost : public IRuntimeHost
{
public:
    bool onQueMessage(int32_t handle, int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) override
    {
        if (handle == applicationHandle && msgId == doneId)
            ++doneCount;
        // The length check keeps an empty message from being read as a payload. Text that
        // readConsoleLinePayload rejects is dropped, so a test that compares failures sees it as
        // missing.
        if (handle == applicationHandle && msgId == runFailureMessageId && length > 0)
        {
            std::string payload(static_cast<size_t>(length), '\0');
            stream.read(payload.data(), length);
            std::wstring reason;
            if (readConsoleLinePayload(payload, reason))
                failures.push_back(reason);
        }
        return true;
    }
    void RunTimerWork() override
    {
        // stopEngine calls back here while it waits, so an unchanged count shows that a stop did
        // not wait. Servicing the queues from here lets "done" reach onQueMessage during that
        // wait.
        ++ticks;
        // Null until the test sets it: the runtime takes the host in its constructor, so the host
        // has to exist first.
        if (runtime)
            runtime->serviceGuiQueues();
    }
    int ShowRuntimeMessage(const std::wstring& text, const std::wstring&, int type) override
    {
        shown.push_back(text);
        shownTypes.push_back(type);
        return 0;
    }
    std::wstring ResolveRuntimeFilename(const std::wstring& name, const std::wstring&) override { return name; }
    std::wstring RuntimeVendorName() override { return L"Test Vendor"; }
    void RequestRuntimeRestart() override { ++restarts; }

    // Not owned; set by the test once the runtime is built.
    SynthRuntime_editor* runtime = nullptr;
    int doneCount = 0;
    int ticks = 0;
    int restarts = 0;
    std::vector<std::wstring> shown;
    std::vector<int> shownTypes;
    std::vector<std::wstring> failures;
};

// Gives each caller a fresh document to hand over. A parse error is reported with EXPECT because
// ASSERT cannot be used in a function that returns a value; the document is returned all the same.
std::unique_ptr<TiXmlDocument> description(const char* xml)
{
    auto document = std::make_unique<TiXmlDocument>();
    document->Parse(xml);
    EXPECT_FALSE(document->Error()) << document->ErrorDesc();
    return document;
}

// Pin 2 of "Test Oscillator" is its audio output, after Pitch (0) and Shape (1). The line names no
// target pin; the only input of "Test Stereo" is pin 0.
const char* const twoModules = R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
  <Module Type="Test Oscillator" Id="10"/><Module Type="Test Stereo" Id="11"/>
</Modules><Lines><Line From="10" FromPin="2" To="11"/></Lines></Module></DSP></Document>)";

// The member order matters: the runtime keeps pointers to the host and the device, so it is
// declared last and destroyed first.
struct Runtime
{
    Runtime()
    {
        registerTestModuleTypes();
        host.runtime = &runtime;
        device.SetSampleRate(44100);
        // Unpaced, the device does not hold its blocks to the clock, which keeps the start and
        // stop cycles short.
        device.SetPaced(false);
        runtime.setAudioDevice(&device, L"", 0, 0);
    }
    RecordingHost host;
    IO_None device;
    SynthRuntime_editor runtime{&host};
};

// A device whose block loop ignores the client until the test lets it go.
class StuckDevice : public IO_None
{
public:
    void Run() override
    {
        // Only the flag ends this loop. The client's isStopped is not asked, so a stop request
        // goes unanswered for as long as the test wants.
        while (!released.load())
        {
            ProcessBlock(GetBlockSize());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Atomic because the test's thread sets it while the audio thread polls it.
    std::atomic<bool> released{false};
};

// Counts the blocks it is given and reports done after a set number.
class CountingClient : public AudioDriverClient
{
public:
    explicit CountingClient(int doneAfter) : doneAfter_(doneAfter) {}
    void process(int32_t, float**, float**, int32_t, int32_t) override { ++blocks; }
    // With doneAfter 0 this is true before the first block, so a device that asks first processes
    // none.
    bool isStopped() override { return blocks >= doneAfter_; }
    void requestRebuild() override {}
    void requestRestart() override {}
    int blocks = 0;

private:
    int doneAfter_;
};
} // namespace

TEST(SynthRuntime, FiftyStartStopCyclesEachEndWithOneDoneAndNothingLeftRunning)
{
    Runtime r;
    for (int cycle = 0; cycle < 50; ++cycle)
    {
        r.runtime.setPendingDescription(description(twoModules));
        ASSERT_TRUE(r.runtime.prepareToPlay()) << cycle;
        EXPECT_TRUE(r.runtime.isEngineRunning());
        r.runtime.startAudioThread();
        // Cycles 0, 5, 10 and so on let the audio thread run for a moment. The others stop right
        // after the start, when the thread may hardly have begun.
        if (cycle % 5 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        r.runtime.stopEngine();
        EXPECT_FALSE(r.runtime.isAudioThreadActive()) << cycle;
        EXPECT_FALSE(r.runtime.isEngineRunning()) << cycle;
        // Checked in every cycle, so a lost "done" and a doubled one both show up in the cycle
        // where they happen.
        EXPECT_EQ(r.host.doneCount, cycle + 1);
    }
    EXPECT_TRUE(r.host.shown.empty());
    EXPECT_FALSE(r.runtime.isHung());
}

TEST(SynthRuntime, AnExceptionFromModuleCodeEndsTheRunAsFailedInsteadOfTheProcess)
{
    Runtime r;
    r.runtime.setPendingDescription(description(R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
      <Module Type="Test Throwing While Running" Id="10"/></Modules></Module></DSP></Document>)"));
    ASSERT_TRUE(r.runtime.prepareToPlay());
    r.runtime.startAudioThread();
    // Bounded to 5000 sleeps of 1 ms, about five seconds, so a run that does not end by itself
    // fails the next check instead of polling forever.
    for (int i = 0; i < 5000 && r.runtime.isAudioThreadActive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(r.runtime.isAudioThreadActive()); // the run ended by itself
    // The loop above does not service the queues, so the host's counts are checked only after this
    // stop.
    r.runtime.stopEngine();
    EXPECT_EQ(r.host.doneCount, 1);
    // The end of the text is the what() of the exception thrown in
    // ThrowingWhileRunningModule::Fail, so the reason has travelled from the audio thread to the
    // host.
    EXPECT_EQ(r.host.failures, std::vector<std::wstring>{L"The audio engine stopped: a library failed"});
}

TEST(SynthRuntime, PrepareWithAnEngineAlreadyThereChangesNothing)
{
    Runtime r;
    r.runtime.setPendingDescription(description(twoModules));
    ASSERT_TRUE(r.runtime.prepareToPlay());
    // The first engine is still there, so the second call returns false. No audio thread was
    // started, and discardEngine alone removes the engine.
    EXPECT_FALSE(r.runtime.prepareToPlay());
    r.runtime.discardEngine();
    EXPECT_FALSE(r.runtime.isEngineRunning());
}

TEST(SynthRuntime, AStopThatIsNeverAnsweredWarnsOnceAndTheNextStopDoesNotWait)
{
    registerTestModuleTypes();
    RecordingHost host;
    StuckDevice device;
    device.SetSampleRate(44100);
    SynthRuntime_editor runtime(&host);
    host.runtime = &runtime;
    runtime.stopWaitLimit = 20; // 200 ms instead of 10 s
    runtime.setAudioDevice(&device, L"", 0, 0);
    runtime.setPendingDescription(description(twoModules));
    ASSERT_TRUE(runtime.prepareToPlay());
    runtime.startAudioThread();

    const auto started = std::chrono::steady_clock::now();
    runtime.stopEngine();
    const auto waited = std::chrono::steady_clock::now() - started;
    // Slightly under the 200 ms limit, to allow for coarse timers.
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_EQ(host.shown, std::vector<std::wstring>{L"Sound Engine not responding. Please Save and Exit"});
    EXPECT_EQ(host.shownTypes, std::vector<int>{0x30});
    EXPECT_TRUE(runtime.isHung());

    const int ticks = host.ticks;
    runtime.stopEngine();
    EXPECT_EQ(host.ticks, ticks); // no second wait
    EXPECT_EQ(host.shown.size(), 1u);

    // The thread still uses the device, the runtime and the host, all locals of this test, so it
    // must end before they are destroyed.
    device.released.store(true);
    while (runtime.isAudioThreadActive())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The stop gave up before the run ended, so its "done" is delivered only by this later pass
    // over the queues.
    runtime.serviceGuiQueues();
    EXPECT_EQ(host.doneCount, 1);
}

TEST(SynthRuntime, AFeedbackLoopInTheFirstBuildReachesTheCaller)
{
    Runtime r;
    // Each module's pin 2, an output, feeds the other, which closes a loop with no feedback delay
    // module in it.
    r.runtime.setPendingDescription(description(R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
      <Module Type="Test Stereo" Id="10"/><Module Type="Test Stereo" Id="11"/></Modules>
      <Lines><Line From="10" FromPin="2" To="11"/><Line From="11" FromPin="2" To="10"/></Lines>
      </Module></DSP></Document>)"));
    EXPECT_THROW(r.runtime.prepareToPlay(), FeedbackTrace);
    // The exception leaves prepareToPlay half way through the build; discarding afterwards must
    // still leave no engine behind.
    r.runtime.discardEngine();
    EXPECT_FALSE(r.runtime.isEngineRunning());
}

TEST(IO_None, ListsOneOutputAndHasNoRateUntilTold)
{
    IO_None device;
    EXPECT_EQ(device.GetSampleRate(), -1);
    device.ListOutputs();
    // Listing twice is deliberate: the second call must not add the output again.
    device.ListOutputs();
    ASSERT_EQ(device.GetOutputs().size(), 1u);
    EXPECT_EQ(device.GetOutputs()[0]->GetId(), L"<none>");
    EXPECT_EQ(device.GetOutputs()[0]->GetName(), L"<none>");
    EXPECT_EQ(device.GetBlockSize(), 96);
}

TEST(IO_None, RunsUntilTheClientIsDoneFreeOrPacedByTheClock)
{
    const struct
    {
        bool paced;
        int doneAfter;
    } cases[] = {{false, 0}, {true, 0}, {false, 7}, {true, 100}};
    for (const auto& c : cases)
    {
        IO_None device;
        device.SetSampleRate(96000);
        device.SetPaced(c.paced);
        UIoManager manager;
        CountingClient client(c.doneAfter);
        ASSERT_TRUE(manager.openDriver(&client, &device, L"", false, false));
        const auto started = std::chrono::steady_clock::now();
        manager.run();
        const auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(client.blocks, c.doneAfter);
        if (c.paced && c.doneAfter == 100)
        {
            // 100 blocks of 96 samples are 9600 samples, or 100 ms at 96 kHz. Only a lower bound
            // is checked, since a busy machine may take longer.
            EXPECT_GE(took, std::chrono::milliseconds(99)); // 9600 samples at 96 kHz
        }
    }
}

TEST(IO_None, PacedWithoutARateFailsInsteadOfRunning)
{
    // -1 is what the device reports before it is told a rate. Neither value gives a block a
    // duration, so pacing is impossible.
    for (int rate : {0, -1})
    {
        IO_None device;
        device.SetSampleRate(rate);
        device.SetPaced(true);
        UIoManager manager;
        CountingClient client(10);
        // Opening still succeeds; the failure appears only in run, before the client is given a
        // block.
        ASSERT_TRUE(manager.openDriver(&client, &device, L"", false, false));
        manager.run();
        EXPECT_EQ(client.blocks, 0);
        EXPECT_TRUE(device.IsFailed());
    }
}

TEST(UIoManager, SyncPeriodIsAQuarterSecondOfWholeBlocks)
{
    // A quarter of 44100 is 11025 samples, which holds 114 whole blocks of 96, or 10944. In the
    // next case a quarter of 8000 is 2000, less than one block of 4096, so the result is raised to
    // one block.
    EXPECT_EQ(UIoManager::syncPeriodFor(44100, 96), 10944);
    EXPECT_EQ(UIoManager::syncPeriodFor(8000, 4096), 4096);
    const struct
    {
        // Small gaps are closed one step per call, in either direction: 0 towards 5 gives 1, and
        // 10 towards 1 gives 9. Large gaps, 25 and 20 here, are jumped at once.
        int32_t followed, position, result;
    } cases[] = {{0, 5, 1}, {0, 25, 25}, {10, 10, 10}, {10, 1, 9}, {30, 10, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(UIoManager::followPosition(c.followed, c.position), c.result) << c.followed << " " << c.position;
}

TEST(UIoManager, AcceptsOneLiveAudioOutputAndStopsTheDeviceOnASecond)
{
    Module_Info soundOut(L"Sound Out");
    Module_Info soundIn(L"Sound In");
    RecordingModule a, b, c, d;
    // These modules are not made through the registry, so their types are set by hand; the manager
    // needs them to tell outputs from inputs.
    a.moduleType = b.moduleType = &soundOut;
    c.moduleType = d.moduleType = &soundIn;
    IO_None device;
    UIoManager manager;
    std::vector<std::wstring> messages;
    manager.onMessage = [&](const std::wstring& text) { messages.push_back(text); };
    CountingClient client(0);
    ASSERT_TRUE(manager.openDriver(&client, &device, L"", false, false));
    EXPECT_EQ(manager.registerIoModule(&a, nullptr), 0);
    EXPECT_EQ(manager.registerIoModule(&c, nullptr), 1);
    EXPECT_EQ(manager.registerIoModule(&d, nullptr), 1);
    // A surplus Sound In only produces a message and the device goes on. A second Sound Out,
    // registered next, also marks the device as failed.
    EXPECT_FALSE(device.IsFailed());
    EXPECT_EQ(manager.registerIoModule(&b, nullptr), 1);
    EXPECT_TRUE(device.IsFailed());
    EXPECT_EQ(messages,
              (std::vector<std::wstring>{L"You can't use more than 1 Sound In Module, please delete one.",
                                         L"You have more than 1 Live Audio Out Module, delete all but one."}));
}

TEST(UIoManager, WithoutADeviceReportsTheDriverThatIsMissing)
{
    UIoManager manager;
    std::vector<std::wstring> messages;
    manager.onMessage = [&](const std::wstring& text) { messages.push_back(text); };
    CountingClient client(0);
    // A null device is reported by a false result and a message through onMessage.
    EXPECT_FALSE(manager.openDriver(&client, nullptr, L"", false, false));
    EXPECT_FALSE(manager.openDriver(&client, nullptr, L"ASIO Thing", false, false));
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"Audio Driver not Available : Default DirectSound Driver",
                                                   L"Audio Driver not Available : ASIO Thing"}));
}
