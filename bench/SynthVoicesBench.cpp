// Render speed of a typical subtractive patch: voices of Oscillator (saw) -> SV Filter (low pass,
// cutoff moved by an ADSR) -> VCA (moved by a second ADSR), all summed into one recorder input. A
// slow pulse oscillator gates every envelope, so they keep moving through the whole render. The
// reference is 16 voices; 1, 4, 64 and 256 show how the cost grows with the voice count.
//
// The engine is built from a DSP description as the runtime builds it and driven block by block
// for 60 s at 48 kHz; the engine's summing module adds the voices into a "Wave Recorder" that
// writes a 16-bit file. Run it with bench/synth_voices.sh, which also reports the peak memory.

#include "core/IWriteableQue.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int32_t hostBlock = 96;
constexpr int64_t renderFrames = 60 * 48000;
constexpr int32_t recorderHandle = 9;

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
    recorderFileName = 2,
    recorderTimeLimit = 4,
};

std::string patchDescription(const std::string& file, int32_t voiceCount)
{
    constexpr int32_t gateHandle = 10;
    std::string modules = module("Wave Recorder", recorderHandle,
                                 plugDefault(recorderFileName, file) + plugDefault(recorderTimeLimit, "60"));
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

// Mean square of the 16-bit samples of the file the recorder wrote (after its 44-byte header).
double meanSquare(const std::string& file, int64_t& frames)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    frames = bytes.size() > 44 ? static_cast<int64_t>((bytes.size() - 44) / 2) : 0;
    double sum = 0.0;
    for (int64_t k = 0; k < frames; ++k)
    {
        int16_t sample;
        std::memcpy(&sample, bytes.data() + 44 + 2 * k, 2);
        sum += (sample / 32768.0) * (sample / 32768.0);
    }
    return frames ? sum / static_cast<double>(frames) : 0.0;
}

void BM_VoicesSixtySeconds(benchmark::State& state)
{
    const auto voiceCount = static_cast<int32_t>(state.range(0));
    const std::string file = (std::filesystem::temp_directory_path() / "wirebench-synth-voices.wav").string();
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchShell shell;
        auto master = std::make_unique<WbAudioMaster>(sampleRate, &shell, 0);
        master->SetHostBlockSize(hostBlock);
        TiXmlDocument description;
        description.Parse(patchDescription(file, voiceCount).c_str());
        if (!master->TryBuildDsp(&description, {}).ok || !master->FindModule(recorderHandle))
        {
            state.SkipWithError("the patch did not build");
            return;
        }
        master->Resume();
        state.ResumeTiming();

        for (int64_t done = 0; done < renderFrames; done += hostBlock)
            master->ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);
        master->Close();
        master.reset(); // the recorder closes its file

        state.PauseTiming();
        int64_t frames = 0;
        const double power = meanSquare(file, frames);
        std::filesystem::remove(file);
        state.counters["rms"] = std::sqrt(power);
        // A silent or short render would measure nothing worth knowing.
        if (frames < renderFrames - hostBlock || !(power > 0.0))
        {
            std::fprintf(stderr, "recorded %lld frames, mean square %g\n", static_cast<long long>(frames), power);
            state.SkipWithError("the render was silent or short");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["x realtime"] =
        benchmark::Counter(60.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Seconds of render per second of one voice: flat when the cost grows no faster than the voices.
    state.counters["s per voice-s"] = benchmark::Counter(60.0 * voiceCount * static_cast<double>(state.iterations()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VoicesSixtySeconds)
    ->ArgName("voices")
    ->Arg(16)
    ->Arg(1)
    ->Arg(4)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
} // namespace
