// Render speed of a typical subtractive patch: 16 voices of Oscillator (saw) -> SV Filter (low pass,
// cutoff moved by an ADSR) -> VCA (moved by a second ADSR), all summed into one recorder input. A
// slow pulse oscillator gates every envelope, so they keep moving through the whole render.
//
// The engine is built from a DSP description as the runtime builds it and driven block by block
// for 60 s at 48 kHz. The recorder keeps the sum in memory, so the figure is the engine's own cost.
// Run it with bench/synth_voices.sh, which also reports the peak memory.

#include "engine/EngineModuleRegistration.h"
#include "engine/IWbShellDsp.h"
#include "engine/IWriteableQue.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "moduledb/PinFlags.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int32_t hostBlock = 96;
constexpr int32_t voiceCount = 16;
constexpr int64_t renderFrames = 60 * 48000;
constexpr int32_t recorderHandle = 9;

// Sums the wires into its input and keeps the sum in a buffer made before the render: a recorder
// that never touches the disk.
class MemoryRecorder : public ug_base
{
public:
    MemoryRecorder() { SetProcessRoutine(&MemoryRecorder::Record); }
    static ug_base* CreateInstance() { return new MemoryRecorder(); }
    ug_base* Create() override { return CreateInstance(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        // Its own summing input: the wires stay separate and no summing module is put in between.
        AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"0", L"", pinflag::isAdderInputPin, L"",
                           nullptr);
    }
    void Record(int32_t offset, int32_t frames)
    {
        const int32_t n =
            static_cast<int32_t>(std::min<int64_t>(frames, static_cast<int64_t>(samples.size()) - written));
        float* target = samples.data() + written;
        std::fill(target, target + n, 0.0f);
        for (UPlug* source : plugs[0]->connections)
        {
            const float* in = source->GetSamplePtr() + offset;
            for (int32_t i = 0; i < n; ++i)
                target[i] += in[i];
        }
        written += n;
    }

    std::vector<float> samples;
    int64_t written = 0;
};

[[maybe_unused]] const RegisterOutcome recorderRegistered = registerModuleNamed(
    L"Bench Memory Recorder", L"Bench Memory Recorder", L"Bench", &MemoryRecorder::CreateInstance, 0x100);

// The engine's reports to the editor are dropped: there is no editor.
class DiscardingQueue : public gmpi::hosting::IWriteableQue
{
public:
    int32_t getCapacity() override { return 0x10000; }
    int32_t freeSpace() override { return 0x10000; }
    void pushData(int32_t, const void*) override {}
    void publish() override {}
};

class BenchShell : public IWbShellDsp
{
public:
    gmpi::hosting::IWriteableQue* GetQueToGui() override { return &queue; }
    void ServiceQueFromGui() override {}
    bool ServiceQueToGui(int32_t) override { return false; }
    void RequestEngineRebuild() override {}
    void RequestEngineRestart() override {}
    LatencyMap* GetLatencyMap() override { return &latencies; }
    PinDefaultMap* GetPinDefaultMap() override { return nullptr; }
    int32_t RegisterIoModule(ug_base*) override { return 0; }
    void SetDeterministic() override {}

    DiscardingQueue queue;
    LatencyMap latencies;
};

std::string module(const char* type, int32_t id, const std::string& defaults = "")
{
    return "<Module Type=\"" + std::string(type) + "\" Id=\"" + std::to_string(id) + "\"><Plugs>" + defaults +
           "</Plugs></Module>\n";
}

std::string plugDefault(int32_t index, const std::string& value)
{
    return "<Plug Idx=\"" + std::to_string(index) + "\" Default=\"" + value + "\"/>";
}

std::string line(int32_t from, int32_t fromPin, int32_t to, int32_t toPin)
{
    return "<Line From=\"" + std::to_string(from) + "\" FromPin=\"" + std::to_string(fromPin) + "\" To=\"" +
           std::to_string(to) + "\" ToPin=\"" + std::to_string(toPin) + "\"/>\n";
}

// Pins of the modules wired here, by position in their pin lists.
enum : int32_t
{
    oscPitch = 0,
    oscWaveform = 2,
    oscOut = 3,
    svSignal = 0,
    svPitch = 1,
    svResonance = 2,
    svLowPass = 3,
    vcaSignal = 0,
    vcaVolume = 1,
    vcaOut = 2,
    adsrGate = 0,
    adsrDecay = 2,
    adsrOverall = 5,
    adsrOut = 6,
};

std::string patchDescription()
{
    constexpr int32_t gateHandle = 10;
    std::string modules = module("Bench Memory Recorder", recorderHandle);
    // A pulse at about 1.7 Hz, high for a quarter of each cycle.
    modules += module("Oscillator", gateHandle, plugDefault(oscPitch, "-3") + plugDefault(oscWaveform, "4"));
    std::string lines;
    for (int32_t v = 0; v < voiceCount; ++v)
    {
        const int32_t osc = 100 + v * 10, filterEnvelope = osc + 1, filter = osc + 2, ampEnvelope = osc + 3,
                      vca = osc + 4;
        char pitch[32];
        std::snprintf(pitch, sizeof(pitch), "%g", 3.0 + v * 0.25);
        modules += module("Oscillator", osc, plugDefault(oscPitch, pitch) + plugDefault(oscWaveform, "1"));
        modules += module("ADSR", filterEnvelope, plugDefault(adsrDecay, "3") + plugDefault(adsrOverall, "8"));
        modules += module("SV Filter", filter, plugDefault(svResonance, "3"));
        modules += module("ADSR", ampEnvelope);
        modules += module("VCA", vca);
        lines += line(gateHandle, oscOut, filterEnvelope, adsrGate);
        lines += line(gateHandle, oscOut, ampEnvelope, adsrGate);
        lines += line(osc, oscOut, filter, svSignal);
        lines += line(filterEnvelope, adsrOut, filter, svPitch);
        lines += line(filter, svLowPass, vca, vcaSignal);
        lines += line(ampEnvelope, adsrOut, vca, vcaVolume);
        lines += line(vca, vcaOut, recorderHandle, 0);
    }
    return "<Document><DSP><Container Id=\"1\"><Modules>\n" + modules + "</Modules><Lines>\n" + lines +
           "</Lines></Container></DSP></Document>";
}

void BM_SixteenVoicesSixtySeconds(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchShell shell;
        WbAudioMaster master(sampleRate, &shell, 0);
        master.SetHostBlockSize(hostBlock);
        TiXmlDocument description;
        description.Parse(patchDescription().c_str());
        const BuildResult built = master.TryBuildDsp(&description, {});
        auto* recorder = dynamic_cast<MemoryRecorder*>(master.FindModule(recorderHandle));
        if (!built.ok || !recorder)
        {
            state.SkipWithError("the patch did not build");
            return;
        }
        recorder->samples.assign(static_cast<size_t>(renderFrames), 0.0f);
        master.Resume();
        state.ResumeTiming();

        for (int64_t done = 0; done < renderFrames; done += hostBlock)
            master.ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);

        state.PauseTiming();
        double energy = 0.0;
        for (float s : recorder->samples)
            energy += static_cast<double>(s) * s;
        // A silent render would measure nothing worth knowing.
        state.counters["rms"] = std::sqrt(energy / static_cast<double>(renderFrames));
        master.Close();
        if (recorder->written < renderFrames || !(energy > 0.0) || !std::isfinite(energy))
        {
            std::fprintf(stderr, "recorded %lld samples, energy %g\n", static_cast<long long>(recorder->written),
                         energy);
            state.SkipWithError("the render was silent or short");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["x realtime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SixteenVoicesSixtySeconds)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace
