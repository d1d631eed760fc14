// Module plug-in files make sound through the real program: a settings file points the module
// folder at the test libraries, the render verbs record them, and Python measures the files.

#include "support/CliRunner.h"
#include "support/StrictJson.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
// Reads WAVE files with Python's own wave module. "compare A B SCALE": the largest difference, in
// 16-bit steps, between B and SCALE times A; "frequency A": frames, rate and the frequency from the
// rising zero crossings.
const char* const measure = R"PY(import json, struct, sys, wave

def samples(path):
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        return w.getframerate(), list(struct.unpack("<%dh" % (len(raw) // 2), raw))

if sys.argv[1] == "compare":
    _, a = samples(sys.argv[2])
    _, b = samples(sys.argv[3])
    scale = float(sys.argv[4])
    worst = max(abs(y - scale * x) for x, y in zip(a, b))
    print(json.dumps({"frames": [len(a), len(b)], "worst": worst, "peak": max(abs(y) for y in b)}))
else:
    rate, x = samples(sys.argv[2])
    c = [i - 1 + x[i - 1] / (x[i - 1] - x[i]) for i in range(1, len(x)) if x[i - 1] < 0 <= x[i]]
    print(json.dumps({"rate": rate, "frames": len(x), "frequency": rate * (len(c) - 1) / (c[-1] - c[0])}))
)PY";

// Gives each test its own folder with the test plug-ins, a settings file that points at them, and
// the measuring script. Tests render WAVE files there through `cli`, then hand the file names to
// Measure, which runs the script through Shell and parses what it prints.
class PluginRender : public ::testing::Test
{
protected:
    // Everything is in place before a test's first run, since the program reads the settings and
    // scans the module folder when it starts. `cli` is already built when this body begins,
    // although it is declared last.
    PluginRender()
    {
        const fs::path modules = cli.folder() / "modules";
        fs::create_directories(modules);
        // The recursive option lets an entry that is a folder be copied with its contents; a plain
        // file is copied as usual.
        for (const char* name : {"Plain.wbm", "Section.gmpi", "Bundle.gmpi", "Shell.wbm", "ExampleGain.wbm"})
            fs::copy(builtTestPlugin(name), modules / name, fs::copy_options::recursive);
        cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                           "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
        cli.folder().write("measure.py", measure);
    }

    // Runs the command inside the test's folder, so files are named as the renders named them.
    // Only standard output is returned; the exit status is dropped, so a caller has to judge by
    // the text.
    std::string Shell(const std::string& command) const
    {
        const std::string full = "cd '" + cli.folder().path().string() + "' && " + command;
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(full.c_str(), "r"), pclose);
        std::string out;
        std::array<char, 4096> chunk{};
        // A pipe that could not be opened counts as no output and yields an empty string.
        // Otherwise reading goes on until fread returns nothing.
        while (size_t n = pipe ? std::fread(chunk.data(), 1, chunk.size(), pipe.get()) : 0)
            out.append(chunk.data(), n);
        return out;
    }
    // A script that fails prints its traceback to standard error and leaves no JSON, so the parse
    // fails and the exception ends the test with the arguments and the text in its message.
    JsonValue Measure(const std::string& arguments) const
    {
        const std::string text = Shell("python3 measure.py " + arguments);
        std::string error;
        auto value = parseStrictJson(text, &error);
        if (!value)
            throw std::runtime_error("measure " + arguments + ": " + error + ": " + text);
        return *value;
    }
    // The last JSON line belongs to the last verb, which in the tests that render is the render
    // itself.
    static JsonValue LastResult(const CliResult& result)
    {
        const auto lines = jsonLines(result.out);
        if (lines.empty())
            throw std::runtime_error("no result: " + result.out + result.err);
        return lines.back();
    }

    CliRunner cli;
};

// The arguments are shared so that two runs differ in nothing but the file name and the rate.
// Pitch 6 is the setting for which the test expects 880 Hz.
std::vector<std::string> sectionOsc(const std::string& file, const std::string& rate)
{
    return {"--new",
            "--add-module",
            "WBT Section Osc",
            "0,0",
            "--as",
            "o",
            "--set-pin",
            "$o:Pitch",
            "6",
            "--render-audio",
            file,
            "--from",
            "$o:Out",
            "--duration",
            "0.1",
            "--rate",
            rate};
}
} // namespace

TEST_F(PluginRender, PlainGainScalesTheToneItIsGiven)
{
    // The bare tone is recorded first as the reference that the module's output is measured
    // against.
    const CliResult direct = cli.run({"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t", "--render-audio",
                                      "tone.wav", "--from", "$t:Signal Out", "--duration", "0.1"});
    ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
    const CliResult gain =
        cli.run({"--new",         "--add-module",   "1 KHz Tone", "0,0",        "--as", "t",
                 "--add-module",  "WBT Plain Gain", "100,0",      "--as",       "g",    "--connect",
                 "$t:Signal Out", "$g:Signal",      "--set-pin",  "$g:Gain",    "2",    "--render-audio",
                 "gain.wav",      "--from",         "$g:Out",     "--duration", "0.1"});
    ASSERT_EQ(gain.exitCode, 0) << gain.out << gain.err;
    const JsonValue result = LastResult(gain);
    EXPECT_EQ(result["cmd"].text, "render-audio");
    EXPECT_TRUE(result["ok"].boolean);

    // Gain 2 is expected to scale the signal by 0.2, a tenth of the pin's value.
    const JsonValue compared = Measure("compare tone.wav gain.wav 0.2");
    // A tenth of a second at 44100 samples a second is 4410 samples; the file holds one fewer.
    EXPECT_EQ(compared["frames"].items[0].number, 4409);
    EXPECT_EQ(compared["frames"].items[1].number, 4409);
    // Each file is brought to whole 16-bit steps on its own, so one step of difference is allowed.
    EXPECT_LE(compared["worst"].number, 1.0);
    // Two silent files would also compare as equal. The tone peaks at half of full scale, so the
    // scaled peak is 0.2 * 0.5 * 32767 = 3276.7.
    EXPECT_NEAR(compared["peak"].number, 0.2 * 0.5 * 32767, 2.0); // not silence
}

TEST_F(PluginRender, TheExampleModuleHalvesTheToneByItsDefaultGain)
{
    const CliResult direct = cli.run({"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t", "--render-audio",
                                      "tone.wav", "--from", "$t:Signal Out", "--duration", "0.1"});
    ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
    // No pin is set here, so the factor of 0.5 comes from the module's own default.
    const CliResult gain = cli.run({"--new",    "--add-module", "1 KHz Tone",    "0,0",        "--as",
                                    "t",        "--add-module", "Example Gain",  "100,0",      "--as",
                                    "g",        "--connect",    "$t:Signal Out", "$g:In",      "--render-audio",
                                    "half.wav", "--from",       "$g:Out",        "--duration", "0.1"});
    ASSERT_EQ(gain.exitCode, 0) << gain.out << gain.err;
    EXPECT_TRUE(LastResult(gain)["ok"].boolean);

    const JsonValue compared = Measure("compare tone.wav half.wav 0.5");
    EXPECT_EQ(compared["frames"].items[1].number, 4409);
    EXPECT_LE(compared["worst"].number, 1.0);
    // Half of the tone's half-scale peak: 0.5 * 0.5 * 32767 = 8191.75, give or take two steps.
    EXPECT_NEAR(compared["peak"].number, 0.5 * 0.5 * 32767, 2.0); // not silence
}

TEST_F(PluginRender, SectionOscPlaysItsPitchAtEitherRateTheSameEveryTime)
{
    for (const std::string rate : {"44100", "48000"})
    {
        const CliResult first = cli.run(sectionOsc("osc" + rate + ".wav", rate));
        ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
        EXPECT_TRUE(LastResult(first)["ok"].boolean);
        const JsonValue m = Measure("frequency osc" + rate + ".wav");
        EXPECT_EQ(m["rate"].number, std::stod(rate));
        // The pitch must not move with the rate. An oscillator that took 44100 for granted would
        // sound at about 958 Hz in the 48000 file, since 880 * 48000 / 44100 = 957.8.
        EXPECT_NEAR(m["frequency"].number, 880.0, 0.5) << rate;

        const CliResult again = cli.run(sectionOsc("again" + rate + ".wav", rate));
        ASSERT_EQ(again.exitCode, 0);
        // cmp prints nothing for equal files, and "same" follows only when it succeeds, so the
        // exact text proves that two separate runs wrote identical bytes.
        EXPECT_EQ(Shell("cmp osc" + rate + ".wav again" + rate + ".wav && echo same"), "same\n");
    }
}

TEST_F(PluginRender, AModuleWhosePluginMakesNoObjectIsLeftOutAndTheRenderGoesOn)
{
    // The noise module is connected to nothing and the recording is taken from the tone, so the
    // render has to succeed whatever becomes of the noise module.
    const CliResult result =
        cli.run({"--new", "--add-module", "WBT Section Noise", "0,0", "--add-module", "1 KHz Tone", "0,100", "--as",
                 "t", "--render-audio", "tone.wav", "--from", "$t:Signal Out", "--duration", "0.05"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(LastResult(result)["ok"].boolean);
    EXPECT_NE(result.out.find("WBT Section Noise"), std::string::npos) << result.out;
}

// A link in the module folder counts where the load finds its library: walked from the module folder,
// which a link's text may not leave even to come back. One that stays inside is listed and sounds;
// one that leaves is named by the scan and its module is not there, rather than listed and silent.
TEST_F(PluginRender, ALinkedModuleIsListedOnlyWhereItsLibraryLoads)
{
    const CliResult direct = cli.run({"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t", "--render-audio",
                                      "tone.wav", "--from", "$t:Signal Out", "--duration", "0.1"});
    ASSERT_EQ(direct.exitCode, 0) << direct.out << direct.err;
    struct Row
    {
        const char* folder;
        // The link's target exactly as written into it, relative to the folder the link is in.
        std::string text;
        bool listed;
    };
    // The library itself has no module file's name: only the link makes it one.
    const Row rows[] = {{"M1", "real/Gain.so", true}, {"M2", "../M2/real/Gain.so", false}};
    // Both links reach a real copy of the library. The second gets there by stepping out of M2 and
    // back in, and that alone must keep it off the list.
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.text);
        const fs::path modules = cli.folder() / row.folder;
        fs::create_directories(modules / "real");
        fs::copy_file(builtTestPlugin("ExampleGain.wbm"), modules / "real" / "Gain.so");
        fs::create_symlink(row.text, modules / "link.wbm");
        // Each row has its own data folder too, so that neither the settings nor the module cache
        // of one row is read by the other.
        const std::string data = std::string("data-") + row.folder;
        cli.folder().write(data + "/Wirebench/Wirebench16.settings.xml",
                           "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
        const std::string take = std::string(row.folder) + ".wav";
        const CliResult result = cli.run({"--new", "--add-module", "1 KHz Tone",    "0,0",        "--as",
                                          "t",     "--add-module", "Example Gain",  "100,0",      "--as",
                                          "g",     "--connect",    "$t:Signal Out", "$g:In",      "--render-audio",
                                          take,    "--from",       "$g:Out",        "--duration", "0.1"},
                                         {}, {"WIREBENCH_DATA_DIR=" + (cli.folder() / data).string()});
        // Stays false when no line reports the module. The id has to be checked because the tone
        // is added by the same verb.
        bool added = false;
        for (const JsonValue& line : jsonLines(result.out))
            if (line["cmd"].text == "add-module" && line["id"].text == "Example Gain")
                added = line["ok"].boolean;
        EXPECT_EQ(added, row.listed) << result.out;
        const std::string named =
            "Module folder entry leads outside the folder, not read: " + (modules / "link.wbm").string() + "\n";
        // The message must appear exactly when the module is not listed, so one comparison covers
        // both rows.
        EXPECT_EQ(result.out.find(named) == std::string::npos, row.listed) << result.out;
        // Without the module there is nothing to connect or record, so the outcome of the later
        // verbs is not looked at.
        if (!row.listed)
            continue;
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_TRUE(LastResult(result)["ok"].boolean);
        const JsonValue compared = Measure("compare tone.wav " + take + " 0.5");
        EXPECT_LE(compared["worst"].number, 1.0);
        EXPECT_NEAR(compared["peak"].number, 0.5 * 0.5 * 32767, 2.0); // not silence
    }
}

// A library the system's loader refuses is named at the scan with the loader's own reason, and the
// run goes on with the modules that load.
TEST_F(PluginRender, ALibraryTheLoaderRefusesIsNamedWithItsReason)
{
    // The fixture has already filled this folder with loadable modules; the refused one joins them
    // before the program's first start, so the same scan meets both.
    const fs::path modules = cli.folder() / "modules";
    fs::copy_file(builtTestPlugin("refused/Unresolved.wbm"), modules / "Unresolved.wbm");
    const CliResult result = cli.run({"--new", "--add-module", "WBT Plain Gain", "0,0"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(LastResult(result)["ok"].boolean);
    const std::string line = "Module file not loaded: " + (modules / "Unresolved.wbm").string() +
                             " (undefined symbol: wbt_symbol_no_library_defines)\n";
    const auto at = result.out.find(line);
    EXPECT_NE(at, std::string::npos) << result.out;
    // The search resumes behind the message, so the file may be named only once in the whole
    // output.
    EXPECT_EQ(result.out.find("Unresolved.wbm", at + line.size()), std::string::npos) << result.out;
}
