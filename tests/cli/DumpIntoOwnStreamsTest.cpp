// A dump into the program's own standard output or standard error, redirected by a shell: written
// into the stream where it stands, whole lines only, so the lines before it and every result line
// after it are kept; a link of the user's named like a descriptor is a link, through the real program.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
} // namespace

TEST(DumpIntoOwnStreams, TheDumpIsALineOfItsOwnAndNothingElseIsLost)
{
    const std::string verbs = "--new --add-module Oscillator 100,100 --dump DUMP --save-as s.wirebench";
    const struct
    {
        const char* name;
        std::string dumpTo;
        std::string redirection; // of the program's run, "$1"; run.log has a line before it
        const char* results;     // where the result lines go
    } cases[] = {
        {"standard output appended", "/dev/stdout", ">> run.log 2>/dev/null", "run.log"},
        {"standard output truncated", "/dev/stdout", "> run.log 2>/dev/null", "run.log"},
        {"standard output a pipe", "/dev/stdout", "2>/dev/null | cat > run.log", "run.log"},
        {"standard error appended", "/dev/stderr", "2>> run.log > results.log", "results.log"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        std::string arguments = verbs;
        arguments.replace(arguments.find("DUMP"), 4, c.dumpTo);
        const std::string script = "printf 'earlier line\\n' > run.log; \"$1\" " + arguments + " " + c.redirection;
        cli.useBinary("/bin/sh");
        const CliResult run = cli.run({"-c", script, "sh", WB_CLI_BINARY});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;

        const std::string log = cli.folder().read("run.log");
        const std::vector<std::string> lines = linesOf(log);
        ASSERT_FALSE(lines.empty());
        const bool appended = c.redirection.find(">> run.log") != std::string::npos;
        EXPECT_EQ(lines.front() == "earlier line", appended) << log;
        EXPECT_EQ(log.back(), '\n');

        // The dump stands alone on its line: the line parses, whatever follows it.
        int dumps = 0;
        for (const std::string& line : lines)
        {
            if (line.rfind("{\"modules\"", 0) != 0)
                continue;
            ++dumps;
            const auto tree = parseStrictJson(line);
            ASSERT_TRUE(tree.has_value()) << line;
            EXPECT_EQ((*tree)["modules"].items.size(), 1u) << line;
        }
        EXPECT_EQ(dumps, 1) << log;

        // Every result line is there, each a line of its own.
        std::vector<std::string> verbsAnswered;
        for (const JsonValue& result : jsonLines(cli.folder().read(c.results)))
        {
            if (!result.has("cmd"))
                continue;
            verbsAnswered.push_back(result["cmd"].text);
            EXPECT_TRUE(result["ok"].boolean) << result["cmd"].text;
        }
        EXPECT_EQ(verbsAnswered, (std::vector<std::string>{"new", "add-module", "dump", "save-as"}));
    }
}

// A user's own link named by digits alone is a link like any other: only the process's own
// descriptor folder names its descriptors so.
TEST(DumpIntoOwnStreams, ALinkNamedByDigitsIsAnOrdinaryLink)
{
    CliRunner cli;
    std::filesystem::create_symlink("real.json", cli.folder() / "1");
    const CliResult run = cli.run({"--new", "--add-module", "Oscillator", "100,100", "--dump", "1"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(std::filesystem::is_symlink(cli.folder() / "1"));
    const auto tree = parseStrictJson(cli.folder().read("real.json"));
    ASSERT_TRUE(tree.has_value()) << cli.folder().read("real.json");
    EXPECT_EQ((*tree)["modules"].items.size(), 1u);
    EXPECT_EQ(run.out.find("{\"modules\""), std::string::npos) << run.out;
}
