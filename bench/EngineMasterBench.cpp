// Blocks per second of the engine master running a chain of 500 trivial modules: all awake, and
// all asleep (the cost of the run list itself).

#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int chainLength = 500;
constexpr int32_t hostBlock = 96;

// Copies its audio input to its audio output.
class Copier : public ug_base
{
public:
    Copier()
    {
        in = new UPlug(this, DR_IN, DT_FSAMPLE);
        out = new UPlug(this, DR_OUT, DT_FSAMPLE);
        AddPlug(in);
        AddPlug(out);
        SetProcessRoutine(&Copier::Render);
    }
    ug_base* Create() override { return new Copier(); }
    void Render(int32_t offset, int32_t frames)
    {
        const float* source = in->GetSamplePtr() + offset;
        float* target = out->GetSamplePtr() + offset;
        for (int32_t i = 0; i < frames; ++i)
            target[i] = source[i];
    }

    UPlug* in;
    UPlug* out;
};

// A chain under an engine master without a shell, started as the runtime starts it.
struct Chain
{
    explicit Chain(bool sleepy) : master(44100.0f, nullptr, 0)
    {
        master.SetHostBlockSize(hostBlock);
        std::vector<float> silence(hostBlock, 0.0f);
        for (int i = 0; i < chainLength; ++i)
        {
            auto module = std::make_unique<Copier>();
            module->audioMaster = &master;
            module->sortOrder = i;
            if (sleepy)
                module->SetProcessRoutine(&ug_base::SleepIfIdle);
            module->out->CreateBuffer();
            if (i > 0)
                module->Connect(modules.back()->out, module->in);
            modules.push_back(std::move(module));
        }
        modules.front()->in->SetBufferForAll(input.data());
        master.Resume();
        for (auto& module : modules)
            module->Open();
        AudioMasterBase::SortExecutionList(master.runList, master.lateList);
        master.ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0); // graph start
    }

    WbAudioMaster master;
    std::vector<float> input = std::vector<float>(hostBlock, 0.25f);
    std::vector<std::unique_ptr<Copier>> modules;
};

void runBlocks(benchmark::State& state, bool sleepy)
{
    Chain chain(sleepy);
    for (auto _ : state)
        chain.master.ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);
    state.counters["blocks/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ChainAwake(benchmark::State& state)
{
    runBlocks(state, false);
}
BENCHMARK(BM_ChainAwake)->Unit(benchmark::kMicrosecond);

void BM_ChainAsleep(benchmark::State& state)
{
    runBlocks(state, true);
}
BENCHMARK(BM_ChainAsleep)->Unit(benchmark::kMicrosecond);
} // namespace
