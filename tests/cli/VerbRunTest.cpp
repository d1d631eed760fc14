// A whole edit through the real program: one JSON object per verb with its
// keys in order, the banner on standard error, the document and the dump it
// leaves, and the exit code.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using wbtest::CliRunner;
using wbtest::JsonValue;

namespace
{
using Keys = std::vector<std::string>;

// Gathers module and cable handles into one set, which drops order and repeats, so two dumps
// compare equal when they hold the same handles however each lists them.
std::set<int64_t> handlesIn(const JsonValue& dump)
{
    std::set<int64_t> handles;
    for (const auto& module : dump["modules"].items)
        handles.insert(module["handle"].integer());
    for (const auto& cable : dump["cables"].items)
        handles.insert(cable["handle"].integer());
    return handles;
}
} // namespace

// Runs the program once and reads its replies, then checks the files it left, and last loads the
// saved document in a second run. The references resolve inside the one command line: $osc is the
// name given by --as, $1 and $2 are the first and second module added. The --as option belongs to
// the verb before it and answers with no object of its own, hence seven replies.
TEST(VerbRun, TheEditExampleRunsEndToEnd)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "100,200", "--as", "osc", "--add-module",
                                 "Oscillator", "--connect", "$osc:Audio Out", "$2:pitch", "--select", "$1", "--dump",
                                 "d.json", "--save-as", "t.wirebench"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // With a start position of 0, rfind can match only at the very beginning, so this is a "starts
    // with" check: the banner must come first, then the args line with the program's path and its
    // first argument.
    EXPECT_EQ(result.err.rfind("WirebenchCL V1.6.109\nargs " + std::string(WB_CLI_BINARY) + " --new ", 0), 0u)
        << result.err;
    EXPECT_EQ(result.out.find("WirebenchCL V"), std::string::npos);
    EXPECT_EQ(result.out.find("No file specified"), std::string::npos);

    const auto objects = wbtest::jsonLines(result.out);
    // This has to stop the test on a mismatch: the loop below indexes expected and verbs by the
    // number of replies, and an eighth object would read past both arrays.
    ASSERT_EQ(objects.size(), 7u) << result.out;
    // Comparing whole key lists checks order as well as presence. Only the add-module that was
    // followed by --as has the "as" key.
    const Keys expected[] = {
        {"cmd", "ok"},
        {"cmd", "ok", "id", "handle", "as"},
        {"cmd", "ok", "id", "handle"},
        {"cmd", "ok", "from", "to"},
        {"cmd", "ok", "handle"},
        {"cmd", "ok", "path"},
        {"cmd", "ok", "path"},
    };
    const char* verbs[] = {"new", "add-module", "add-module", "connect", "select", "dump", "save-as"};
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(objects[i].keys(), expected[i]) << i;
        EXPECT_EQ(objects[i]["cmd"].text, verbs[i]);
        EXPECT_TRUE(objects[i]["ok"].boolean) << i;
    }
    // The handles are taken from the replies and not written as fixed numbers, so the checks below
    // hold however the program numbers its objects.
    const int64_t first = objects[1]["handle"].integer();
    const int64_t second = objects[2]["handle"].integer();
    EXPECT_NE(first, second);
    EXPECT_EQ(objects[1]["id"].text, "Oscillator");
    EXPECT_EQ(objects[1]["as"].text, "osc");
    // "Audio Out" is the oscillator's fourth pin, "Pitch" its first.
    EXPECT_EQ(objects[3]["from"][0].integer(), first);
    // Pins count from 0, so the fourth is 3 and the first is 0. The destination was typed as
    // "pitch" in lower case and still finds the pin.
    EXPECT_EQ(objects[3]["from"][1].integer(), 3);
    EXPECT_EQ(objects[3]["to"][0].integer(), second);
    EXPECT_EQ(objects[3]["to"][1].integer(), 0);
    EXPECT_EQ(objects[4]["handle"].integer(), first);

    const JsonValue dump = wbtest::readJsonFile(cli.folder() / "d.json");
    ASSERT_EQ(dump["modules"].items.size(), 2u);
    // The first module's parent serves as the reference: both modules must share it, and it must
    // be the same after the reload.
    const int64_t root = dump["modules"][0]["parent"].integer();
    for (const auto& module : dump["modules"].items)
    {
        EXPECT_EQ(module["parent"].integer(), root);
        EXPECT_FALSE(module["isContainer"].boolean);
        EXPECT_EQ(module["name"].text, "Oscillator");
        // The earlier selection stays when another object is selected.
        EXPECT_TRUE(module["selected"].boolean);
    }
    ASSERT_EQ(dump["cables"].items.size(), 1u);
    const auto& cable = dump["cables"][0];
    EXPECT_EQ(cable["kind"].text, "signal");
    EXPECT_EQ(cable["from"]["module"].integer(), first);
    EXPECT_EQ(cable["from"]["pin"].integer(), 3);
    EXPECT_EQ(cable["to"]["module"].integer(), second);
    EXPECT_EQ(cable["to"]["pin"].integer(), 0);

    EXPECT_TRUE(wbtest::xmllintAccepts(cli.folder() / "t.wirebench"));

    // Loading the saved document gives the same objects under the same handles.
    const auto again = cli.run({"t.wirebench", "--dump", "d2.json"});
    // The second run uses the same CliRunner, so the bare name t.wirebench reaches the file the
    // first run saved.
    ASSERT_EQ(again.exitCode, 0) << again.out;
    const auto loaded = wbtest::jsonLines(again.out);
    // Two replies are due, one for the document named as a plain argument and one for --dump.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].keys(), (Keys{"cmd", "ok", "path"}));
    EXPECT_EQ(loaded[0]["path"].text, "t.wirebench");
    const JsonValue reloaded = wbtest::readJsonFile(cli.folder() / "d2.json");
    EXPECT_EQ(handlesIn(reloaded), handlesIn(dump));
    // The parent handle is compared on its own because handlesIn gathers only the handles of the
    // listed modules and cables.
    EXPECT_EQ(reloaded["modules"][0]["parent"].integer(), root);
}

// Three verbs fail one after another in a single run. Each still gets its own reply, in
// command-line order, and the exit code becomes 1.
TEST(VerbRun, EveryFailingVerbIsReportedAndTheRunGoesOn)
{
    CliRunner cli;
    const auto result = cli.run({"--select", "5", "--delete", "5", "--set-pin", "1:0", "x"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    // Each row is a verb and its error text. With no document open, select answers that the handle
    // is not found, while delete and set-pin name the lack of a document.
    const char* expected[][2] = {
        {"select", "handle not found"},
        {"delete", "no document loaded"},
        {"set-pin", "no document loaded"},
    };
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(objects[i].keys(), (Keys{"cmd", "ok", "error"}));
        EXPECT_EQ(objects[i]["cmd"].text, expected[i][0]);
        EXPECT_FALSE(objects[i]["ok"].boolean);
        EXPECT_EQ(objects[i]["error"].text, expected[i][1]);
    }
}

// Exit code 1 is expected although the last verb succeeds: an earlier failure is not cancelled by
// a later success.
TEST(VerbRun, WithoutADocumentTheEditingVerbsSayNoDocument)
{
    CliRunner cli;
    const auto result = cli.run({"--add-module", "Oscillator", "--connect", "1:0", "2:0", "--patch-cable", "1:0", "2:0",
                                 "--containerise", "--deselect-all"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 5u) << result.out;
    // Stops before index 4, because deselect-all is the one verb here that succeeds without a
    // document.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(objects[i]["error"].text, "no document loaded") << i;
    EXPECT_EQ(objects[4]["cmd"].text, "deselect-all");
    EXPECT_TRUE(objects[4]["ok"].boolean);
}

TEST(VerbRun, AFailedScreenshotInTextModeWritesNoJsonAndSaysSoOnStandardError)
{
    CliRunner cli;
    // An empty document has nothing to draw; a screenshot also makes the run quiet.
    ASSERT_EQ(cli.run({"--new", "--save-as", "empty.wirebench"}).exitCode, 0);
    // The saved file must exist before this run, so the failure comes from the drawing and not
    // from the loading.
    const auto text = cli.run({"empty.wirebench", "--screenshot", "o.png"});
    EXPECT_EQ(text.exitCode, 1);
    // A JSON object cannot be written without an opening brace, so finding none in the output
    // proves that no reply was printed.
    EXPECT_EQ(text.out.find('{'), std::string::npos);
    EXPECT_NE(text.err.find("Screenshot failed."), std::string::npos) << text.err;
    EXPECT_FALSE(std::filesystem::exists(cli.folder() / "o.png"));
}

TEST(VerbRun, ExportOfADocumentWithoutContainerAnswersFalse)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--autosavevst3", "--autosavejuce"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    // Starts at 1 because object 0 is the reply to --new. Both export options answer under the
    // same verb name, export-plugin, and are told apart by "type": 3 for --autosavevst3 and 4 for
    // --autosavejuce.
    for (std::size_t i : {1u, 2u})
    {
        EXPECT_EQ(objects[i]["cmd"].text, "export-plugin");
        EXPECT_FALSE(objects[i]["ok"].boolean);
    }
    EXPECT_EQ(objects[1]["type"].integer(), 3);
    EXPECT_EQ(objects[2]["type"].integer(), 4);
    EXPECT_NE(result.out.find("To save as a VST, your patch should be in a Container"), std::string::npos)
        << result.out;
}

TEST(VerbRun, JsonStaysValidUtf8WhateverTheArgumentsHold)
{
    CliRunner cli;
    // The byte ff can never occur in UTF-8, and c3 opens a two-byte sequence that "(" cannot
    // complete. The name after --as adds a control character and quotes, which JSON does not allow
    // unescaped inside a string.
    const auto result = cli.run({"--new", "--add-module", "Osc\xff\xc3(", "--as", "bad\x01\"name\""});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_FALSE(objects[1]["ok"].boolean);
    // Each of the two bad bytes becomes its own U+FFFD, encoded as EF BF BD, and the "(" after
    // them is kept.
    EXPECT_EQ(objects[1]["id"].text, "Osc\xEF\xBF\xBD\xEF\xBF\xBD(");
}
