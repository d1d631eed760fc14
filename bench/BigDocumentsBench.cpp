// Large flat documents: a script builds N modules (Oscillator -> SV Filter -> VCA, an ADSR on the
// VCA's volume, three wires per four modules) in the top container and saves the document; the
// saved file is then loaded, saved again and closed. Each phase is timed in CPU seconds of the
// process and shown per module: the figures stay flat when every phase is linear in the size.
// Nothing is stored: the script is written to a temporary folder and the document made from it.
//
// Run: build-dev/bench/BigDocumentsBench (or --benchmark_filter=modules:1000/ for one size).
// With WB_BIGDOC_KEEP=<folder> the built and saved documents are copied there.

#include "app/FakeUi.h"
#include "app/MidiDriverNone.h"
#include "app/WirebenchApp.h"
#include "cli/RunContext.h"
#include "cli/VerbExecutor.h"
#include "engine/IO_None.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace
{
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The building script: four modules and three wires a unit.
std::string buildScript(int modules, const std::string& savePath)
{
    std::string script = "--new\n";
    for (int unit = 0; unit * 4 < modules; ++unit)
    {
        const std::string u = std::to_string(unit);
        const int left = modules - unit * 4;
        script += "--add-module Oscillator --as o" + u + "\n";
        if (left > 1)
            script +=
                "--add-module \"SV Filter\" --as f" + u + "\n--connect \"$o" + u + ":Audio Out\" $f" + u + ":Signal\n";
        if (left > 2)
            script += "--add-module VCA --as v" + u + "\n--connect \"$f" + u + ":Low Pass\" $v" + u + ":Signal\n";
        if (left > 3)
            script += "--add-module ADSR --as e" + u + "\n--connect \"$e" + u + ":Signal Out\" $v" + u + ":Volume\n";
    }
    script += "--save-as \"" + savePath + "\"\n";
    return script;
}

struct Program
{
    explicit Program(const std::filesystem::path& folder)
    {
        setenv("WIREBENCH_DATA_DIR", (folder / "data").c_str(), 1);
        setenv("WIREBENCH_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
        options.jsonMode = true;
        application = std::make_unique<WirebenchApp>();
        application->dialogsToConsole = true;
        application->GetEngine().AddDevice(std::make_unique<IO_None>());
        application->SetMidiDriver(std::make_unique<MidiDriverNone>());
        application->SetUserInterface(&ui);
        application->Initialise();
    }
    ~Program()
    {
        application->StopSoundEngine();
        application->Shutdown();
    }
    // Seconds of CPU the verb took; a failed verb ends the benchmark.
    double run(benchmark::State& state, const std::string& verb, const std::string& argument)
    {
        std::ostringstream json;
        std::ostringstream log;
        RunContext context(json, log, options);
        const double start = cpuSeconds();
        executeVerb(*application, VerbRecord{verb, {argument}, {}}, context);
        const double seconds = cpuSeconds() - start;
        if (context.failed)
        {
            const std::string out = json.str();
            state.SkipWithError((verb + " failed: " + out.substr(out.size() > 300 ? out.size() - 300 : 0)).c_str());
        }
        return seconds;
    }
    double close()
    {
        const double start = cpuSeconds();
        application->CloseDocument();
        return cpuSeconds() - start;
    }

    FakeUi ui;
    CommandLineOptions options;
    std::unique_ptr<WirebenchApp> application;
};

void BM_BigDocument(benchmark::State& state)
{
    const auto modules = static_cast<int>(state.range(0));
    const auto folder = std::filesystem::temp_directory_path() / ("wirebench-bigdoc-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string built = (folder / "built.wirebench").string();
    const std::string saved = (folder / "saved.wirebench").string();
    const std::string scriptPath = (folder / "build.txt").string();
    std::ofstream(scriptPath) << buildScript(modules, built);

    double script = 0, load = 0, save = 0, close = 0;
    {
        Program program(folder);
        for (auto _ : state)
        {
            const double s = program.run(state, "script", scriptPath);
            program.close();
            const double l = program.run(state, "load", built);
            const double v = program.run(state, "save-as", saved);
            const double c = program.close();
            script += s;
            load += l;
            save += v;
            close += c;
            state.SetIterationTime(s + l + v + c);
        }
    }
    // WB_BIGDOC_KEEP=<folder> keeps the built and saved files, to compare them across changes.
    if (const char* keep = std::getenv("WB_BIGDOC_KEEP"))
    {
        const std::filesystem::path into(keep);
        std::filesystem::create_directories(into);
        const std::string size = std::to_string(modules);
        const auto overwrite = std::filesystem::copy_options::overwrite_existing;
        std::filesystem::copy_file(built, into / ("built-" + size + ".wirebench"), overwrite);
        std::filesystem::copy_file(saved, into / ("saved-" + size + ".wirebench"), overwrite);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);

    const double runs = static_cast<double>(state.iterations());
    const double perModule = 1e6 / (runs * modules); // microseconds per module
    state.counters["script s"] = script / runs;
    state.counters["load s"] = load / runs;
    state.counters["save s"] = save / runs;
    state.counters["close s"] = close / runs;
    state.counters["script us/mod"] = script * perModule;
    state.counters["load us/mod"] = load * perModule;
    state.counters["save us/mod"] = save * perModule;
    state.counters["close us/mod"] = close * perModule;
}
BENCHMARK(BM_BigDocument)
    ->ArgName("modules")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
