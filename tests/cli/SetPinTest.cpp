// set-pin through the real program: the value lands where the render and the saved file read it
// (a pin bound to a patch parameter sets that parameter), and a pin that cannot keep a value
// answers "ok" false with the reason.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// Every 16-bit sample of a mono recorder file.
std::vector<int16_t> samples(const std::filesystem::path& file)
{
    const std::string bytes = fileBytes(file);
    std::vector<int16_t> result;
    for (size_t at = 44; at + 2 <= bytes.size(); at += 2)
        result.push_back(static_cast<int16_t>(u16(bytes, at)));
    return result;
}

// True when the file holds samples and every one of them is the value.
bool allSamplesAre(const std::filesystem::path& file, int16_t value)
{
    const std::vector<int16_t> all = samples(file);
    if (all.size() < 100)
        return false;
    for (int16_t sample : all)
    {
        if (sample != value)
            return false;
    }
    return true;
}

constexpr int16_t halfScale = 16383; // 5 V
constexpr int16_t threeVolts = 9830; // 0.3 of full scale
} // namespace

TEST(SetPin, ASlidersPatchValueSetsItsParameterThroughRenderSaveAndLoad)
{
    CliRunner cli;
    const CliResult made =
        cli.run({"--new", "--add-module", "Slider", "0,0", "--as", "s", "--set-pin", "$s:patchValue", "5", "--save-as",
                 "s.wirebench", "--render-audio", "now.wav", "--from", "$s:Signal Out", "--duration", "0.05"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::vector<JsonValue> lines = jsonLines(made.out);
    ASSERT_EQ(lines.size(), 5u) << made.out;
    EXPECT_TRUE(lines[2]["ok"].boolean);
    EXPECT_EQ(lines[2]["value"].text, "5");
    const std::string slider = std::to_string(lines[1]["handle"].integer());
    EXPECT_TRUE(allSamplesAre(cli.folder() / "now.wav", halfScale));

    // The value is the parameter's: it survives a load and a save, and the render plays it.
    ASSERT_EQ(cli.run({"s.wirebench", "--save-as", "t.wirebench"}).exitCode, 0);
    const CliResult again =
        cli.run({"t.wirebench", "--render-audio", "later.wav", "--from", slider + ":Signal Out", "--duration", "0.05"});
    ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_TRUE(allSamplesAre(cli.folder() / "later.wav", halfScale));
}

TEST(SetPin, AWiredFixedValueRendersItsVoltage)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new",        "--add-module",   "Fixed Values", "0,0",    "--as",  "fv",
                                      "--add-module", "Wave Recorder",  "200,0",        "--as",   "r",     "--connect",
                                      "$fv:0",        "$r:Left (Mono)", "--set-pin",    "$fv:0",  "3",     "--save-as",
                                      "fv.wirebench", "--render-audio", "fv.wav",       "--from", "$fv:0", "--duration",
                                      "0.05"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(allSamplesAre(cli.folder() / "fv.wav", threeVolts));
}

TEST(SetPin, PinsThatKeepNoValueAreRefusedWithTheReason)
{
    CliRunner cli;
    const CliResult result = cli.run({"--new", "--add-module", "Fixed Values", "0,0", "--as", "fv", "--set-pin",
                                      "$fv:Spare Value", "7", "--add-module", "Oscillator", "100,0", "--as", "osc",
                                      "--set-pin", "$osc:Audio Out", "1", "--save-as", "p.wirebench"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> lines = jsonLines(result.out);
    ASSERT_EQ(lines.size(), 6u) << result.out;
    EXPECT_FALSE(lines[2]["ok"].boolean);
    EXPECT_EQ(lines[2]["error"].text, "spare pin: connect it first, then set its value");
    EXPECT_FALSE(lines[4]["ok"].boolean);
    EXPECT_EQ(lines[4]["error"].text, "output pin: its value comes from the module");
    EXPECT_TRUE(lines[5]["ok"].boolean);
    EXPECT_EQ(cli.folder().read("p.wirebench").find("default=\"7\""), std::string::npos);
}
