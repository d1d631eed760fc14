// Stop, rebuild, restart, latency and snapshot requests, and the engine's state word.

#include "TestModules.h"

#include "engine/ISpecialIoModule.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace wbtest;

namespace
{
// Gives each test an engine that has a block size and has been resumed, which puts it in the
// running state. `shell` is a reference into `engine` and so must be declared after it.
struct RunningEngine
{
    RunningEngine()
    {
        engine.master.SetHostBlockSize(96);
        engine.master.Resume();
    }
    void Block() { engine.master.ProcessHostBlock(96, nullptr, nullptr, 0, 0); }

    EngineFixture engine;
    FakeShell& shell = engine.master.shell;
};

TEST(MasterRequests, NothingIsRequestedOfAStoppedEngine)
{
    EngineFixture engine;
    EXPECT_EQ(engine.master.GetState(), WbAudioMaster::stopped);
    // The engine was never resumed, so both requests are dropped, not kept for later: the block
    // that follows asks nothing of the shell.
    engine.master.RequestStop();
    engine.master.RequestRebuild();
    EXPECT_EQ(engine.master.GetState(), WbAudioMaster::stopped);
    engine.master.SetHostBlockSize(96);
    engine.master.ProcessHostBlock(96, nullptr, nullptr, 0, 0);
    EXPECT_EQ(engine.master.shell.restartRequests, 0);
}

TEST(MasterRequests, ARebuildIsAskedOfTheShellAtTheNextBlock)
{
    RunningEngine running;
    EXPECT_EQ(running.engine.master.GetState(), WbAudioMaster::running);
    EXPECT_TRUE(running.engine.master.IsRunning());
    running.engine.master.RequestRebuild();
    EXPECT_EQ(running.engine.master.GetState(), WbAudioMaster::rebuildRequested);
    // The request only changes the state word. The shell is asked from within the next block, and
    // just once, as the second block shows.
    EXPECT_EQ(running.shell.restartRequests, 0);
    running.Block();
    EXPECT_EQ(running.shell.restartRequests, 1);
    running.Block();
    EXPECT_EQ(running.shell.restartRequests, 1);

    // Only a running engine can be asked to rebuild; a stop can follow.
    running.engine.master.RequestRebuild();
    EXPECT_EQ(running.engine.master.GetState(), WbAudioMaster::rebuildRequested);
    // A stop replaces the pending rebuild, and the next block makes one call to the shell for it,
    // not two.
    running.engine.master.RequestStop();
    EXPECT_EQ(running.engine.master.GetState(), WbAudioMaster::stopRequested);
    running.Block();
    EXPECT_EQ(running.shell.restartRequests, 2);

    running.engine.master.Close();
    EXPECT_FALSE(running.engine.master.IsRunning());
}

// Stands in for a sound output by recording the calls it gets. It never finishes a fade, so a test
// can look at the engine while it is still waiting for silence.
class FadingOutput : public RecordingModule, public ISpecialIoModuleAudioOut
{
public:
    ug_base* Create() override { return new FadingOutput(); }
    void SetIoBuffers(float** channels, int32_t count) override
    {
        buffers = channels;
        channelCount = count;
    }
    void StartFade(bool fadeOut) override { fades.push_back(fadeOut); }
    int32_t GetChannelCount() override { return 0; }
    bool HasMidiConnection() override { return false; }
    MidiFifo* GetMidiQueue() override { return nullptr; }
    int32_t GetSilentChannels(int32_t, int32_t) override { return 0; }
    int32_t GetLatency() override { return 0; }
    float** buffers = nullptr;
    // Starting at -1 tells an output that was never given buffers from one given zero channels.
    int32_t channelCount = -1;
    std::vector<bool> fades;
};

TEST(MasterRequests, WithASoundOutputAStopFadesOutFirst)
{
    RunningEngine running;
    auto* output = running.engine.Add<FadingOutput>();
    // FadingOutput is both a module and an audio output, so one object serves for both arguments.
    running.engine.master.RegisterSpecialIoModule(output, output);
    EXPECT_EQ(running.shell.ioModules, std::vector<ug_base*>{output});

    // The samples can stay uninitialised, as the output keeps the pointers and reads nothing
    // through them.
    float left[96], right[96];
    float* channels[2] = {left, right};
    // With an output registered, the next block passes it the host's buffers and starts a fade
    // out. The restart is not asked for yet, unlike in the tests without an output.
    running.engine.master.RequestStop();
    running.engine.master.ProcessHostBlock(96, nullptr, channels, 0, 2);
    EXPECT_EQ(output->buffers, channels);
    EXPECT_EQ(output->channelCount, 2);
    EXPECT_EQ(output->fades, std::vector<bool>{true});
    EXPECT_EQ(running.shell.restartRequests, 0); // the output asks once it is silent

    // A module ending the run goes the same way while an output can fade.
    running.engine.master.RequestRestart();
    running.Block();
    EXPECT_EQ(output->fades, (std::vector<bool>{true, true}));
}

TEST(MasterRequests, WithoutASoundOutputARestartIsAskedAtOnce)
{
    RunningEngine running;
    running.engine.master.RequestRestart();
    EXPECT_EQ(running.engine.master.GetState(), WbAudioMaster::stopRequested);
    // No block has run since the request, so the shell was asked inside the call itself.
    EXPECT_EQ(running.shell.restartRequests, 1);
}

TEST(MasterRequests, AChangedLatencyAsksForOneRebuild)
{
    RunningEngine running;
    auto* first = running.engine.Add<RecordingModule>();
    auto* second = running.engine.Add<RecordingModule>();

    // 0 is the latency the module already has, so it is not even reported to the shell.
    running.engine.master.SetModuleLatency(first->handle, 0); // nothing to note
    running.Block();
    EXPECT_TRUE(running.shell.latencies.empty());
    EXPECT_EQ(running.shell.rebuildRequests, 0);

    running.engine.master.SetModuleLatency(first->handle, 32);
    running.engine.master.SetModuleLatency(second->handle, 16);
    running.engine.master.SetModuleLatency(-999, 8); // no such module: skipped at the check
    // Latencies reach the shell at once, while the rebuild waits for the block. That lets the
    // block answer several changes with a single rebuild.
    EXPECT_EQ(running.shell.latencies.at(first->handle), 32);
    running.Block();
    EXPECT_EQ(running.shell.rebuildRequests, 1);

    // Latencies the modules already have ask for nothing.
    first->ownLatency = 32;
    second->ownLatency = 16;
    running.engine.master.SetModuleLatency(first->handle, 32);
    running.Block();
    EXPECT_EQ(running.shell.rebuildRequests, 1);
}

TEST(MasterRequests, ARequestedSnapshotIsWrittenAtTheNextBlock)
{
    TempFolder documents;
    // The variable sends the snapshot to a temporary folder, so it has to be set before the block
    // that writes the file.
    ASSERT_EQ(setenv("WIREBENCH_DOCUMENTS_DIR", documents.path().c_str(), 1), 0);
    RunningEngine running;
    auto* module = running.engine.Add<RecordingModule>();
    module->AddTestPlug(DR_OUT, DT_FSAMPLE);
    module->Open();
    running.Block();

    running.engine.master.RequestSnapshot();
    running.Block();
    // Cleared before the checks below, because a failing ASSERT returns early and would leave the
    // variable set for later tests.
    unsetenv("WIREBENCH_DOCUMENTS_DIR");

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(documents.path()))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // The file lies one folder below "cancellation", hence the two steps up.
    EXPECT_EQ(files[0].parent_path().parent_path().filename(), "cancellation");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name begins with the prefix.
    EXPECT_EQ(files[0].filename().string().rfind("snapshot_", 0), 0u);
    EXPECT_EQ(files[0].extension(), ".raw");
    EXPECT_GE(std::filesystem::file_size(files[0]), 4u);
}
} // namespace
