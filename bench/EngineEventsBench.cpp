// Per-block and per-event overhead of the module base: a chain of 100 trivial modules, each
// passing a float value from its input to its output, run block by block.

#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
// Just enough of an engine master to run modules in order and let them sleep and wake.
class BenchMaster : public WbAudioMaster
{
public:
    explicit BenchMaster(int32_t blockSize) : blockSize_(blockSize) {}

    void RunBlock()
    {
        blockStart_ = clock_;
        for (size_t i = 0; i < runList.size(); ++i)
            if (!asleep[i])
                runList[i]->ProcessBlock(0, blockSize_);
        clock_ += blockSize_;
    }

    float GetSampleRate() override { return 44100.0f; }
    int32_t GetBlockSize() override { return blockSize_; }
    int64_t GetSampleClock() override { return clock_; }
    int32_t GetClockOffsetInBlock() override { return static_cast<int32_t>(clock_ - blockStart_); }
    int64_t GetSubBlockEnd() override { return clock_ + blockSize_; }
    int64_t GetBlockStartClock() override { return blockStart_; }
    int32_t GetLatencyLimit() override { return 0; }
    bool GetSilenceOptimisation() override { return true; }
    bool IsSnapshotMode() override { return false; }
    void WakeModule(EventProcessor* module) override
    {
        if (module->runIndex < 0)
        {
            module->runIndex = static_cast<int32_t>(runList.size());
            runList.push_back(module);
            asleep.push_back(false);
        }
        asleep[module->runIndex] = false;
        module->SetClock(clock_);
    }
    void SleepModule(EventProcessor* module) override { asleep[module->runIndex] = true; }
    void WakeIfAsleep(EventProcessor* module) override
    {
        if (module->sleeping)
            WakeModule(module);
    }
    void RegisterModule(dsp_msg_target*, int32_t) override {}
    void UnregisterHandle(int32_t) override {}
    void RegisterDynamicModule(ug_base*) override {}
    dsp_msg_target* FindModule(int32_t) override { return nullptr; }
    IWbShellDsp* GetShell() override { return nullptr; }
    void AllocateSharedMemory(const std::wstring&, LookupTable** out, int32_t, int32_t, bool, bool, bool) override
    {
        *out = nullptr;
    }
    void ServiceQueFromGui() override {}
    void RegisterPatchAutomator(ug_base*) override {}
    int64_t ConvertTimeToContainer(ug_container*, int64_t time) override { return time; }
    int32_t QueryOuterEngine(int32_t, int32_t, void*) override { return -1; }
    void RequestEngineRestart() override {}
    void RegisterModuleMonitor(ModuleMonitor*) override {}
    void RegisterCpuSummer(ug_base*) override {}
    void SetModuleLatency(int32_t, int32_t) override {}
    void RegisterSpecialIoModule(ug_base*) override {}
    void AddConstantOutput(UPlug*, float) override {}
    float GetConstantOutputValue(UPlug*) override { return 0.0f; }
    void AddAudioOutput(UPlug*) override {}
    void UnregisterAudioOutput(UPlug*) override {}
    void SendMessageBox(const std::wstring&, int32_t) override {}

    std::vector<EventProcessor*> runList;
    std::vector<bool> asleep;

private:
    int32_t blockSize_;
    int64_t clock_ = 0;
    int64_t blockStart_ = 0;
};

// Passes each value it receives straight on.
class PassThrough : public ug_base
{
public:
    PassThrough()
    {
        in = new UPlug(this, DR_IN, DT_FLOAT);
        out = new UPlug(this, DR_OUT, DT_FLOAT);
        AddPlug(in);
        AddPlug(out);
        CreatePlugBuffers();
    }
    ug_base* Create() override { return new PassThrough(); }
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t) override
    {
        if (plug == in)
        {
            out->Value<float>() = in->Value<float>();
            SendPlugValue(time, out);
        }
    }

    UPlug* in;
    UPlug* out;
};

constexpr int chainLength = 100;
constexpr int32_t blockSize = 64;

struct Chain
{
    BenchMaster master{blockSize};
    std::vector<std::unique_ptr<PassThrough>> modules;

    Chain()
    {
        for (int i = 0; i < chainLength; ++i)
        {
            auto module = std::make_unique<PassThrough>();
            module->audioMaster = &master;
            if (i > 0)
                module->Connect(modules.back()->out, module->in);
            modules.push_back(std::move(module));
        }
        for (auto& module : modules)
            module->Open();
        master.RunBlock(); // graph start
    }
};

// Every module runs every block; no events.
void BM_BlockOverhead(benchmark::State& state)
{
    Chain chain;
    for (auto _ : state)
        chain.master.RunBlock();
    state.SetItemsProcessed(state.iterations() * chainLength);
    state.counters["ns per module-block"] =
        benchmark::Counter(static_cast<double>(state.iterations() * chainLength),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlockOverhead)->Unit(benchmark::kMicrosecond);

// One value per block enters the chain and passes every module: 100 events per block.
void BM_EventThroughChain(benchmark::State& state)
{
    Chain chain;
    UPlug* first = chain.modules.front()->in;
    float value = 0.0f;
    int32_t offset = 0;
    for (auto _ : state)
    {
        value += 1.0f;
        offset = (offset + 17) % blockSize;
        chain.modules.front()->AddPinEvent(chain.master.GetSampleClock() + offset, first->index, DT_FLOAT, &value,
                                           sizeof(value));
        chain.master.RunBlock();
    }
    benchmark::DoNotOptimize(chain.modules.back()->out->Value<float>());
    state.SetItemsProcessed(state.iterations() * chainLength);
}
BENCHMARK(BM_EventThroughChain)->Unit(benchmark::kMicrosecond);

// Sixteen values at one instant on one module, queued in descending pin order and handled.
void BM_QueueAndHandleSameTime(benchmark::State& state)
{
    BenchMaster master(blockSize);
    PassThrough module;
    module.audioMaster = &master;
    for (int i = 0; i < 15; ++i)
    {
        auto* plug = new UPlug(&module, DR_IN, DT_FLOAT);
        module.AddPlug(plug);
        plug->CreateBuffer();
    }
    module.Open();
    master.RunBlock();
    const float value = 1.0f;
    for (auto _ : state)
    {
        const int64_t at = master.GetSampleClock() + 5;
        for (int pin = 16; pin-- > 0;)
            module.AddPinEvent(at, pin, DT_FLOAT, &value, sizeof(value));
        master.RunBlock();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}
BENCHMARK(BM_QueueAndHandleSameTime)->Unit(benchmark::kMicrosecond);
} // namespace
