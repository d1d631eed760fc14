// The drawing back end is a library of its own beside the program: a run that
// draws nothing never loads it (nor Cairo, Pango or fontconfig), a run that
// draws loads it from the program's folder (from the descriptor it opened there,
// which the loader names /proc/self/fd/N), and a program without it, or with a
// damaged one, still runs every verb that does not draw.

#include "ExportSupport.h"
#include "drawing/DrawingLibrary.h"
#include "support/CliRunner.h"
#include "support/StrictJson.h"
#include "support/TruncatedLibrary.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace
{
// What the dynamic loader reports loading: "file=<name or path> [0];  needed by ..." lines.
const std::vector<std::string> loaderReport = {"LD_DEBUG=files"};

bool loaded(const std::string& report, const std::string& library)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
    {
        const auto file = line.find("file=");
        if (file != std::string::npos && line.find(library, file) != std::string::npos)
            return true;
    }
    return false;
}

// The name the loader gives a library loaded from a descriptor.
constexpr const char* fromDescriptor = "/proc/self/fd/";

// Whether the report has `library` loaded as a library that one loaded from a descriptor needs.
bool neededByDescriptorLoad(const std::string& report, const std::string& library)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
    {
        const auto file = line.find("file=" + library);
        if (file != std::string::npos &&
            line.find(std::string("needed by ") + fromDescriptor, file) != std::string::npos)
            return true;
    }
    return false;
}

// A copy of the program and its Resources/ in the folder, as an install lays them out, without the
// drawing library.
fs::path installProgram(const fs::path& folder)
{
    fs::create_directories(folder);
    const fs::path built = WB_CLI_BINARY;
    fs::copy_file(built, folder / "WirebenchCL");
    fs::create_directory_symlink(built.parent_path() / "Resources", folder / "Resources");
    return folder / "WirebenchCL";
}

// The run's end; a run that is still going after a minute waits on what it should never have
// opened, and is ended (its exit code is then SIGKILL's).
wbtest::CliResult finishOrEnd(const CliRunner& cli, const CliRunner::Started& started)
{
    for (int waited = 0; waited < 6000; ++waited)
    {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == started.pid)
            return cli.finish(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(started.pid, SIGKILL);
    return cli.finish(started);
}

struct Damage
{
    const char* name;
    void (*make)(const fs::path& library);
    const char* reason; // a part of what the screenshot's error says
};

// What an interrupted install leaves behind, and what no install should.
const Damage damages[] = {
    {"a cut copy",
     [](const fs::path& library)
     {
         const fs::path built = fs::path(WB_CLI_BINARY).parent_path() / drawingLibraryFileName;
         const std::uintmax_t length = wbtest::lengthInsideLastLoadSegment(built);
         ASSERT_GT(length, 0u);
         fs::copy_file(built, library);
         fs::resize_file(library, length);
     },
     "runs past the end of the file"},
    {"a FIFO", [](const fs::path& library) { ASSERT_EQ(::mkfifo(library.c_str(), 0600), 0); }, "not a regular file"},
};
} // namespace

TEST(DrawingLibraryLoading, ARunThatDrawsNothingLoadsNoDrawingLibrary)
{
    CliRunner cli;
    // Twice: the first start writes the settings and the module cache, the second reads them.
    for (int run = 0; run < 2; ++run)
    {
        const auto result =
            cli.run({"--new", "--add-module", "Oscillator", "--as", "osc", "--save-as", "song.wirebench",
                     "--render-audio", "tone.wav", "--from", "$osc:Audio Out", "--duration", "0.1"},
                    {}, loaderReport);
        ASSERT_EQ(result.exitCode, 0) << result.out;
        EXPECT_FALSE(loaded(result.err, fromDescriptor)) << result.err;
        for (const char* stack : {"libcairo", "libpango", "libfontconfig", "libglib", "libX11"})
            EXPECT_FALSE(loaded(result.err, stack)) << stack;
    }

    const auto drawn = cli.run({"song.wirebench", "--screenshot", "song.png"}, {}, loaderReport);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.out;
    EXPECT_TRUE(loaded(drawn.err, fromDescriptor)) << drawn.err;
    EXPECT_TRUE(neededByDescriptorLoad(drawn.err, "libcairo")) << drawn.err;
    EXPECT_TRUE(fs::is_regular_file(cli.folder() / "song.png"));
}

TEST(DrawingLibraryLoading, WithoutTheLibraryOnlyDrawingFailsAndSaysWhy)
{
    CliRunner cli;
    const fs::path program = cli.folder() / "program";
    fs::create_directories(program);
    const fs::path built = WB_CLI_BINARY;
    fs::copy_file(built, program / "WirebenchCL");
    fs::copy(built.parent_path() / "Resources", program / "Resources", fs::copy_options::recursive);
    cli.useBinary(program / "WirebenchCL");

    const auto result =
        cli.run({"--new", "--add-module", "Oscillator", "--screenshot", "a.png", "--save-as", "a.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find(R"({"cmd":"add-module","ok":true)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(R"({"cmd":"save-as","ok":true)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("cannot draw: the drawing library cannot be loaded"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(drawingLibraryFileName), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("No such file or directory"), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(cli.folder() / "a.png"));

    // Laid out beside the program, as the build lays it out, it draws.
    fs::copy_file(built.parent_path() / drawingLibraryFileName, program / drawingLibraryFileName);
    const auto drawn = cli.run({"a.wirebench", "--screenshot", "a.png"});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.out;
    EXPECT_TRUE(fs::is_regular_file(cli.folder() / "a.png"));
}

TEST(DrawingLibraryLoading, ADamagedLibraryFailsTheDrawingVerbsAndTheRunGoesOn)
{
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        exporttest::ExportFolder fx;
        fx.makeSong();
        const fs::path program = installProgram(fx.cli.folder() / "program");
        damage.make(program.parent_path() / drawingLibraryFileName);
        fx.cli.useBinary(program);

        const auto started = fx.cli.start(
            {"--load", "Song.wirebench", "--screenshot", "a.png", "--autosavevst3", "--save-as", "after.wirebench"}, {},
            {"WIREBENCH_VST3_DIR=" + fx.vst3().string()});
        const auto result = finishOrEnd(fx.cli, started);
        ASSERT_EQ(result.exitCode, 1) << result.out << result.err;
        const auto objects = wbtest::jsonLines(result.out);
        ASSERT_EQ(objects.size(), 4u) << result.out;
        EXPECT_EQ(objects[0]["cmd"].text, "load");
        EXPECT_TRUE(objects[0]["ok"].boolean);

        EXPECT_EQ(objects[1]["cmd"].text, "screenshot");
        EXPECT_FALSE(objects[1]["ok"].boolean);
        const std::string error = objects[1]["error"].text;
        EXPECT_EQ(error.rfind("cannot draw: the drawing library cannot be loaded: ", 0), 0u) << error;
        EXPECT_NE(error.find((program.parent_path() / drawingLibraryFileName).string()), std::string::npos) << error;
        EXPECT_NE(error.find(damage.reason), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(fx.cli.folder() / "a.png"));

        // The export stops before it writes anything, and says why.
        EXPECT_EQ(objects[2]["cmd"].text, "export-plugin");
        EXPECT_FALSE(objects[2]["ok"].boolean);
        EXPECT_NE(result.out.find("Can't export the plugin: the drawing library cannot be loaded: "), std::string::npos)
            << result.out;
        EXPECT_FALSE(fs::exists(fx.vst3() / "My Synth.vst3"));
        EXPECT_FALSE(fs::exists(fx.macExport()));

        EXPECT_EQ(objects[3]["cmd"].text, "save-as");
        EXPECT_TRUE(objects[3]["ok"].boolean);
        EXPECT_TRUE(fs::is_regular_file(fx.cli.folder() / "after.wirebench"));
    }
}
