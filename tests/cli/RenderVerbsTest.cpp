// render-audio and autorender through the real program: the WAVE files they write, the results they
// print and the runs they refuse.

#include "platform/TreeRemoval.h"
#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include "support/FileBytes.h"
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

using namespace wbtest;

TEST(RenderVerbs, TheToneRendersToAMonoSixteenBitFileThatFollowsItsFormula)
{
    CliRunner cli;
    const auto path = cli.folder() / "out" / "tone.wav";
    std::filesystem::create_directories(path.parent_path());
    const CliResult result = cli.run(toneRenderArguments(path.string(), "1"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const JsonValue json = lastJsonResult(result.out);
    EXPECT_EQ(json.keys(), (std::vector<std::string>{"cmd", "ok", "path", "recorder", "sampleRate", "channels"}));
    EXPECT_EQ(json["cmd"].text, "render-audio");
    EXPECT_TRUE(json["ok"].boolean);
    EXPECT_EQ(json["path"].text, path.string());
    EXPECT_EQ(json["sampleRate"].text, "44100");
    EXPECT_EQ(json["channels"].integer(), 1);

    const std::string bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 44099 * 2); // N - 1 frames
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(bytes, 4), 44099u * 2 + 36);
    EXPECT_EQ(u16(bytes, 20), 1);
    EXPECT_EQ(u16(bytes, 22), 1);
    EXPECT_EQ(u32(bytes, 24), 44100u);
    EXPECT_EQ(u32(bytes, 28), 88200u);
    EXPECT_EQ(u16(bytes, 32), 2);
    EXPECT_EQ(u16(bytes, 34), 16);
    EXPECT_EQ(u32(bytes, 40), 44099u * 2);
    double angle = 0.0;
    for (size_t i = 0; i < 44099; ++i)
    {
        angle += 6283.1853071795858 / 44100.0;
        const float x = std::sin(static_cast<float>(angle)) * 0.5f;
        if (angle > 6.283185307179586)
            angle -= 6.283185307179586;
        ASSERT_EQ(static_cast<int16_t>(u16(bytes, 44 + 2 * i)), static_cast<int16_t>(x * 32767.0f)) << i;
    }
    // sox is a dependency of the build (scripts/setup.sh): its reader must accept the file.
    const std::string command = "soxi -s '" + path.string() + "' > '" + (cli.folder() / "soxi.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "soxi (package sox) is needed for this test";
    EXPECT_EQ(fileBytes(cli.folder() / "soxi.txt"), "44099\n");
}

TEST(RenderVerbs, TwoChannelsAndTheSameFileOnEveryRun)
{
    CliRunner cli;
    std::vector<std::string> files;
    for (const char* name : {"a.wav", "b.wav"})
    {
        const auto path = cli.folder() / name;
        std::vector<std::string> args = toneRenderArguments(path.string(), "0.25");
        args.insert(args.end(), {"--from-r", "$t:Signal Out"});
        const CliResult result = cli.run(args);
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(lastJsonResult(result.out)["channels"].integer(), 2);
        files.push_back(fileBytes(path));
    }
    ASSERT_GT(files[0].size(), 44u);
    EXPECT_EQ(u16(files[0], 22), 2);
    EXPECT_EQ(files[0], files[1]);
}

TEST(RenderVerbs, RefusalsAnswerOkFalseWithTheirErrorAndExitOne)
{
    CliRunner cli;
    const std::string out = (cli.folder() / "x.wav").string();
    const struct
    {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--new", "--render-audio", out, "--from", "99999:0"}, "--from handle did not resolve to a module"},
        {{"--new", "--render-audio", out, "--from", "nocolon"}, "--from expected <H>:<pin>"},
        {{"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t", "--render-audio", out, "--from-r",
          "$t:No Such Pin"},
         "--from-r pin not found"},
        {{"--new", "--render-audio", out, "--rate", "1e9"}, "sample rate must be between 8000 and 768000 Hz"},
        {{"--new", "--render-audio", out, "--rate", "nan"}, "sample rate must be between 8000 and 768000 Hz"},
        {{"--new", "--render-audio", out, "--duration", "0"},
         "duration must be a number of seconds of at least one sample"},
        {{"--new", "--render-audio", out, "--duration", "0.00001"},
         "duration must be a number of seconds of at least one sample"},
        {{"--new", "--render-audio", "https://example.org/x.wav"}, "render-audio writes files only, not URLs"},
        {{"--render-audio", out}, "no document loaded"},
    };
    for (const auto& c : cases)
    {
        const CliResult result = cli.run(c.args);
        EXPECT_EQ(result.exitCode, 1) << c.error;
        const JsonValue json = lastJsonResult(result.out);
        EXPECT_FALSE(json["ok"].boolean) << c.error;
        EXPECT_EQ(json["error"].text, c.error);
    }
    EXPECT_FALSE(std::filesystem::exists(out));
}

// A rate is the decimal number its text begins with; a text that begins with none, or a rate out of
// range, is refused: a render never falls back to another rate without saying so. The duration is
// the recorder's time limit at that rate.
TEST(RenderVerbs, TheRateIsTheNumberItsTextBeginsWith)
{
    CliRunner cli;
    const auto path = cli.folder() / "rate.wav";
    const struct
    {
        std::string rate;
        std::string printed; // "sampleRate" of the result; empty when refused
        uint32_t headerRate;
        std::string error;
    } cases[] = {
        {"48000x", "48000", 48000, ""},
        {"22050Hz", "22050", 22050, ""},
        {" 32000", "32000", 32000, ""},
        {"96000.5 Hz", "96000.5", 96000, ""},
        {"4.8e4", "48000", 48000, ""},
        {"x48000", "", 0, "sample rate is not a number: 'x48000'"},
        {"Hz", "", 0, "sample rate is not a number: 'Hz'"},
        {"0x2EE0", "", 0, "sample rate must be between 8000 and 768000 Hz"}, // decimal: its number is 0
        {"4000x", "", 0, "sample rate must be between 8000 and 768000 Hz"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("rate '" + c.rate + "'");
        std::filesystem::remove(path);
        std::vector<std::string> args = toneRenderArguments(path.string(), "0.1");
        args.insert(args.end(), {"--rate", c.rate});
        const CliResult result = cli.run(args);
        const JsonValue json = lastJsonResult(result.out);
        if (!c.error.empty())
        {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_FALSE(json["ok"].boolean);
            EXPECT_EQ(json["error"].text, c.error);
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_EQ(json["sampleRate"].text, c.printed);
        const std::string bytes = fileBytes(path);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(u32(bytes, 24), c.headerRate);
        // 0.1 s at the engine's whole rate, less the last sample.
        EXPECT_EQ(u32(bytes, 40), (static_cast<uint32_t>(c.headerRate * 0.1) - 1) * 2);
    }
    // soxi reads the rate the same way.
    std::vector<std::string> args = toneRenderArguments(path.string(), "0.1");
    args.insert(args.end(), {"--rate", "48000x"});
    ASSERT_EQ(cli.run(args).exitCode, 0);
    const std::string command = "soxi -r '" + path.string() + "' > '" + (cli.folder() / "rate.txt").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "soxi (package sox) is needed for this test";
    EXPECT_EQ(fileBytes(cli.folder() / "rate.txt"), "48000\n");
}

TEST(RenderVerbs, AFileThatCannotBeWrittenFailsTheRender)
{
    CliRunner cli;
    const auto path = cli.folder() / "missing-folder" / "x.wav";
    const CliResult result = cli.run(toneRenderArguments(path.string(), "0.1"));
    EXPECT_EQ(result.exitCode, 1);
    const JsonValue json = lastJsonResult(result.out);
    EXPECT_FALSE(json["ok"].boolean);
    EXPECT_NE(json["error"].text.find("File open error: '" + path.string() + "'"), std::string::npos)
        << json["error"].text;
    EXPECT_NE(result.out.find("Wave Recorder: failed to open: " + path.string()), std::string::npos);
}

// What a render wrote is known from its writing, not by naming the file again: a take into a path
// longer than a path the system takes whole is put in place and answered ok.
TEST(RenderVerbs, ATakeIntoAPathLongerThanTheSystemNamesIsAnsweredOk)
{
    CliRunner cli;
    // 22 folders of 200-letter names, each made in the one above it.
    const std::string name(200, 'd');
    std::filesystem::path path = cli.folder().path();
    int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; level < 22 && folder >= 0; ++level)
    {
        const int next = ::mkdirat(folder, name.c_str(), 0700) == 0
                             ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        ::close(folder);
        folder = next;
        path /= name;
    }
    ASSERT_GE(folder, 0);
    ASSERT_GT(path.string().size(), static_cast<std::size_t>(PATH_MAX));
    const std::string take = (path / "take.wav").string();
    const CliResult result = cli.run(toneRenderArguments(take, "0.1"));
    const JsonValue json = lastJsonResult(result.out);
    EXPECT_TRUE(json["ok"].boolean) << json["error"].text;
    EXPECT_EQ(json["path"].text, take);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    struct stat placed = {};
    EXPECT_EQ(::fstatat(folder, "take.wav", &placed, AT_SYMLINK_NOFOLLOW), 0);
    EXPECT_TRUE(S_ISREG(placed.st_mode));
    EXPECT_EQ(placed.st_size, 44 + 4409 * 2);
    ::close(folder);
    // Deeper than the temporary folder's own removal goes.
    const int top = ::open(cli.folder().path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_TRUE(wb::platform::removeTreeAt(top, name.c_str()));
    ::close(top);
}

// A render that fails, wherever it fails, takes its recorder away again: the document is saved as it
// was before, and a later render in the run is not held up by a recorder that never recorded.
TEST(RenderVerbs, AFailedRenderLeavesTheDocumentAsItFoundIt)
{
    const struct
    {
        std::vector<std::string> render; // arguments after --render-audio
        std::string error;               // a part of the failed render's error
    } cases[] = {
        {{"nosuch/x.wav", "--from", "$o:Audio Out", "--duration", "0.01"}, "File open error"},
        {{"x.wav", "--from", "$o:Audio Out", "--from-r", "$o:No Such Pin"}, "--from-r pin not found"},
        {{"x.wav", "--from", "99999:0"}, "--from handle did not resolve to a module"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.error);
        CliRunner cli;
        std::vector<std::string> args = {
            "--new", "--add-module", "Oscillator",       "12,12",         "--as", "o", "--select",
            "$o",    "--save-as",    "before.wirebench", "--render-audio"};
        args.insert(args.end(), c.render.begin(), c.render.end());
        args.insert(args.end(), {"--save-as", "after.wirebench", "--render-audio", "good.wav", "--from", "$o:Audio Out",
                                 "--duration", "0.01", "--save-as", "rendered.wirebench"});
        const CliResult result = cli.run(args);
        EXPECT_EQ(result.exitCode, 1);
        const std::vector<JsonValue> lines = jsonLines(result.out);
        std::vector<JsonValue> renders;
        for (const auto& line : lines)
            if (line["cmd"].text == "render-audio")
                renders.push_back(line);
        ASSERT_EQ(renders.size(), 2u) << result.out;
        EXPECT_FALSE(renders[0]["ok"].boolean);
        EXPECT_NE(renders[0]["error"].text.find(c.error), std::string::npos) << renders[0]["error"].text;
        EXPECT_TRUE(renders[1]["ok"].boolean) << result.out;

        EXPECT_EQ(fileBytes(cli.folder() / "after.wirebench"), fileBytes(cli.folder() / "before.wirebench"));
        EXPECT_GT(fileBytes(cli.folder() / "good.wav").size(), 44u);
        // The render that ran keeps its recorder, and only that one.
        const std::string rendered = fileBytes(cli.folder() / "rendered.wirebench");
        const auto first = rendered.find("type=\"Wave Recorder\"");
        ASSERT_NE(first, std::string::npos) << rendered;
        EXPECT_EQ(rendered.find("type=\"Wave Recorder\"", first + 1), std::string::npos) << rendered;
    }
}

// A render that fails gives the selection back as it found it (saved files hold none): the verbs
// after it work on what the user selected.
TEST(RenderVerbs, AFailedRenderGivesTheSelectionBack)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new",
                                      "--add-module",
                                      "Oscillator",
                                      "12,12",
                                      "--as",
                                      "o",
                                      "--add-module",
                                      "Oscillator",
                                      "112,12",
                                      "--as",
                                      "p",
                                      "--deselect-all",
                                      "--select",
                                      "$o",
                                      "--render-audio",
                                      "nosuch/x.wav",
                                      "--from",
                                      "$o:Audio Out",
                                      "--duration",
                                      "0.01",
                                      "--dump",
                                      "tree.json",
                                      "--containerise"});
    const std::vector<JsonValue> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 8u) << result.out;
    const int64_t selected = lines[1]["handle"].integer();
    const int64_t other = lines[2]["handle"].integer();
    EXPECT_EQ(lines[5]["cmd"].text, "render-audio");
    EXPECT_FALSE(lines[5]["ok"].boolean);
    EXPECT_EQ(lines[7]["cmd"].text, "containerise");
    EXPECT_TRUE(lines[7]["ok"].boolean) << result.out;

    const JsonValue tree = readJsonFile(cli.folder() / "tree.json");
    size_t seen = 0;
    for (const JsonValue& module : tree["modules"].items)
    {
        const int64_t handle = module["handle"].integer();
        if (handle == selected || handle == other)
        {
            ++seen;
            EXPECT_EQ(module["selected"].boolean, handle == selected) << handle;
        }
        else
        {
            ADD_FAILURE() << "the render left " << module["name"].text << " in the document";
        }
    }
    EXPECT_EQ(seen, 2u);
}

TEST(RenderVerbs, AFeedbackLoopIsReportedAndTheRenderFailsAtOnce)
{
    CliRunner cli;
    const auto path = cli.folder() / "loop.wav";
    const auto started = std::chrono::steady_clock::now();
    const CliResult result =
        cli.run({"--new",        "--add-module", "Ceil",      "0,0",        "--as", "a",
                 "--add-module", "Ceil",         "100,0",     "--as",       "b",    "--connect",
                 "$a:1",         "$b:0",         "--connect", "$b:1",       "$a:0", "--render-audio",
                 path.string(),  "--from",       "$a:1",      "--duration", "1"});
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find("This patch contains a FEEDBACK path"), std::string::npos) << result.out;
    const JsonValue json = lastJsonResult(result.out);
    EXPECT_FALSE(json["ok"].boolean);
    EXPECT_NE(json["error"].text.find("FEEDBACK"), std::string::npos);
}

TEST(RenderVerbs, AutorenderRunsTheDocumentsOwnRecorderAndTalksInTextMode)
{
    CliRunner cli;
    const auto path = cli.folder() / "auto.wav";
    const auto document = cli.folder() / "auto.wirebench";
    const CliResult saved = cli.run({"--new",
                                     "--add-module",
                                     "1 KHz Tone",
                                     "0,0",
                                     "--as",
                                     "t",
                                     "--add-module",
                                     "Wave Recorder",
                                     "200,0",
                                     "--as",
                                     "r",
                                     "--connect",
                                     "$t:Signal Out",
                                     "$r:Left (Mono)",
                                     "--set-pin",
                                     "$r:File Name",
                                     path.string(),
                                     "--set-pin",
                                     "$r:Time Limit",
                                     "0.1",
                                     "--save-as",
                                     document.string()});
    ASSERT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    ASSERT_FALSE(std::filesystem::exists(path));
    // Loading and rendering set no JSON mode: the run talks in text.
    const CliResult result = cli.run({"--load", document.string(), "--autorender", "--rate", "48000"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(jsonLines(result.out).empty()) << result.out;
    const auto start = result.out.find("RENDER: start...\n");
    const auto done = result.out.find("RENDER: done.\n");
    ASSERT_NE(start, std::string::npos) << result.out;
    ASSERT_NE(done, std::string::npos) << result.out;
    EXPECT_LT(start, done);
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), 44u + 4799 * 2);
    EXPECT_EQ(u32(bytes, 24), 48000u);
}

TEST(RenderVerbs, AutorenderOfADocumentWithoutRecorderIsRefusedInsteadOfWaitingForever)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new", "--add-module", "1 KHz Tone", "0,0", "--autorender"});
    EXPECT_EQ(result.exitCode, 1);
    const JsonValue json = lastJsonResult(result.out);
    EXPECT_EQ(json["cmd"].text, "autorender");
    EXPECT_FALSE(json["ok"].boolean);
    EXPECT_EQ(json["error"].text, "nothing in the document ends the render: it holds no active Wave Recorder");

    const CliResult empty = cli.run({"--autorender"}); // no document: nothing to run, at once
    EXPECT_EQ(empty.exitCode, 0) << empty.out;
    EXPECT_NE(empty.out.find("RENDER: start...\nRENDER: done.\n"), std::string::npos) << empty.out;
}
