// The option and verb grammar, case by case, on argument lists written as the
// user types them.

#include "cli/CommandLineParser.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace
{
// Checks parseCommandLine by its whole result: verbs with completed arguments, aliases, flags and
// document path, and then the leading-number parsers by themselves. A table row is typed as one
// line, cut into tokens by split(), and handed to expectParse(), which puts a program path in
// front again. Lines are cut at white space with no quoting, so a test that needs an argument that
// is empty or has a space in it must pass its own list.
std::vector<std::string> tokens(const std::string& line)
{
    std::vector<std::string> result{"WirebenchCL"};
    std::istringstream in(line);
    for (std::string token; in >> token;)
        result.push_back(token);
    return result;
}

// Verbs are compared in the order the parser stores them, which is not always the order typed: a
// document name without an option becomes a "load" ahead of the rest, so "/new /song.wirebench"
// gives load, then new.
struct ExpectedVerb
{
    std::string verb;
    // The full list after defaults, with omitted values in their places. For render-audio these
    // are file, from, duration, rate and from-r: "--from-r 3:1 --from 2:0 --from 4:0" gives "4:0",
    // two empty strings and "3:1", the later --from having replaced the earlier.
    std::vector<std::string> arguments;
    // Set by --as on the verb before it. A second --as replaces the first, so "--as a --as b"
    // leaves "b", and without a verb before it the name is dropped.
    std::string alias;
};

struct ParserCase
{
    std::vector<std::string> args; // the program path is added in front
    std::vector<ExpectedVerb> verbs;
    // Depends on the verbs: loading, screenshots, exports and --autorender leave it off, while one
    // verb such as new, dump or connect turns it on for the whole line.
    bool jsonMode;
    // Also set without --quiet: a screenshot turns it on, and so does the line with the --autosave
    // exports, while --upgrade alone does not.
    bool quiet;
    // The first document named without an option wins, even over an earlier --load: "--load
    // a.wirebench b.wirebench" gives "b.wirebench".
    std::string documentPath;
};

// The brackets show where each token begins and ends in a failure message.
std::string describe(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += "[" + a + "] ";
    return text;
}

void expectParse(const ParserCase& c)
{
    std::vector<std::string> args{"WirebenchCL"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandLineOptions options = parseCommandLine(args);
    SCOPED_TRACE(describe(c.args));
    // Fatal because the loop indexes the parsed verbs by the expected count. It returns from this
    // function only, so the remaining rows of the table still run.
    ASSERT_EQ(options.verbs.size(), c.verbs.size());
    for (std::size_t i = 0; i < c.verbs.size(); ++i)
    {
        EXPECT_EQ(options.verbs[i].verb, c.verbs[i].verb) << i;
        EXPECT_EQ(options.verbs[i].arguments, c.verbs[i].arguments) << i;
        EXPECT_EQ(options.verbs[i].alias, c.verbs[i].alias) << i;
    }
    EXPECT_EQ(options.jsonMode, c.jsonMode);
    EXPECT_EQ(options.quiet, c.quiet);
    EXPECT_EQ(options.documentPath, c.documentPath);
}

std::vector<std::string> split(const char* line)
{
    auto all = tokens(line);
    all.erase(all.begin());
    return all;
}
} // namespace

// A token that no option takes counts as a document if it has a dot in it; "song" and "-" are
// ignored. A verb that lacks a required argument is dropped and its tokens are read afresh, so
// "--connect 1:0.5" ends as a load of "1:0.5", while "--connect 1:0" gives nothing.
TEST(CommandLineParser, EdgeCasesOfTheGrammar)
{
    // The upper limit of --scale, as it is written into the argument list: 100 and inf both end
    // here. The lower limit is 0.1, where 0.01 and nan end. Text that cannot be read as a float,
    // such as "abc" or the overflowing "1e999", leaves the default of 1.
    const std::string sixteen = "16.000000";
    // Options may begin with dashes, a slash or a mixture, as in "-/quiet", but their case counts:
    // "--Quiet" is ignored. An optional value is not taken if it begins with '-', so "--add-module
    // Osc -5,10" falls back to "0,0"; "--at -5,10" is the way to give a negative position. An
    // option at the end of the line without its value changes nothing.
    const ParserCase cases[] = {
        {split("song.wirebench --dump out.json"),
         {{"load", {"song.wirebench"}, ""}, {"dump", {"out.json"}, ""}},
         true,
         false,
         "song.wirebench"},
        {split("--load a.wirebench b.wirebench"),
         {{"load", {"b.wirebench"}, ""}, {"load", {"a.wirebench"}, ""}},
         false,
         false,
         "b.wirebench"},
        {split("a.wirebench b.wirebench"), {{"load", {"a.wirebench"}, ""}}, false, false, "a.wirebench"},
        {split("/home/me/song.wirebench --dump /tmp/out.json"),
         {{"load", {"/home/me/song.wirebench"}, ""}, {"dump", {"/tmp/out.json"}, ""}},
         true,
         false,
         "/home/me/song.wirebench"},
        {split("/new /song.wirebench"),
         {{"load", {"/song.wirebench"}, ""}, {"new", {}, ""}},
         true,
         false,
         "/song.wirebench"},
        {split("song - --new"), {{"new", {}, ""}}, true, false, ""},
        {split("--as osc"), {}, false, false, ""},
        {split("--add-module Oscillator 100,200 --as osc"),
         {{"add-module", {"Oscillator", "100,200"}, "osc"}},
         true,
         false,
         ""},
        {split("--add-module Oscillator --as a --as b"), {{"add-module", {"Oscillator", "0,0"}, "b"}}, true, false, ""},
        {split("--add-module Oscillator --quiet"), {{"add-module", {"Oscillator", "0,0"}, ""}}, true, true, ""},
        {split("--screenshot out.png --scale 100 --white"),
         {{"screenshot", {"out.png", "structure", "1", sixteen, "0", "0"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot out.png --scale abc"),
         {{"screenshot", {"out.png", "structure", "0", "1.000000", "0", "0"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot out.png --scale 0.01"),
         {{"screenshot", {"out.png", "structure", "0", "0.100000", "0", "0"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot out.png --scale inf"),
         {{"screenshot", {"out.png", "structure", "0", sixteen, "0", "0"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot out.png --scale 1e999"),
         {{"screenshot", {"out.png", "structure", "0", "1.000000", "0", "0"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot out.png --scale nan"),
         {{"screenshot", {"out.png", "structure", "0", "0.100000", "0", "0"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot out.png --view browser --include-properties /include-browser --scale 2.5 -transparent"),
         {{"screenshot", {"out.png", "browser", "1", "2.500000", "1", "1"}, ""}},
         false,
         true,
         ""},
        {split("--screenshot"), {}, false, false, ""},
        {split("--render-audio out.wav --from 12:0 --duration 2 --rate 48000"),
         {{"render-audio", {"out.wav", "12:0", "2", "48000", ""}, ""}},
         true,
         false,
         ""},
        {split("--render-audio out.wav --from-r 3:1 --from 2:0 --from 4:0"),
         {{"render-audio", {"out.wav", "4:0", "", "", "3:1"}, ""}},
         true,
         false,
         ""},
        {split("--render-audio out.wav --duration"),
         {{"render-audio", {"out.wav", "", "", "", ""}, ""}},
         true,
         false,
         ""},
        {split("--autorender --rate 48000 --rate 44100"), {{"autorender", {"44100"}, ""}}, false, false, ""},
        {split("--autorender"), {{"autorender", {""}, ""}}, false, false, ""},
        {split("--Quiet"), {}, false, false, ""},
        {split("/quiet"), {}, false, true, ""},
        {split("-/quiet --"), {}, false, true, ""},
        {split("--add-module Osc -5,10"), {{"add-module", {"Osc", "0,0"}, ""}}, true, false, ""},
        {split("--add-module Osc --at -5,10"), {{"add-module", {"Osc", "-5,10"}, ""}}, true, false, ""},
        {split("--add-module Osc /at"), {{"add-module", {"Osc", "0,0"}, ""}}, true, false, ""},
        {split("--add-module"), {}, false, false, ""},
        {split("--load x.wirebench"), {{"load", {"x.wirebench"}, ""}}, false, false, "x.wirebench"},
        {split("--load x.wirebench --new"),
         {{"load", {"x.wirebench"}, ""}, {"new", {}, ""}},
         true,
         false,
         "x.wirebench"},
        // Required arguments are taken as they stand, a leading '-' included.
        {split("--connect -1:0 --2:1 --set-pin $a:Gain -3"),
         {{"connect", {"-1:0", "--2:1"}, ""}, {"set-pin", {"$a:Gain", "-3"}, ""}},
         true,
         false,
         ""},
        {split("--connect 1:0"), {}, false, false, ""},
        {split("--connect 1:0.5"), {{"load", {"1:0.5"}, ""}}, false, false, "1:0.5"},
        {split("--autosavevst3 --autosavejuce --upgrade"),
         {{"export-plugin", {"3"}, ""}, {"export-plugin", {"4"}, ""}, {"export-plugin", {"5"}, ""}},
         false,
         true,
         ""},
        {split("--upgrade"), {{"export-plugin", {"5"}, ""}}, false, false, ""},
        {split("--new --containerise --as box --select $box --deselect-all --delete 7 --script s.txt"),
         {{"new", {}, ""},
          {"containerise", {}, "box"},
          {"select", {"$box"}, ""},
          {"deselect-all", {}, ""},
          {"delete", {"7"}, ""},
          {"script", {"s.txt"}, ""}},
         true,
         false,
         ""},
        {split("--patch-cable 1:0 2:0 --list-modules m.xml --save-as t.wirebench"),
         {{"patch-cable", {"1:0", "2:0"}, ""}, {"list-modules", {"m.xml"}, ""}, {"save-as", {"t.wirebench"}, ""}},
         true,
         false,
         ""},
    };
    for (const auto& c : cases)
        expectParse(c);
}

TEST(CommandLineParser, FolderOptionsTakeTheNextTokenWhateverItIs)
{
    // "--new" is taken as the samples folder here, so it must not show up as a verb as well; the
    // empty verb list and the unset jsonMode below confirm that.
    const auto options = parseCommandLine(
        {"WirebenchCL", "--samplesfolder", "--new", "/factorywbmsfolder", "f", "-autosavepresets", "p", "--rescan"});
    EXPECT_EQ(options.samplesFolder, "--new");
    EXPECT_EQ(options.factoryModulesFolder, "f");
    EXPECT_EQ(options.presetsFolder, "p");
    EXPECT_TRUE(options.rescan);
    EXPECT_TRUE(options.verbs.empty());
    EXPECT_FALSE(options.jsonMode);

    // Without a value the option is skipped.
    const auto last = parseCommandLine({"WirebenchCL", "--samplesfolder"});
    EXPECT_EQ(last.samplesFolder, "");
}

TEST(CommandLineParser, TheFinalPassKeepsTheFirstExportTypeAndNotesAutorender)
{
    const auto options = parseCommandLine({"WirebenchCL", "--autosavejuce", "--autosavevst", "--autorender"});
    // --autosavejuce stands for 4, and the later --autosavevst does not replace it. Without an
    // export option the type stays 0, as the second list shows.
    EXPECT_EQ(options.exportType, 4);
    EXPECT_TRUE(options.autorender);
    const auto plain = parseCommandLine({"WirebenchCL", "--new"});
    EXPECT_EQ(plain.exportType, 0);
    EXPECT_FALSE(plain.autorender);
}

TEST(CommandLineParser, TheProgramPathIsNeverExamined)
{
    // "--new" stands in the program's place and is skipped, so the document is the only verb and
    // jsonMode stays off.
    const auto options = parseCommandLine({"--new", "x.wirebench"});
    ASSERT_EQ(options.verbs.size(), 1u);
    EXPECT_EQ(options.verbs[0].verb, "load");
    EXPECT_FALSE(options.jsonMode);
    // A list without even a program path is accepted and gives no verbs.
    EXPECT_TRUE(parseCommandLine({}).verbs.empty());
}

TEST(CommandLineParser, LeadingNumbers)
{
    struct FloatCase
    {
        const char* text;
        bool ok;
        float value;
    };
    // Leading spaces are skipped and reading stops at the first character that does not fit: "
    // 12.5abc" gives 12.5, and "0x10" gives 0 because it stops at the x. Numbers out of range fail
    // in both directions, "1e999" as too large and "1e-60" as too small, instead of giving
    // infinity or zero.
    const FloatCase floats[] = {
        {"  12.5abc", true, 12.5f}, {"-3", true, -3.0f},  {"1e3", true, 1000.0f},
        {"abc", false, 0},          {"", false, 0},       {"1e999", false, 0},
        {"-1e999", false, 0},       {"0x10", true, 0.0f}, {"1e-60", false, 0},
        {".5", true, 0.5f},
    };
    for (const auto& c : floats)
    {
        float value = 0;
        EXPECT_EQ(parseLeadingFloat(c.text, value), c.ok) << c.text;
        // Nothing is expected of `value` after a failure, so the rows that fail only fill that
        // column.
        if (c.ok)
        {
            // Exact comparison works because each expected value, such as 12.5 or 0.5, has an
            // exact float form.
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    struct IntCase
    {
        const char* text;
        bool ok;
        int32_t value;
    };
    // The limits are tested from both sides: 2147483647 is accepted, one more fails instead of
    // wrapping round, and so does -2147483649, one below the smallest value.
    const IntCase ints[] = {
        {"12abc", true, 12},      {" -7", true, -7},         {"+4", true, 4},  {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"x1", false, 0}, {"", false, 0},
    };
    for (const auto& c : ints)
    {
        // Set anew for each row, so a result left from the row before cannot pass for this one.
        int32_t value = 0;
        EXPECT_EQ(parseLeadingInt32(c.text, value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}
