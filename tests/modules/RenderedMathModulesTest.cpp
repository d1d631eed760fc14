// Renders through the real program: documents hold their own Wave Recorders writing 32-bit float
// files and render with autorender; the samples are read from the files bit for bit (soxi checks
// that they are valid WAVE files). Maths, logic, shapers, switches, random sources, delays and
// feedback delays make the signals their rules give.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/FloatWave.h"
#include "support/StrictJson.h"
#include "support/VerbArgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// A "Wave Recorder" writing 32-bit float to the file in the run's folder.
Args recorder(const CliRunner& cli, const std::string& alias, const std::string& file, const std::string& seconds)
{
    // The full path goes into the pin, so the file lands in the run's folder, where readRendered
    // looks for it.
    const std::string path = (cli.folder().path() / file).string();
    return join({add("Wave Recorder", alias), setPin("$" + alias + ":File Name", path),
                 setPin("$" + alias + ":Format", "1"), setPin("$" + alias + ":Time Limit", seconds)});
}

// Its alias is "t", which the wires of the tests below rely on. It must be defined before
// `square`, whose initialiser copies it.
const Args tone = add("1 KHz Tone", "t");
// The tone compared with 0 V: a 1 kHz square between -5 V and 5 V.
const Args square =
    join({tone, add("Comparator", "q"), wire("$t:Signal Out", "$q:Input A"), setPin("$q:Input B", "0")});

// Gives every alias its own suffix, so that several setups can share one document.
Args withSuffix(const Args& args, const std::string& suffix)
{
    // With suffix "7" the word after "--as" turns from "m" into "m7", and "$m:Output" turns into
    // "$m7:Output". Everything else, such as a value of "-2.3", passes through unchanged.
    Args out;
    bool isAlias = false;
    for (std::string a : args)
    {
        // This word is the alias itself if the one before it was "--as". The suffix goes before
        // the first colon in a pin reference, so the pin's name stays whole.
        if (isAlias)
            a += suffix;
        else if (a.size() > 1 && a[0] == '$')
            if (const size_t colon = a.find(':'); colon != std::string::npos)
                a.insert(colon, suffix);
        // Set after the tests above, so that it speaks about the next word.
        isAlias = a == "--as";
        out.push_back(a);
    }
    return out;
}

// Runs the verbs on a new document and renders it; every verb must succeed.
void renderNew(const CliRunner& cli, const Args& verbs, const Args& options = {})
{
    // The options come after "--autorender", because they belong to the render and not to the
    // verbs that build the document.
    Args args = join({{"--new"}, verbs, {"--autorender"}, options});
    const CliResult result = cli.run(args);
    // A failed ASSERT leaves only this helper. The calling test goes on and then fails again where
    // it reads the file.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // The program prints a JSON line per verb, so a single refused wire or pin shows up here even
    // if the render itself went through.
    for (const JsonValue& line : jsonLines(result.out))
        ASSERT_TRUE(line["ok"].boolean) << result.out;
    // A render with a feedback complaint would not be the document the test meant, so the word
    // must not appear anywhere.
    EXPECT_EQ(result.out.find("FEEDBACK"), std::string::npos);
}

// Reads a rendered file and checks its header on the way. The checks are EXPECTs because gtest's
// ASSERTs cannot be used in a function that returns a value.
FloatWave readRendered(const CliRunner& cli, const std::string& file, int channels)
{
    const FloatWave wave = readFloatWave(cli.folder().path() / file);
    // Format 3 is the WAVE code for IEEE float, the result of setting the recorder's Format pin to
    // 1.
    EXPECT_EQ(wave.format, 3);
    EXPECT_EQ(wave.bits, 32);
    EXPECT_EQ(wave.channels, channels);
    // soxi parses the header on its own, so a file that only our reader understands would fail
    // here. On an error it prints nothing to compare with.
    EXPECT_EQ(captureInFolder(cli, "soxi -c '" + file + "' 2>/dev/null"), std::to_string(channels) + "\n");
    return wave;
}

// Samples are kept as raw words so that comparisons are exact to the bit; this is for the places
// that need the number.
float asFloat(uint32_t bits)
{
    return std::bit_cast<float>(bits);
}

// ---------------------------------------------------------------------------------------------
// One document, one recorder per row

struct Row
{
    const char* name;
    const char* module;           // the module type the row shows making a signal
    Args setup;                   // verbs; the module under test is "$m"
    const char* output;           // the pin recorded
    std::optional<uint32_t> bits; // every sample, where the rules give the value; else not all zero
};

// For example, volts {"1", "2", "3"} with first input "2" joins "$v:0" to "$m:2", "$v:1" to "$m:3"
// and "$v:2" to "$m:4". The verbs that add "$m" must come earlier in the list, since the wires
// name it.
Args fixedVolts(const std::vector<const char*>& volts, const std::string& firstInput)
{
    // Fixed Values "v": output k carries volts[k] into input firstInput + k of "$m".
    Args args = add("Fixed Values", "v");
    // The input has to be given as a number, because the following inputs are counted up from it;
    // a pin name would make stoi throw.
    const int first = std::stoi(firstInput);
    // Wire first, then value: a Fixed Values output takes its value once it is wired.
    for (size_t k = 0; k < volts.size(); ++k)
        args = join({args, wire("$v:" + std::to_string(k), "$m:" + std::to_string(first + static_cast<int>(k))),
                     setPin("$v:" + std::to_string(k), volts[k])});
    return args;
}

// "$m" fed 5 V on `count` inputs from one output.
Args fiveVoltsOn(int count)
{
    // One output feeds inputs 1 to `count`, so all of them carry exactly the same level. The XOR
    // rows use this to compare two high inputs with three.
    Args args = add("Fixed Values", "v");
    for (int k = 1; k <= count; ++k)
        args = join({args, wire("$v:0", "$m:" + std::to_string(k))});
    return join({args, setPin("$v:0", "5")}); // a value is set on a wired output
}

// "$m:Gate" set true at the start by a bool value.
Args gateAtStart()
{
    // The gate is already true when rendering starts, so the sequencers and the counter see one
    // step at the very beginning and hold its result in every recorded sample.
    return join({add("WB:Fixed Values_Bool", "g"), wire("$g:0", "$m:Gate"), setPin("$g:0", "1")});
}

// Builds the table that drives the big test below. Each setup is written as if it had a document
// to itself, with "$m" as the module under test; the test adds a suffix per row, so names such as
// "v" and "s" may repeat from row to row.
std::vector<Row> rows()
{
    auto module = [](const char* type) { return add(type, "m"); };
    // Adds the module as "$m" and then sets the given pins on it, in the order listed.
    auto withPins = [&](const char* type, std::initializer_list<std::pair<const char*, const char*>> pins)
    {
        Args args = module(type);
        for (const auto& [pin, value] : pins)
            args = join({args, setPin(std::string("$m:") + pin, value)});
        return args;
    };
    // The stimulus comes first in the list, because the wire at the end needs both of its modules
    // to exist.
    auto fed = [&](const Args& stimulus, const char* type, const char* from, const char* to) {
        return join({stimulus, module(type), wire(from, std::string("$m:") + to)});
    };

    // A recorded sample is the voltage divided by ten: 2 V is 0.2, or 0x3E4CCCCD, and 5 V is 0.5,
    // or 0x3F000000. The quantiser rows pin down that halves round upwards, since 0.5 V gives 1 V
    // but -0.5 V gives 0. The clipper rows have the limits crossed: 5 V ends at Hi Limit, 2 V, and
    // 0 V at Lo Limit, 3 V. XOR is high for an odd number of high inputs, so three give 5 V and
    // two give 0.
    return {
        // Static values with the defaults unless stated.
        {"subtract", "Subtract", module("Subtract"), "$m:Output", 0x00000000},
        {"divide", "Divide", module("Divide"), "$m:Output", 0x3DCCCCCD},
        {"multiply", "Multiply", module("Multiply"), "$m:Output", 0x40CCCCCD},
        {"levelAdj", "Level Adj", module("Level Adj"), "$m:Output", 0x3F23D70B},
        {"ringModulator", "Ring Modulator", module("Ring Modulator"), "$m:Output", 0x3F23D70B},
        {"comparator", "Comparator", module("Comparator"), "$m:Output", 0xBF000000},
        {"comparator9V", "Comparator", withPins("Comparator", {{"Input A", "9"}}), "$m:Output", 0x3F000000},
        {"and", "AND Gate", module("AND Gate"), "$m:Output", 0x3F000000},
        {"nor", "NOR Gate", module("NOR Gate"), "$m:Output", 0x3F000000},
        {"not", "NOT Gate", module("NOT Gate"), "$m:Signal Out", 0x3F000000},
        {"or", "OR Gate", module("OR Gate"), "$m:Output", 0x00000000},
        {"nand", "NAND Gate", module("NAND Gate"), "$m:Output", 0x00000000},
        {"xor", "XOR Gate", module("XOR Gate"), "$m:Output", 0x00000000},
        {"floorMinus2_3", "Floor", withPins("Floor", {{"Signal in", "-2.3"}}), "$m:Signal Out", 0xBE99999A},
        {"ceilMinus2_3", "Ceil", withPins("Ceil", {{"Signal in", "-2.3"}}), "$m:Signal Out", 0xBE4CCCCD},
        {"ceil2", "Ceil", withPins("Ceil", {{"Signal in", "2"}}), "$m:Signal Out", 0x3E99999A},
        {"floorMinus0_5", "Floor", withPins("Floor", {{"Signal in", "-0.5"}}), "$m:Signal Out", 0xBDCCCCCD},
        {"quantise0_26", "Quantiser", withPins("Quantiser", {{"Signal In", "0.26"}}), "$m:Signal Out", 0x00000000},
        {"quantise0_5", "Quantiser", withPins("Quantiser", {{"Signal In", "0.5"}}), "$m:Signal Out", 0x3DCCCCCD},
        {"quantiseMinus0_5", "Quantiser", withPins("Quantiser", {{"Signal In", "-0.5"}}), "$m:Signal Out", 0x0},
        {"quantiseMinus0_6", "Quantiser", withPins("Quantiser", {{"Signal In", "-0.6"}}), "$m:Signal Out", 0xBDCCCCCD},
        {"clipper5", "Clipper", withPins("Clipper", {{"Hi Limit", "2"}, {"Lo Limit", "3"}, {"Signal In", "5"}}),
         "$m:Signal Out", 0x3E4CCCCD},
        {"clipper0", "Clipper", withPins("Clipper", {{"Hi Limit", "2"}, {"Lo Limit", "3"}, {"Signal In", "0"}}),
         "$m:Signal Out", 0x3E99999A},
        {"xorThree", "XOR Gate", join({module("XOR Gate"), fiveVoltsOn(3)}), "$m:Output", 0x3F000000},
        {"xorTwo", "XOR Gate", join({module("XOR Gate"), fiveVoltsOn(2)}), "$m:Output", 0x00000000},
        {"switchManyToOne", "Switch (Many->1)",
         join({withPins("Switch (Many->1)", {{"Choice", "1"}}), fixedVolts({"1", "2", "3"}, "2")}), "$m:Output",
         0x3E4CCCCD},
        {"random", "random", module("random"), "$m:Output", 0x3A980130}, // 38 / 32767: the first draw
        {"rectifier", "Rectifier", withPins("Rectifier", {{"Signal in", "-3"}}), "$m:Signal Out", 0x3E99999A},
        // 2.5 V on a float feedback delay outside any loop reaches the recorder as 0.25.
        {"feedbackFloat", "WB Feedback Delay - Float",
         join({module("WB Feedback Delay - Float"), add("WB:Fixed Values_Float", "v"), wire("$v:0", "$m:In"),
               setPin("$v:0", "2.5")}),
         "$m:Out", 0x3E800000},
        // 2 on an int feedback delay chooses the third input (3 V) of a switch.
        {"feedbackInt", "WB Feedback Delay - Int",
         join({add("WB:Fixed Values_Int", "n"), module("WB Feedback Delay - Int"), add("WB Int To List", "l"),
               add("Switch (Many->1)", "s"), add("Fixed Values", "v"), wire("$v:0", "$s:2"), wire("$v:1", "$s:3"),
               wire("$v:2", "$s:4"), setPin("$v:0", "1"), setPin("$v:1", "2"), setPin("$v:2", "3"),
               wire("$n:0", "$m:In"), setPin("$n:0", "2"), wire("$m:Out", "$l:Signal in"),
               wire("$l:List Out", "$s:Choice")}),
         "$s:Output", 0x3E99999A},

        // A gate set true at the start steps to the second input (2 V) and counts to 1.
        {"stepSequencer2", "WB StepSequencer2",
         join({module("WB StepSequencer2"), fixedVolts({"1", "2", "3"}, "3"), gateAtStart()}), "$m:Out", 0x3E4CCCCD},
        {"stepSequencer3", "WB StepSequencer3",
         join({module("WB StepSequencer3"), fixedVolts({"1", "2", "3"}, "4"), gateAtStart()}), "$m:Out", 0x3E4CCCCD},
        {"integerCounter", "WB Integer Counter2",
         join({module("WB Integer Counter2"), gateAtStart(), add("WB Int To List", "l"), add("Switch (Many->1)", "s"),
               add("Fixed Values", "v"), wire("$v:0", "$s:2"), wire("$v:1", "$s:3"), setPin("$v:0", "1"),
               setPin("$v:1", "2"), wire("$m:Out", "$l:Signal in"), wire("$l:List Out", "$s:Choice")}),
         "$s:Output", 0x3E4CCCCD},

        // Signals under a stimulus.
        {"randomVoltage", "WB Random Voltage", module("WB Random Voltage"), "$m:Output", {}},
        {"subtractTone", "Subtract", fed(tone, "Subtract", "$t:Signal Out", "Input 1"), "$m:Output", {}},
        {"orSquare", "OR Gate", fed(square, "OR Gate", "$q:Output", "1"), "$m:Output", {}},
        {"nandSquare", "NAND Gate", fed(square, "NAND Gate", "$q:Output", "1"), "$m:Output", {}},
        {"cleanerTone",
         "Denormal Cleaner",
         fed(tone, "Denormal Cleaner", "$t:Signal Out", "Signal in"),
         "$m:Signal Out",
         {}},
        {"binaryCounter", "Binary Counter", fed(square, "Binary Counter", "$q:Output", "Clock"), "$m:B0", {}},
        {"shiftRegister",
         "Shift Register",
         join({fed(square, "Shift Register", "$q:Output", "Clock"), setPin("$m:Input", "5")}),
         "$m:B0",
         {}},
        {"decadeCounter", "Decade Counter", fed(square, "Decade Counter", "$q:Output", "Clock"), "$m:B1", {}},
        {"stepCounter",
         "Step Counter",
         join({fed(square, "Step Counter", "$q:Output", "Clock"), add("Rectifier", "x"), wire("$m:2", "$x:0")}),
         "$m:3",
         {}},
        {"stepCounter2",
         "Step Counter2",
         join({fed(square, "Step Counter2", "$q:Output", "Clock"), add("Rectifier", "x"), wire("$m:2", "$x:0")}),
         "$m:3",
         {}},
        {"monostable", "Monostable", withPins("Monostable", {{"Signal in", "10"}}), "$m:Signal Out", {}},
        {"peakFollower",
         "Peak Follower",
         fed(tone, "Peak Follower", "$t:Signal Out", "Signal in"),
         "$m:Signal Out",
         {}},
        {"sampleAndHold",
         "Sample and Hold",
         join({fed(square, "Sample and Hold", "$q:Output", "Hold"), wire("$t:Signal Out", "$m:Audio")}),
         "$m:Output",
         {}},
        {"switchOneToMany", "Switch (1->Many)", fed(tone, "Switch (1->Many)", "$t:Signal Out", "Input"), "$m:2", {}},
        {"delay",
         "Delay",
         join({fed(tone, "Delay", "$t:Signal Out", "Signal In"), setPin("$m:Delay Time (secs)", "0.001")}),
         "$m:Signal Out",
         {}},
        {"delay2",
         "Delay2",
         join({fed(tone, "Delay2", "$t:Signal Out", "Signal In"), setPin("$m:Delay Time (secs)", "0.001")}),
         "$m:Signal Out",
         {}},
        {"feedbackDelay",
         "Feedback Delay",
         fed(tone, "Feedback Delay", "$t:Signal Out", "Audio In"),
         "$m:Audio Out",
         {}},
    };
}

// Puts every row into one document and renders it once, then reads one file per row. It ends by
// checking that each listed module type has made a signal in some row or is named as shown
// elsewhere.
TEST(RenderedMathModules, EveryModuleMakesItsSignalAndStaticValuesAreExact)
{
    CliRunner cli;
    const std::vector<Row> table = rows();
    Args verbs;
    for (size_t i = 0; i < table.size(); ++i)
    {
        // The row's index keeps both the aliases and the file names apart: row 3 records through
        // "r3" into "row3.wav".
        const std::string suffix = std::to_string(i);
        // The recorder gets its suffix directly in its alias, while the setup and the last wire
        // get theirs from withSuffix, which turns "$r" into the same name. The wire must come
        // last, after both of its ends exist.
        verbs = join({verbs, recorder(cli, "r" + suffix, "row" + suffix + ".wav", "0.05"),
                      withSuffix(table[i].setup, suffix), withSuffix(wire(table[i].output, "$r:Left (Mono)"), suffix)});
    }
    renderNew(cli, verbs);

    // Collects module types rather than row names, so one sounding row is enough for a type that
    // has several.
    std::set<std::string> sounding;
    for (size_t i = 0; i < table.size(); ++i)
    {
        const Row& row = table[i];
        SCOPED_TRACE(row.name);
        const FloatWave wave = readRendered(cli, "row" + std::to_string(i) + ".wav", 1);
        // 0.05 s at 44.1 kHz is about 2205 samples. The lower limit keeps a file that was cut
        // short from passing the loop below with few or no samples.
        ASSERT_GE(wave.words.size(), 2000u);
        if (row.bits)
        {
            // Every sample is compared, including the first, so a static module may not need time
            // to reach its value. The comparison is on bits: a negative zero fails where
            // 0x00000000 is expected.
            for (size_t k = 0; k < wave.words.size(); ++k)
                ASSERT_EQ(wave.words[k], *row.bits) << k;
        }
        const bool allZero = std::all_of(wave.words.begin(), wave.words.end(), [](uint32_t w) { return w == 0; });
        // Rows without a fixed value only have to differ from silence; their exact shape is not
        // checked here.
        if (!row.bits)
        {
            EXPECT_FALSE(allZero);
        }
        // A row whose right answer is zero proves nothing about sounding. That is why Subtract,
        // with 0 at its defaults, has a second row fed by the tone.
        if (!allZero)
            sounding.insert(row.module);
    }

    // Every module type of these families is shown making a signal, but for these:
    const std::set<std::string> shownElsewhere = {
        // The engine flushes denormal arithmetic to zero, so no patch feeds it one: the module tests
        // give it 1e-40 directly.
        "Denormal Detector",
        // Never runs, by design.
        "WB: Cancellation Helper",
        // A text delay is shown by the file name it carries (below); no built-in module sends MIDI,
        // double, int64 or blob values into sound, or shows a bool, so the module tests carry their
        // values through engine loops.
        "WB Feedback Delay - Text", "Feedback Delay - MIDI", "WB Feedback Delay - Double", "WB Feedback Delay - Int64",
        "WB Feedback Delay - Blob", "WB Feedback Delay - Bool"};
    // Written out by hand instead of taken from the table, so that deleting a type's only sounding
    // row makes the test fail with the type's name.
    const char* const families[] = {"Denormal Detector",
                                    "Denormal Cleaner",
                                    "Ceil",
                                    "Floor",
                                    "Rectifier",
                                    "NOT Gate",
                                    "Subtract",
                                    "Multiply",
                                    "Divide",
                                    "Ring Modulator",
                                    "Level Adj",
                                    "Quantiser",
                                    "AND Gate",
                                    "NAND Gate",
                                    "OR Gate",
                                    "NOR Gate",
                                    "XOR Gate",
                                    "Binary Counter",
                                    "Shift Register",
                                    "Decade Counter",
                                    "Step Counter",
                                    "Step Counter2",
                                    "WB StepSequencer2",
                                    "WB StepSequencer3",
                                    "WB Integer Counter2",
                                    "Clipper",
                                    "Comparator",
                                    "Monostable",
                                    "Peak Follower",
                                    "Sample and Hold",
                                    "Switch (1->Many)",
                                    "Switch (Many->1)",
                                    "random",
                                    "WB Random Voltage",
                                    "Delay",
                                    "Delay2",
                                    "Feedback Delay",
                                    "Feedback Delay - MIDI",
                                    "WB Feedback Delay - Float",
                                    "WB Feedback Delay - Int",
                                    "WB Feedback Delay - Text",
                                    "WB Feedback Delay - Double",
                                    "WB Feedback Delay - Bool",
                                    "WB Feedback Delay - Int64",
                                    "WB Feedback Delay - Blob",
                                    "WB: Cancellation Helper"};
    // A new type in the list needs either a row that gives a signal that is not zero or an entry,
    // with its reason, in `shownElsewhere`.
    for (const char* type : families)
        EXPECT_TRUE(sounding.count(type) || shownElsewhere.count(type)) << type << " was not shown sounding";
}

TEST(RenderedMathModules, ATextFeedbackDelayCarriesTheRecordersFileName)
{
    CliRunner cli;
    const std::string named = (cli.folder().path() / "named.wav").string();
    // The recorder is built by hand here because recorder() would set the File Name pin, which in
    // this patch must get its text only through the delay.
    renderNew(cli,
              join({add("Wave Recorder", "r"), setPin("$r:Format", "1"), setPin("$r:Time Limit", "0.01"), tone,
                    add("WB:Fixed Values_Text", "n"), add("WB Feedback Delay - Text", "f"), wire("$n:0", "$f:In"),
                    setPin("$n:0", named), wire("$f:Out", "$r:File Name"), wire("$t:Signal Out", "$r:Left (Mono)")}));
    // Finding the file under this name is the actual proof: the text has passed the delay in time
    // for the recorder to use it.
    const FloatWave wave = readRendered(cli, "named.wav", 1);
    EXPECT_FALSE(wave.words.empty());
}

// ---------------------------------------------------------------------------------------------
// Delays

TEST(RenderedDelays, DelayTwoDelaysTheToneByItsTimeAndDelayByItsDefault)
{
    CliRunner cli;
    // The tone goes both through the delay and straight into the right channel, so each file
    // carries its own reference and no other render has to be lined up with it.
    renderNew(cli,
              join({recorder(cli, "r", "delay2.wav", "0.3"), tone, add("Delay2", "d"),
                    setPin("$d:Delay Time (secs)", "0.01"), wire("$t:Signal Out", "$d:Signal In"),
                    wire("$d:Signal Out", "$r:Left (Mono)"), wire("$t:Signal Out", "$r:Right"),
                    recorder(cli, "s", "delay.wav", "0.3"), add("Delay", "e"), wire("$t:Signal Out", "$e:Signal In"),
                    wire("$e:Signal Out", "$s:Left (Mono)"), wire("$t:Signal Out", "$s:Right")}));

    struct Case
    {
        const char* file;
        size_t delay;
    };
    // At 44.1 kHz, 0.01 s is 441 samples. "Delay" is left at its default time, which comes to
    // 11025 samples, a quarter of a second.
    for (const Case c : {Case{"delay2.wav", 441}, Case{"delay.wav", 11025}})
    {
        SCOPED_TRACE(c.file);
        const FloatWave wave = readRendered(cli, c.file, 2);
        const auto out = wave.Channel(0);
        const auto in = wave.Channel(1);
        // The file of 0.3 s has about 13230 samples, enough to pass even the longer delay. Without
        // this check the loop could end while it was still comparing silence.
        ASSERT_GT(out.size(), c.delay + 100);
        // Silence up to the delay time, then the input word for word: for 441, output 441 is input
        // 0. The condition also keeps k - c.delay from wrapping below zero.
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ(out[k], k < c.delay ? 0u : in[k - c.delay]) << k;
    }
}

TEST(RenderedDelays, HalfFeedbackOfTenVoltsEndsAtExactlyTwo)
{
    CliRunner cli;
    // 10 V is a level of 1 and a feedback of 5 is a factor of one half, so the output climbs 1,
    // 1.5, 1.75 and so on towards 2. One round takes 441 samples, which gives about 50 rounds in
    // the 0.5 s recorded. After 24 rounds the sum is one float step below 2, and the next round
    // lands on it, so the last sample can be compared exactly.
    renderNew(cli, join({recorder(cli, "r", "feedback.wav", "0.5"), add("Delay2", "d"),
                         setPin("$d:Delay Time (secs)", "0.01"), setPin("$d:Signal In", "10"),
                         setPin("$d:Feedback", "5"), wire("$d:Signal Out", "$r:Left (Mono)")}));
    const FloatWave wave = readRendered(cli, "feedback.wav", 1);
    ASSERT_FALSE(wave.words.empty());
    EXPECT_EQ(wave.words.back(), std::bit_cast<uint32_t>(2.0f));
}

// ---------------------------------------------------------------------------------------------
// Feedback loops

// Tone -> Subtract "Input 1"; Subtract "Output" -> "f" -> "Input 2", where "f" is a feedback delay
// or a plain module.
Args loop(bool withDelay)
{
    // Both variants use the alias "f" and close the loop between the same two Subtract pins. They
    // differ only in the module type and its pin names, so the delay alone decides whether the
    // loop is accepted.
    const Args closing =
        withDelay
            ? join({add("Feedback Delay", "f"), wire("$f:Audio Out", "$s:Input 2"), wire("$s:Output", "$f:Audio In")})
            : join({add("Level Adj", "f"), wire("$f:Output", "$s:Input 2"), wire("$s:Output", "$f:Input 1")});
    // `closing` has wires to "$s" and therefore has to follow the verb that adds it.
    return join({tone, add("Subtract", "s"), wire("$t:Signal Out", "$s:Input 1"), closing});
}

TEST(RenderedFeedback, ALoopThroughAFeedbackDelayRendersWithOneBlockOfDelay)
{
    CliRunner cli;
    // Left is the loop's output and right the tone that enters it, which is all that is needed to
    // work the loop out again below.
    renderNew(cli, join({recorder(cli, "r", "loop.wav", "0.1"), loop(true), wire("$s:Output", "$r:Left (Mono)"),
                         wire("$t:Signal Out", "$r:Right")}));
    const FloatWave wave = readRendered(cli, "loop.wav", 2);
    const auto x = wave.Channel(0);
    const auto t = wave.Channel(1);
    ASSERT_GT(x.size(), 4000u);
    for (size_t k = 0; k < x.size(); ++k)
    {
        // The delay gives back the output of one block, 96 samples, earlier. Sample 95 is
        // therefore the plain tone, and sample 96 is tone 96 minus output 0.
        const float before = k >= 96 ? asFloat(x[k - 96]) : 0.0f;
        // The subtraction is done in float and compared by its bits, so a shift by even one
        // sample, or different rounding, shows up at once.
        ASSERT_EQ(x[k], std::bit_cast<uint32_t>(asFloat(t[k]) - before)) << k;
    }
}

TEST(RenderedFeedback, TheSameLoopWithoutTheDelayIsStillRefused)
{
    CliRunner cli;
    // The program is run directly, because renderNew demands that every verb succeeds and that no
    // feedback is reported.
    const CliResult result = cli.run(join({{"--new"},
                                           recorder(cli, "r", "refused.wav", "0.1"),
                                           loop(false),
                                           wire("$s:Output", "$r:Left (Mono)"),
                                           {"--autorender"}}));
    EXPECT_NE(result.out.find("FEEDBACK"), std::string::npos) << result.out;
    const auto lines = jsonLines(result.out);
    // Must come before the calls to back(), which have no meaning on an empty list.
    ASSERT_FALSE(lines.empty());
    // The last line has to belong to the render. This shows that the verbs before it were carried
    // out and that the refusal came at render time, not when the loop was wired.
    EXPECT_EQ(lines.back()["cmd"].text, "autorender");
    EXPECT_FALSE(lines.back()["ok"].boolean);
}

TEST(RenderedFeedback, ADelayOutsideALoopIsAPlainWireAndReportsNoDelay)
{
    CliRunner cli;
    // Both renders go into the same folder under different names, so the two files can be compared
    // afterwards. The first is the reference, with the tone wired straight to the recorder.
    renderNew(cli, join({recorder(cli, "r", "wire.wav", "0.05"), tone, wire("$t:Signal Out", "$r:Left (Mono)")}));
    renderNew(cli, join({recorder(cli, "r", "delayed.wav", "0.05"), tone, add("Feedback Delay", "f"),
                         wire("$t:Signal Out", "$f:Audio In"), wire("$f:Audio Out", "$r:Left (Mono)"),
                         recorder(cli, "u", "delaytime.wav", "0.05"), wire("$f:Delay Time Out", "$u:Left (Mono)")}));
    // The whole files are compared, header included, so the delay may not change the length or
    // shift the tone by a sample.
    EXPECT_EQ(fileBytes(cli.folder().path() / "delayed.wav"), fileBytes(cli.folder().path() / "wire.wav"));
    // cmp reads the files by itself and fails if one cannot be opened, so "same" is printed only
    // for two files that exist and match.
    EXPECT_EQ(captureInFolder(cli, "cmp wire.wav delayed.wav && echo same"), "same\n");
    const FloatWave delayTime = readRendered(cli, "delaytime.wav", 1);
    ASSERT_FALSE(delayTime.words.empty());
    // Outside a loop nothing is held back, so the reported time must be exactly zero in every
    // sample.
    for (uint32_t w : delayTime.words)
        ASSERT_EQ(w, 0u);
}

TEST(RenderedFeedback, InsideALoopTheDelayTimeIsOneBlockInMilliseconds)
{
    CliRunner cli;
    // At 48 kHz a block of 96 samples lasts exactly 2 ms, recorded as 0.2 by the usual tenth. At
    // 44.1 kHz it would be about 2.18 ms, a less handy value.
    renderNew(
        cli,
        join({recorder(cli, "r", "delaytime.wav", "0.05"), loop(true), wire("$f:Delay Time Out", "$r:Left (Mono)")}),
        {"--rate", "48000"});
    const FloatWave wave = readRendered(cli, "delaytime.wav", 1);
    ASSERT_FALSE(wave.words.empty());
    // Only the last sample is checked, so the test says nothing about the value at the very start
    // of the render.
    EXPECT_EQ(wave.words.back(), 0x3E4CCCCDu); // 2.0 ms: 96 samples at 48 kHz
}

// ---------------------------------------------------------------------------------------------
// Clocked logic, Monostable, random

TEST(RenderedClockedLogic, TheHighStepMovesOnEveryRisingEdgeOfTheSquare)
{
    CliRunner cli;
    // A recorder takes two channels, so the three step outputs and the clock are spread over two
    // files. Both are written by the same render, so sample k is the same moment in each.
    renderNew(cli, join({square, add("Step Counter2", "c"), wire("$q:Output", "$c:Clock"),
                         recorder(cli, "r", "steps01.wav", "0.05"), recorder(cli, "u", "steps2q.wav", "0.05"),
                         wire("$c:2", "$r:Left (Mono)"), wire("$c:3", "$r:Right"), wire("$c:4", "$u:Left (Mono)"),
                         wire("$q:Output", "$u:Right")}));
    const FloatWave first = readRendered(cli, "steps01.wav", 2);
    const FloatWave second = readRendered(cli, "steps2q.wav", 2);
    // Put in the order of the counter's outputs, so that the index is the number of the step.
    const std::vector<std::vector<uint32_t>> outs{first.Channel(0), first.Channel(1), second.Channel(0)};
    const auto clock = second.Channel(1);
    ASSERT_GT(clock.size(), 2000u);
    ASSERT_EQ(asFloat(clock[0]), 0.5f); // high from the first sample: that edge is not counted

    // The first output is high before any counted edge, hence the start at 0.
    int expected = 0;
    int edges = 0;
    for (size_t k = 0; k < clock.size(); ++k)
    {
        // The square is 0.5 when high, so an edge is a sample at exactly 0.5 after one that is
        // not. The check for k > 0 keeps the first sample, which has none before it, from being
        // counted.
        if (k > 0 && asFloat(clock[k]) == 0.5f && asFloat(clock[k - 1]) != 0.5f)
        {
            // Three outputs are wired, so the high step runs 0, 1, 2 and returns to 0. It moves
            // before the check below, because the counter must answer in the very sample of the
            // edge.
            expected = (expected + 1) % 3;
            ++edges;
        }
        // Exactly one output may be high at any sample; the other two must be at zero, not merely
        // low.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(asFloat(outs[i][k]), i == expected ? 0.5f : 0.0f) << "output " << i << " sample " << k;
    }
    // 0.05 s of a 1 kHz square has about 50 periods. Without this limit a clock that never moved
    // would pass the loop above.
    EXPECT_GT(edges, 40);
}

TEST(RenderedMonostable, APulseOfATenthOfASecondAndOfOneSample)
{
    CliRunner cli;
    // The input stands at 10 V from the start, so each Monostable fires once, at sample 0, and
    // must not fire again while the input stays high.
    renderNew(cli, join({recorder(cli, "r", "pulse.wav", "0.2"), add("Monostable", "m"), setPin("$m:Signal in", "10"),
                         setPin("$m:Pulse Length (ds)", "1"), wire("$m:Signal Out", "$r:Left (Mono)"),
                         recorder(cli, "s", "short.wav", "0.2"), add("Monostable", "n"), setPin("$n:Signal in", "10"),
                         setPin("$n:Pulse Length (ds)", "0"), wire("$n:Signal Out", "$s:Left (Mono)")}));
    struct Case
    {
        const char* file;
        size_t length;
    };
    // One decisecond is 4410 samples at 44.1 kHz. A pulse length of 0 does not remove the pulse
    // but leaves it one sample long.
    for (const Case c : {Case{"pulse.wav", 4410}, Case{"short.wav", 1}})
    {
        SCOPED_TRACE(c.file);
        const FloatWave wave = readRendered(cli, c.file, 1);
        // 0.2 s is about 8820 samples, so the longer pulse is followed by as much silence again,
        // which is where a second pulse would show.
        ASSERT_GT(wave.words.size(), 8000u);
        for (size_t k = 0; k < wave.words.size(); ++k)
            ASSERT_EQ(asFloat(wave.words[k]), k < c.length ? 0.5f : 0.0f) << k;
    }
}

TEST(RenderedRandom, ADocumentRendersTheSameValuesEveryTime)
{
    CliRunner cli;
    const std::string document = (cli.folder().path() / "random.wirebench").string();
    // This run only builds and saves the document. The renders come from loading the saved file,
    // so they cannot depend on anything left over from building it.
    const CliResult saved = cli.run(join({{"--new"},
                                          recorder(cli, "r", "random.wav", "0.05"),
                                          add("random", "m"),
                                          add("WB Random Voltage", "w"),
                                          wire("$m:Output", "$r:Left (Mono)"),
                                          wire("$w:Output", "$r:Right"),
                                          {"--save-as", document}}));
    ASSERT_EQ(saved.exitCode, 0) << saved.out;

    std::vector<std::string> renders;
    for (int run = 0; run < 2; ++run)
    {
        // Each render is a new run of the program, so the random sources start afresh. Both write
        // to the same random.wav, which is why its bytes are taken inside the loop before the next
        // run replaces them.
        const CliResult result = cli.run({document, "--autorender"});
        ASSERT_EQ(result.exitCode, 0) << result.out;
        renders.push_back(fileBytes(cli.folder().path() / "random.wav"));
    }
    // Compared as whole files, which covers both random sources at once, one in each channel.
    EXPECT_EQ(renders[0], renders[1]);
    const FloatWave wave = readRendered(cli, "random.wav", 2);
    const auto older = wave.Channel(0);
    const auto sdk = wave.Channel(1);
    ASSERT_FALSE(older.empty());
    // The older module's first value is known exactly: it is 38 / 32767, about 0.00116, the same
    // word as in the table above.
    EXPECT_EQ(older.front(), 0x3A980130u);
    // The other source has no fixed value to compare with here, so its last sample only has to lie
    // strictly between 0 and 1.
    EXPECT_GT(asFloat(sdk.back()), 0.0f);
    EXPECT_LT(asFloat(sdk.back()), 1.0f);
}
} // namespace
