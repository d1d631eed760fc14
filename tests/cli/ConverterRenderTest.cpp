// Wires between pins of different datatypes, rendered through the real program: the engine puts a
// converter into each wire, and the value arrives converted. Documents record with their own Wave
// Recorder in 32-bit float, so the samples are compared bit for bit.

#include "support/CliRunner.h"
#include "support/FloatWave.h"
#include "support/StrictJson.h"
#include "support/VerbArgs.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// A "Wave Recorder" "r" writing 32-bit float to `file` for `seconds`.
Args recorder(const CliRunner& cli, const std::string& file, const std::string& seconds)
{
    const std::string path = (cli.folder().path() / file).string();
    return join({add("Wave Recorder", "r"), setPin("$r:File Name", path), setPin("$r:Format", "1"),
                 setPin("$r:Time Limit", seconds)});
}

// Runs the verbs on a new document and renders it; every verb must succeed.
void renderNew(const CliRunner& cli, const Args& verbs)
{
    const CliResult result = cli.run(join({{"--new"}, verbs, {"--autorender"}}));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const JsonValue& line : jsonLines(result.out))
        ASSERT_TRUE(line["ok"].boolean) << result.out;
}

std::vector<float> recorded(const CliRunner& cli, const std::string& file, int channel = 0)
{
    const FloatWave wave = readFloatWave(cli.folder().path() / file);
    EXPECT_EQ(wave.format, 3);
    std::vector<float> samples;
    for (uint32_t bits : wave.Channel(channel))
        samples.push_back(std::bit_cast<float>(bits));
    return samples;
}

// Every sample equals `expected`.
void expectAll(const std::vector<float>& samples, float expected, const std::string& what)
{
    ASSERT_GT(samples.size(), 400u) << what;
    size_t wrong = 0;
    for (float s : samples)
        if (std::bit_cast<uint32_t>(s) != std::bit_cast<uint32_t>(expected))
            ++wrong;
    EXPECT_EQ(wrong, 0u) << what << ": first sample " << samples.front() << ", last " << samples.back() << ", expected "
                         << expected;
}
} // namespace

TEST(ConverterRender, AnIntIntoAFloatInputRendersItsValue)
{
    CliRunner cli;
    renderNew(cli,
              join({add("WB:Fixed Values_Int", "n"), add("FloatToVolts", "f"), wire("$n:0", "$f:Float In"),
                    setPin("$n:0", "7"), recorder(cli, "out.wav", "0.02"), wire("$f:Volts Out", "$r:Left (Mono)")}));
    expectAll(recorded(cli, "out.wav"), 7.0f * 0.1f, "int 7 into Float In");
}

// A value of one datatype set on a fixed-values module "v" reaches an input of another datatype,
// and from there the recorder, through the converters the engine inserts.
struct PairCase
{
    const char* name;
    Args setup;              // verbs that add and wire the modules
    const char* value;       // set on "$v:0" once it is wired (a value set on an unwired output is not kept)
    const char* recordedPin; // wired to the recorder
    float expected;
};

std::vector<PairCase> pairCases()
{
    auto value = [](const char* type) { return add(std::string("WB:Fixed Values_") + type, "v"); };
    // A feedback delay carries its own datatype from "In" to "Out": the value goes v -> d.
    auto through = [](const char* type) {
        return join({add(std::string("WB Feedback Delay - ") + type, "d"), wire("$v:0", "$d:In")});
    };
    const Args toFloatIn = join({add("FloatToVolts", "f"), setPin("$f:Smoothing", "0")});
    return {
        // into volts
        {"intToVolts", value("Int"), "7", "$v:0", 7.0f * 0.1f},
        {"boolToVolts", value("Bool"), "1", "$v:0", 0.5f},
        // into float
        {"boolToFloat", join({value("Bool"), toFloatIn, wire("$v:0", "$f:Float In")}), "1", "$f:Volts Out", 0.1f},
        {"textToFloat", join({value("Text"), toFloatIn, wire("$v:0", "$f:Float In")}), "2.5", "$f:Volts Out",
         2.5f * 0.1f},
        // into int (recorded as volts)
        {"floatToInt", join({value("Float"), through("Int")}), "2.6", "$d:Out", 3.0f * 0.1f},
        {"boolToInt", join({value("Bool"), through("Int")}), "1", "$d:Out", 0.1f},
        {"textToInt", join({value("Text"), through("Int")}), "-4", "$d:Out", -4.0f * 0.1f},
        {"voltsToInt", join({add("Fixed Values", "v"), through("Int")}), "3.4", "$d:Out", 3.0f * 0.1f},
        // into bool (recorded as volts)
        {"intToBool", join({value("Int"), through("Bool")}), "3", "$d:Out", 0.5f},
        {"floatToBool", join({value("Float"), through("Bool")}), "0.25", "$d:Out", 0.5f},
        {"textToBool", join({value("Text"), through("Bool")}), "2", "$d:Out", 0.5f},
        {"voltsToBool", join({add("Fixed Values", "v"), through("Bool")}), "5", "$d:Out", 0.5f},
        // into text (read back as a float)
        {"intToText", join({value("Int"), through("Text"), toFloatIn, wire("$d:Out", "$f:Float In")}), "12",
         "$f:Volts Out", 12.0f * 0.1f},
        {"floatToText", join({value("Float"), through("Text"), toFloatIn, wire("$d:Out", "$f:Float In")}), "0.3",
         "$f:Volts Out", 0.3f * 0.1f},
        {"boolToText", join({value("Bool"), through("Text"), toFloatIn, wire("$d:Out", "$f:Float In")}), "1",
         "$f:Volts Out", 0.1f},
    };
}

void PrintTo(const PairCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConverterPairs : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(ConverterPairs, TheValueArrivesConverted)
{
    const PairCase& c = GetParam();
    CliRunner cli;
    renderNew(cli, join({c.setup, recorder(cli, "out.wav", "0.05"), wire(c.recordedPin, "$r:Left (Mono)"),
                         setPin("$v:0", c.value)}));
    const std::vector<float> samples = recorded(cli, "out.wav");
    ASSERT_FALSE(samples.empty());
    // A feedback delay passes its value on a block later: the end of the file holds it.
    EXPECT_EQ(std::bit_cast<uint32_t>(samples.back()), std::bit_cast<uint32_t>(c.expected))
        << samples.back() << " != " << c.expected;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConverterPairs, ::testing::ValuesIn(pairCases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ConverterRender, OneIntOutputFeedsTwoFloatInputsThroughOneConverter)
{
    CliRunner cli;
    renderNew(cli, join({add("WB:Fixed Values_Int", "n"), add("FloatToVolts", "a"), add("FloatToVolts", "b"),
                         wire("$n:0", "$a:Float In"), wire("$n:0", "$b:Float In"), setPin("$n:0", "7"),
                         recorder(cli, "out.wav", "0.02"), wire("$a:Volts Out", "$r:Left (Mono)"),
                         wire("$b:Volts Out", "$r:Right")}));
    expectAll(recorded(cli, "out.wav", 0), 7.0f * 0.1f, "first input");
    expectAll(recorded(cli, "out.wav", 1), 7.0f * 0.1f, "second input");
}

TEST(ConverterRender, AnOscillatorClocksTheStepSequencerThroughItsGate)
{
    CliRunner cli;
    // Inputs 4, 5 and 6 of the sequencer carry 1, 2 and 3 V; a 440 Hz oscillator drives "Gate".
    renderNew(cli, join({add("Oscillator", "o"), add("WB StepSequencer3", "s"), wire("$o:Audio Out", "$s:Gate"),
                         add("Fixed Values", "v"), wire("$v:0", "$s:4"), wire("$v:1", "$s:5"), wire("$v:2", "$s:6"),
                         setPin("$v:0", "1"), setPin("$v:1", "2"), setPin("$v:2", "3"), recorder(cli, "out.wav", "0.1"),
                         wire("$s:Out", "$r:Left (Mono)")}));
    const std::vector<float> samples = recorded(cli, "out.wav");
    ASSERT_GT(samples.size(), 4000u);
    std::set<float> levels(samples.begin(), samples.end());
    EXPECT_TRUE(levels.count(0.1f) && levels.count(0.2f) && levels.count(0.3f)) << levels.size() << " levels";
    int steps = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        steps += samples[i] != samples[i - 1] ? 1 : 0;
    // One step per cycle: 44 cycles in 0.1 s, give or take the first.
    EXPECT_GE(steps, 40);
    EXPECT_LE(steps, 45);
}

TEST(ConverterRender, AWireBetweenDatatypesWithoutAConverterIsRefused)
{
    CliRunner cli;
    // Double has no converter to anything: the verb fails and says why.
    const CliResult result =
        cli.run({"--new", "--add-module", "WB Feedback Delay - Double", "--as", "d", "--add-module", "FloatToVolts",
                 "--as", "f", "--connect", "$d:Out", "$f:Float In"});
    EXPECT_NE(result.exitCode, 0) << result.out;
    const std::vector<JsonValue> lines = jsonLines(result.out);
    ASSERT_FALSE(lines.empty()) << result.out << result.err;
    EXPECT_EQ(lines.back()["cmd"].text, "connect");
    EXPECT_FALSE(lines.back()["ok"].boolean);
    EXPECT_NE(result.out.find("Can't connect these plug types directly"), std::string::npos) << result.out;
}
