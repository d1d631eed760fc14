// Sixty seconds at 48 kHz of an Oscillator into an SV Filter inside a container oversampled 4x,
// with the elliptic output filter (7) and with the long FIR (FIR-Hi, 15). Reports the render time
// and the share of it spent in the two boundary modules.

#include "engine/EmptyPatchManager.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"
#include "engine/ug_oversampler_io.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <chrono>
#include <climits>
#include <memory>

namespace
{
constexpr float rate = 48000.0f;
constexpr int32_t hostBlock = 96;
constexpr int64_t seconds = 60;

class FactorManager : public EmptyPatchManager
{
public:
    explicit FactorManager(int32_t filterType) : filter(filterType) {}
    // Only handle 20, the inner container of the description below, gets special answers: control
    // 23 yields the factor 4 and control 24 the filter under test, so with Arg(15) they return 4
    // and 15. Every other module or control gets the caller's fallback.
    int32_t GetHostControlValue(int32_t hostControl, int32_t moduleHandle, int32_t fallback) override
    {
        if (moduleHandle != 20)
            return fallback;
        return hostControl == 23 ? 4 : hostControl == 24 ? filter : fallback;
    }
    int32_t filter;
};

// Id 20 has to match the handle tested in FactorManager and the one looked up in render. The
// oscillator feeds the filter, and the filter feeds module 21, whose plug is tied to the
// container's own pin.
const char* const description = R"(<Container Id="1"><Modules>
    <Module Type="Container" Id="20">
      <Plugs><Plug Direction="1" Datatype="5"/></Plugs>
      <Modules>
        <Module Type="IO Mod" Id="21"><Plugs>
          <Plug Direction="0" Datatype="5" TiedTo="20" TiedToPinIdx="3"/>
        </Plugs></Module>
        <Module Type="Oscillator" Id="22"/>
        <Module Type="SV Filter" Id="23"/>
      </Modules>
      <Lines>
        <Line From="22" FromPin="3" To="23" ToPin="0"/>
        <Line From="23" FromPin="3" To="21" ToPin="0"/>
      </Lines>
    </Module>
  </Modules></Container>)";

// Each iteration builds a fresh engine, so no filter state carries over from the previous render.
// The two nanosecond totals run across all iterations.
void render(benchmark::State& state)
{
    const auto filter = static_cast<int32_t>(state.range(0));
    double boundaryNanoseconds = 0.0;
    double renderNanoseconds = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        WbAudioMaster master(rate, nullptr, 0);
        master.SetHostBlockSize(hostBlock);
        // Dividing by the block size keeps period times block size within int. The result,
        // 22369621, is far above the 30000 blocks of one render.
        master.accountingPeriod = INT_MAX / hostBlock; // module times add up over the whole run
        auto* top = new ug_container();
        master.topContainer.reset(top);
        top->audioMaster = &master;
        top->patchManagerContainer = top;
        top->patchManager = std::make_unique<FactorManager>(filter);
        // Handle 1 is the Id of the root element in the description.
        master.RegisterModule(top, 1);
        TiXmlDocument xml;
        xml.Parse(description);
        master.BuildFromXml(top, top, xml.RootElement(), top, {});
        top->PostBuildStuff(true);
        top->PostBuildStuff_pass2();
        master.Resume();
        auto* container = dynamic_cast<ug_container*>(master.FindModule(20));
        // The cast gives null when container 20 runs under an ordinary master, so the benchmark
        // stops rather than timing a render without oversampling.
        auto* oversampler = container ? dynamic_cast<ug_oversampler*>(container->audioMaster) : nullptr;
        if (!oversampler)
        {
            state.SkipWithError("no oversampler was built");
            return;
        }
        state.ResumeTiming();

        const auto started = std::chrono::steady_clock::now();
        ug_oversampler_in* in = oversampler->inModule;
        ug_oversampler_out* out = oversampler->outModule;
        // 60 * 48000 = 2880000 frames, exactly 30000 blocks of 96.
        for (int64_t done = 0; done < seconds * static_cast<int64_t>(rate); done += hostBlock)
        {
            master.ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);
            // Summed here in double: a float total would lose the small per-block times.
            boundaryNanoseconds += static_cast<double>(in->cpuSum) + static_cast<double>(out->cpuSum);
            // Cleared after each reading, so no block's time is added twice.
            in->cpuSum = out->cpuSum = 0.0f;
        }
        renderNanoseconds += static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());

        state.PauseTiming();
        master.Close();
        state.ResumeTiming();
    }
    // Averaged per render, whereas the share below divides two totals and needs no iteration
    // count.
    state.counters["render_s"] = renderNanoseconds * 1e-9 / static_cast<double>(state.iterations());
    state.counters["boundary_share"] = renderNanoseconds > 0.0 ? boundaryNanoseconds / renderNanoseconds : 0.0;
}
} // namespace

BENCHMARK(render)->Arg(7)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(3);
