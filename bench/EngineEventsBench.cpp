// Per-block and per-event overhead of the module base: a chain of 100 trivial modules, each
// passing a float value from its input to its output, run block by block.

#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace
{
// The engine master without a shell: blocks are host blocks of one internal block each.
class BenchMaster : public WbAudioMaster
{
public:
    explicit BenchMaster(int32_t size) : WbAudioMaster(44100.0f, nullptr, 0) { SetHostBlockSize(size); }
    void RunBlock() { ProcessHostBlock(blockSize, nullptr, nullptr, 0, 0); }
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
