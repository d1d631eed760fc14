// Script files through the real program: lines parsed like the command line,
// shared aliases and failed flag, standard input, the limits on scripts that
// cannot be opened or that run themselves, a script held while it runs, and a
// run of more scripts than it may hold descriptors.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using wbtest::CliRunner;
using Keys = std::vector<std::string>;

TEST(ScriptFiles, AScriptThatCannotBeOpenedIsReportedAndFailsTheRun)
{
    CliRunner cli;
    const auto result = cli.run({"--script", "missing.txt", "--new"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 2u) << result.out;
    EXPECT_EQ(objects[0].keys(), (Keys{"cmd", "ok", "path", "error"}));
    EXPECT_FALSE(objects[0]["ok"].boolean);
    EXPECT_EQ(objects[0]["error"].text, "cannot open script file \"missing.txt\": No such file or directory");
    EXPECT_EQ(objects[0]["path"].text, "missing.txt");
    EXPECT_TRUE(objects[1]["ok"].boolean);
}

// One result line per verb, whatever way a script fails.
TEST(ScriptFiles, EveryScriptVerbGivesOneResultLine)
{
    CliRunner cli;
    cli.folder().write("good.txt", "--new\n");
    const auto result = cli.run({"--script", "/dev/zero", "--script", "missing.txt", "--script", "good.txt"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 4u) << result.out;
    const struct
    {
        std::string path;
        bool ok;
        std::string error;
    } scripts[] = {
        {"/dev/zero", false, "cannot open script file \"/dev/zero\": it is not a regular file"},
        {"missing.txt", false, "cannot open script file \"missing.txt\": No such file or directory"},
        {"good.txt", true, ""},
    };
    EXPECT_EQ(objects[2]["cmd"].text, "new"); // good.txt's own verb comes before its script line
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& object = objects[i == 2 ? 3 : i];
        SCOPED_TRACE(scripts[i].path);
        EXPECT_EQ(object["cmd"].text, "script");
        EXPECT_EQ(object["path"].text, scripts[i].path);
        EXPECT_EQ(object["ok"].boolean, scripts[i].ok);
        if (scripts[i].ok)
            EXPECT_FALSE(object.has("error"));
        else
            EXPECT_EQ(object["error"].text, scripts[i].error);
    }
}

TEST(ScriptFiles, StandardInputWithCommentsQuotesAndSharedAliases)
{
    CliRunner cli;
    const std::string script = "# builds a small patch\n"
                               "\n"
                               "--add-module Oscillator --as \"second osc\"   # named with a blank\n"
                               "--connect \"$osc:Audio Out\" \"$second osc:Pitch\"\r\n"
                               "--set-pin $$:Waveform 2 --dump \"in script.json\"\n";
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "--as", "osc", "--script", "-", "--select",
                                 "$second osc", "--select", "$2"},
                                script);
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 9u) << result.out;
    const char* verbs[] = {"new",  "add-module", "add-module", "connect", "set-pin",
                           "dump", "script",     "select",     "select"};
    for (std::size_t i = 0; i < objects.size(); ++i)
    {
        EXPECT_EQ(objects[i]["cmd"].text, verbs[i]) << i;
        EXPECT_TRUE(objects[i]["ok"].boolean) << i;
    }
    const int64_t second = objects[2]["handle"].integer();
    EXPECT_EQ(objects[2]["as"].text, "second osc");
    EXPECT_EQ(objects[3]["from"][0].integer(), objects[1]["handle"].integer());
    EXPECT_EQ(objects[3]["to"][0].integer(), second);
    EXPECT_EQ(objects[4]["handle"].integer(), second);
    EXPECT_EQ(objects[6]["path"].text, "-");
    EXPECT_EQ(objects[7]["handle"].integer(), second);
    EXPECT_EQ(objects[8]["handle"].integer(), second);
    EXPECT_TRUE(std::filesystem::exists(cli.folder() / "in script.json"));
}

TEST(ScriptFiles, FailuresInsideAScriptFailTheRunAndTheScript)
{
    CliRunner cli;
    cli.folder().write("s.txt", "--select 12345\n--new\n");
    cli.folder().write("two.txt", "--new\n\n--select 1 --add-module Nothing\n--script s.txt\n");
    cli.folder().write("empty.txt", "# nothing here\n\n   \n");
    const auto result = cli.run({"--script", "s.txt", "--script", "two.txt", "--script", "empty.txt"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 11u) << result.out;
    EXPECT_EQ(objects[0]["error"].text, "handle not found");
    EXPECT_TRUE(objects[1]["ok"].boolean);
    // A script that fails names the first verb of its own that failed.
    EXPECT_EQ(objects[2].keys(), (Keys{"cmd", "ok", "path", "error"}));
    EXPECT_FALSE(objects[2]["ok"].boolean);
    EXPECT_EQ(objects[2]["path"].text, "s.txt");
    EXPECT_EQ(objects[2]["error"].text, "its verb select on line 1 failed");
    EXPECT_EQ(objects[9]["path"].text, "two.txt");
    EXPECT_EQ(objects[9]["error"].text, "3 of its verbs failed, the first select on line 3");
    EXPECT_TRUE(objects[10]["ok"].boolean);
    EXPECT_FALSE(objects[10].has("error"));

    const auto quiet = cli.run({"--script", "empty.txt"});
    EXPECT_EQ(quiet.exitCode, 0);
}

TEST(ScriptFiles, AScriptThatRunsItselfStopsAtTheDepthLimit)
{
    CliRunner cli;
    cli.folder().write("self.txt", "--script self.txt\n");
    const auto result = cli.run({"--script", "self.txt", "--new"});
    EXPECT_EQ(result.exitCode, 1);
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_FALSE(objects.empty());
    int errors = 0;
    for (const auto& object : objects)
    {
        if (object.has("error") && object["error"].text == "scripts nested more than 32 deep")
        {
            ++errors;
        }
        else if (object["cmd"].text == "script")
        {
            EXPECT_EQ(object["error"].text, "its verb script on line 1 failed");
        }
    }
    EXPECT_EQ(errors, 1);
    // The 32 running scripts each report ok false, and the run goes on.
    EXPECT_EQ(objects.size(), 1u + 32u + 1u) << result.out;
    EXPECT_EQ(objects.back()["cmd"].text, "new");
    EXPECT_TRUE(objects.back()["ok"].boolean);
}

TEST(ScriptFiles, ADocumentPathOnAScriptLineIsLoadedBeforeThatLinesVerbs)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "--save-as", "p.wirebench"}).exitCode, 0);
    cli.folder().write("s.txt", "--dump first.json p.wirebench\n--dump second.json\n");
    const auto result = cli.run({"--new", "--script", "s.txt"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto objects = wbtest::jsonLines(result.out);
    ASSERT_EQ(objects.size(), 5u) << result.out;
    EXPECT_EQ(objects[1]["cmd"].text, "load");
    EXPECT_EQ(objects[2]["cmd"].text, "dump");
    EXPECT_NE(cli.folder().read("first.json").find("Oscillator"), std::string::npos);
    EXPECT_EQ(cli.folder().read("first.json"), cli.folder().read("second.json"));
}

// A script that is no regular file (a device without line ends, a folder) is refused before it is
// read, and one with an endless line is never read until memory runs out: neither answers ok.
TEST(ScriptFiles, AScriptThatCannotBeReadOrHasAnEndlessLineFails)
{
    CliRunner cli;
    std::filesystem::create_directory(cli.folder() / "folder");
    cli.folder().write("long.txt", "--new\n" + std::string(2 << 20, 'a') + "\n--new\n");
    const struct
    {
        std::string path;
        std::string error;
        size_t verbsBefore; // results of the script's own verbs before the failure
    } cases[] = {
        {"/dev/zero", "cannot open script file \"/dev/zero\": it is not a regular file", 0},
        {"long.txt", "line 2 is longer than 1048576 bytes", 1},
        {"folder", "cannot open script file \"folder\": it is a folder", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const auto result = cli.run({"--script", c.path, "--new"});
        EXPECT_EQ(result.exitCode, 1);
        const auto objects = wbtest::jsonLines(result.out);
        ASSERT_EQ(objects.size(), c.verbsBefore + 2u) << result.out;
        const auto& failure = objects[c.verbsBefore];
        EXPECT_EQ(failure.keys(), (Keys{"cmd", "ok", "path", "error"}));
        EXPECT_EQ(failure["cmd"].text, "script");
        EXPECT_FALSE(failure["ok"].boolean);
        EXPECT_EQ(failure["error"].text, c.error);
        EXPECT_EQ(failure["path"].text, c.path);
        EXPECT_EQ(objects.back()["cmd"].text, "new"); // the run goes on after the script
        EXPECT_TRUE(objects.back()["ok"].boolean);
    }
}

// Editors on some systems begin a UTF-8 file with a byte-order mark: it is not part of the first
// verb, whether the script is a file or standard input. A mark anywhere else is an ordinary byte.
TEST(ScriptFiles, AByteOrderMarkThatBeginsTheScriptIsSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string script = mark + "--new\n--add-module Oscillator 10,10\n--save-as b.wirebench\n";
    const struct
    {
        std::string path;
        std::string file;  // written as s.txt
        std::string input; // standard input
        std::vector<std::string> verbs;
    } cases[] = {
        {"s.txt", script, "", {"new", "add-module", "save-as", "script"}},
        {"-", "", script, {"new", "add-module", "save-as", "script"}},
        // The marked token is no verb: only the first line runs.
        {"s.txt", "--new\n" + mark + "--add-module Oscillator 10,10\n", "", {"new", "script"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path + " " + std::to_string(c.verbs.size()));
        CliRunner cli;
        cli.folder().write("s.txt", c.file);
        const auto result = cli.run({"--script", c.path}, c.input);
        EXPECT_EQ(result.exitCode, 0) << result.out;
        const auto objects = wbtest::jsonLines(result.out);
        ASSERT_EQ(objects.size(), c.verbs.size()) << result.out;
        for (std::size_t i = 0; i < objects.size(); ++i)
        {
            EXPECT_EQ(objects[i]["cmd"].text, c.verbs[i]) << i;
            EXPECT_TRUE(objects[i]["ok"].boolean) << i << " " << result.out;
        }
    }
}

namespace
{
// The FIFO opened for writing once the run opens it to read, waited for at most 30 s; -1 after that.
int fifoWriterWithin(const std::filesystem::path& fifo)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;)
    {
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > end)
            return writer;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// 0 when another program takes the file's write lock at once, else the errno value.
int tryWriteLock(const std::filesystem::path& path)
{
    const int file = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const int answer = file >= 0 && ::fcntl(file, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
    if (file >= 0)
        ::close(file);
    return answer;
}
} // namespace

// A script file is held with its read lock while it runs, the scripts it runs included: another
// program's writer waits until the run has finished with it. Then it is let go while the run goes
// on. The run is kept at each moment by a script it reads from a FIFO the test writes only once it
// has looked.
TEST(ScriptFiles, AScriptIsHeldWhileItRunsAndLetGoAsItEnds)
{
    CliRunner cli;
    cli.folder().write("outer.txt", "--new\n--script inner.fifo\n");
    for (const char* name : {"inner.fifo", "later.fifo"})
        ASSERT_EQ(::mkfifo((cli.folder() / name).c_str(), 0600), 0);
    const CliRunner::Started started = cli.start({"--script", "outer.txt", "--script", "later.fifo"});
    const auto feed = [&](const char* fifo, int& lockAnswer)
    {
        // Opened for writing once the run reads it: the run is in that script by then.
        const int writer = fifoWriterWithin(cli.folder() / fifo);
        if (writer < 0)
        {
            ::kill(started.pid, SIGKILL);
            return false;
        }
        lockAnswer = tryWriteLock(cli.folder() / "outer.txt");
        const std::string line = "--add-module Oscillator 0,0\n";
        EXPECT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(writer);
        return true;
    };
    int whileItCalls = -1;
    int afterIt = -1;
    const bool fedInner = feed("inner.fifo", whileItCalls);
    const bool fedLater = fedInner && feed("later.fifo", afterIt);
    const auto result = cli.finish(started);
    ASSERT_TRUE(fedInner && fedLater) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(whileItCalls == EAGAIN || whileItCalls == EACCES) << std::strerror(whileItCalls);
    EXPECT_EQ(afterIt, 0) << std::strerror(afterIt);
    EXPECT_EQ(tryWriteLock(cli.folder() / "outer.txt"), 0);
}

// A run may read more script files than it may hold descriptors: every verb does its work, the
// save and the render after them included.
TEST(ScriptFiles, ARunOfMoreScriptsThanItMayHoldDescriptorsDoesEveryVerb)
{
    constexpr int descriptors = 64;
    constexpr int scripts = 3 * descriptors;
    CliRunner cli;
    std::vector<std::string> arguments{"--new"};
    for (int i = 1; i <= scripts; ++i)
    {
        const std::string name = "s" + std::to_string(i) + ".txt";
        cli.folder().write(name, "--add-module VCA " + std::to_string(i) + ",100\n");
        arguments.insert(arguments.end(), {"--script", name});
    }
    arguments.insert(arguments.end(), {"--save-as", "song.wirebench"});
    const std::vector<std::string> render = wbtest::toneRenderArguments("take.wav", "0.1");
    arguments.insert(arguments.end(), render.begin() + 1, render.end());
    cli.limitOpenFiles(descriptors);
    const auto result = cli.run(arguments);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const auto objects = wbtest::jsonLines(result.out);
    int scriptsDone = 0;
    for (const auto& object : objects)
    {
        EXPECT_TRUE(object["ok"].boolean) << object["cmd"].text << ": " << object["error"].text;
        scriptsDone += object["cmd"].text == "script" && object["ok"].boolean ? 1 : 0;
    }
    EXPECT_EQ(scriptsDone, scripts) << result.out;
    ASSERT_FALSE(objects.empty());
    EXPECT_EQ(objects.back()["cmd"].text, "render-audio");
    // Every script's module was saved.
    const std::string vcaMark = "<module type=\"VCA\"";
    const std::string saved = cli.folder().read("song.wirebench");
    int modules = 0;
    for (auto at = saved.find(vcaMark); at != std::string::npos; at = saved.find(vcaMark, at + 1))
        ++modules;
    EXPECT_EQ(modules, scripts);
}
