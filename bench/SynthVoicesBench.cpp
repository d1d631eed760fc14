// Render speed of a typical subtractive patch: voices of Oscillator (saw) -> SV Filter (low pass,
// cutoff moved by an ADSR) -> VCA (moved by a second ADSR), all summed into one recorder input. A
// slow pulse oscillator gates every envelope, so they keep moving through the whole render. The
// reference is 16 voices; 1, 4, 64 and 256 show how the cost grows with the voice count. Every
// voice is audible: before timing, each voice is rendered alone for a second and the benchmark
// fails when one is silent (a voice that adds nothing would make the figure per voice a lie).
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
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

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
    int32_t RegisterIoModule(ug_base*, ISpecialIoModule*) override { return 0; }
    void SetDeterministic() override {}

    DiscardingQueue queue;
    LatencyMap latencies;
};

// A file of this process's own in the temporary folder, so that benchmarks run side by side do not
// write over each other's recordings.
std::string benchFile(const char* name)
{
    const std::string leaf = "wirebench-" + std::string(name) + "-" + std::to_string(getpid()) + ".wav";
    return (std::filesystem::temp_directory_path() / leaf).string();
}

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

// Voice v sounds at 3 + 0.25 (v mod 16) volts (110 Hz and up, 5 V is 440 Hz), each further group
// of 16 voices a sixty-fourth of a volt higher: no two voices share a pitch and all stay below
// 2 kHz, so none rises past the audible range whatever the voice count.
double voicePitch(int32_t v)
{
    return 3.0 + 0.25 * (v % 16) + (v / 16) / 64.0;
}

// The patch of `voiceCount` voices; with `soloVoice` set, that voice alone (at the same pitch).
std::string patchDescription(const std::string& file, int32_t voiceCount, int32_t soloVoice = -1)
{
    constexpr int32_t gateHandle = 10;
    std::string modules = module("Wave Recorder", recorderHandle,
                                 plugDefault(recorderFileName, file) + plugDefault(recorderTimeLimit, "60"));
    // A pulse at about 1.7 Hz, high for a quarter of each cycle.
    modules += module("Oscillator", gateHandle, plugDefault(oscPitch, "-3") + plugDefault(oscWaveform, "4"));
    std::string lines;
    for (int32_t v = 0; v < voiceCount; ++v)
    {
        if (soloVoice >= 0 && v != soloVoice)
            continue;
        const int32_t osc = 100 + v * 10, filterEnvelope = osc + 1, filter = osc + 2, ampEnvelope = osc + 3,
                      vca = osc + 4;
        char pitch[32];
        std::snprintf(pitch, sizeof(pitch), "%g", voicePitch(v));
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

// Renders the description for `frames` frames into `file` through its recorder; the mean square
// of what was recorded, or a negative value when the patch did not build.
double renderAlone(const std::string& description, const std::string& file, int64_t frames, int64_t& recorded)
{
    BenchShell shell;
    auto master = std::make_unique<WbAudioMaster>(sampleRate, &shell, 0);
    master->SetHostBlockSize(hostBlock);
    TiXmlDocument document;
    document.Parse(description.c_str());
    if (!master->TryBuildDsp(&document, {}).ok || !master->FindModule(recorderHandle))
        return -1.0;
    master->Resume();
    for (int64_t done = 0; done < frames; done += hostBlock)
        master->ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);
    master->Close();
    master.reset(); // the recorder closes its file
    const double power = meanSquare(file, recorded);
    std::filesystem::remove(file);
    return power;
}

// False, with the voice named, when some voice alone records silence for a second.
bool everyVoiceSounds(benchmark::State& state, int32_t voiceCount, const std::string& file)
{
    for (int32_t v = 0; v < voiceCount; ++v)
    {
        int64_t frames = 0;
        const double power = renderAlone(patchDescription(file, voiceCount, v), file, 48000, frames);
        if (!(power > 0.0))
        {
            std::fprintf(stderr, "voice %d (%g V) alone: %lld frames, mean square %g\n", v, voicePitch(v),
                         static_cast<long long>(frames), power);
            state.SkipWithError("a voice adds nothing to the render");
            return false;
        }
    }
    return true;
}

void BM_VoicesSixtySeconds(benchmark::State& state)
{
    const auto voiceCount = static_cast<int32_t>(state.range(0));
    const std::string file = benchFile("synth-voices");
    if (!everyVoiceSounds(state, voiceCount, file))
        return;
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

namespace
{
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Building the engine for a large patch: the DSP description read, the modules made and wired and
// the run list sorted and arranged (the timed part), then the first block, where every module
// starts, shown apart. Five modules a voice; the time per module stays flat while the build is
// linear in modules and pins. CPU seconds of the process.
void BM_BuildEngine(benchmark::State& state)
{
    const auto voiceCount = static_cast<int32_t>(state.range(0));
    const std::string file = benchFile("engine-build");
    const std::string description = patchDescription(file, voiceCount);
    double build = 0.0;
    double firstBlock = 0.0;
    for (auto _ : state)
    {
        BenchShell shell;
        auto master = std::make_unique<WbAudioMaster>(sampleRate, &shell, 0);
        master->SetHostBlockSize(hostBlock);
        TiXmlDocument document;
        const double start = cpuSeconds();
        document.Parse(description.c_str());
        if (!master->TryBuildDsp(&document, {}).ok || !master->FindModule(recorderHandle))
        {
            state.SkipWithError("the patch did not build");
            return;
        }
        master->Resume();
        const double built = cpuSeconds();
        master->ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);
        const double blockDone = cpuSeconds();
        build += built - start;
        firstBlock += blockDone - built;
        state.SetIterationTime(built - start);
        master->Close();
        master.reset();
        std::filesystem::remove(file);
    }
    const double modules = 5.0 * voiceCount + 2.0;
    const double runs = static_cast<double>(state.iterations());
    state.counters["modules"] = modules;
    state.counters["build us/module"] = 1e6 * build / (runs * modules);
    state.counters["first block us/module"] = 1e6 * firstBlock / (runs * modules);
}
BENCHMARK(BM_BuildEngine)
    ->ArgName("voices")
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();
} // namespace
