// The drawing back end is a library of its own beside the program: a run that
// draws nothing never loads it (nor Cairo, Pango or fontconfig), a run that
// draws loads it from the program's folder, and a program without it still
// runs every verb that does not draw.

#include "drawing/DrawingLibrary.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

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
} // namespace

TEST(DrawingLibraryLoading, ARunThatDrawsNothingLoadsNoDrawingLibrary)
{
    CliRunner cli;
    // Twice: the first start writes the settings and the module cache, the second reads them.
    for (int run = 0; run < 2; ++run)
    {
        const auto result =
            cli.run({"--json", "--new", "--add-module", "Oscillator", "--as", "osc", "--save-as", "song.wirebench",
                     "--render-audio", "tone.wav", "--from", "$osc:Audio Out", "--duration", "0.1"},
                    {}, loaderReport);
        ASSERT_EQ(result.exitCode, 0) << result.out;
        EXPECT_FALSE(loaded(result.err, drawingLibraryFileName)) << result.err;
        for (const char* stack : {"libcairo", "libpango", "libfontconfig", "libglib", "libX11"})
            EXPECT_FALSE(loaded(result.err, stack)) << stack;
    }

    const auto drawn = cli.run({"--json", "song.wirebench", "--screenshot", "song.png"}, {}, loaderReport);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.out;
    EXPECT_TRUE(loaded(drawn.err, drawingLibraryFileName)) << drawn.err;
    EXPECT_TRUE(loaded(drawn.err, "libcairo"));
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
        cli.run({"--json", "--new", "--add-module", "Oscillator", "--screenshot", "a.png", "--save-as", "a.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.out.find(R"({"cmd":"add-module","ok":true)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(R"({"cmd":"save-as","ok":true)"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("cannot draw: the drawing library cannot be loaded"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(drawingLibraryFileName), std::string::npos) << result.out;
    EXPECT_FALSE(fs::exists(cli.folder() / "a.png"));

    // Laid out beside the program, as the build lays it out, it draws.
    fs::copy_file(built.parent_path() / drawingLibraryFileName, program / drawingLibraryFileName);
    const auto drawn = cli.run({"--json", "a.wirebench", "--screenshot", "a.png"});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.out;
    EXPECT_TRUE(fs::is_regular_file(cli.folder() / "a.png"));
}
