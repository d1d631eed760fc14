// Documents are read as regular files, opened once: a FIFO, a device or a folder is refused at once
// with the reason, never waited on, and a link the link rule does not follow is not read through.
// A script may also come through a pipe or a FIFO of the user's own, read to its end however its
// writer paces the lines; another user's FIFO is refused.
// Through the real program.

#include "RecorderDocument.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

TEST(RegularFileReading, WhatIsNoRegularFileIsRefusedAtOnce)
{
    CliRunner cli;
    // No writer ever comes: a run that waited on the FIFO would be ended by the timeout (124).
    ASSERT_EQ(::mkfifo((cli.folder() / "pipe.wirebench").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((cli.folder() / "pipe.txt").c_str(), 0644), 0);
    // Another user's: it would decide when the run goes on, and what it runs.
    if (::geteuid() == 0)
        ASSERT_EQ(::chown((cli.folder() / "pipe.txt").c_str(), nobody, nogroup), 0);
    else
        GTEST_SKIP() << "a FIFO of another user needs root to make";
    fs::create_directory(cli.folder() / "folder.wirebench");
    const struct
    {
        std::vector<std::string> verb;
        std::string error;
    } cases[] = {
        {{"--load", "pipe.wirebench"}, "Can't open \"pipe.wirebench\": it is not a regular file."},
        {{"--load", "folder.wirebench"}, "Can't open \"folder.wirebench\": it is a folder."},
        {{"--script", "pipe.txt"},
         "cannot open script file \"pipe.txt\": it is a FIFO of another user, and a script is read from a file or "
         "a FIFO of your own"},
    };
    cli.useBinary("/usr/bin/timeout");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.verb[1]);
        std::vector<std::string> arguments{"60", WB_CLI_BINARY};
        arguments.insert(arguments.end(), c.verb.begin(), c.verb.end());
        arguments.push_back("--new");
        const CliResult result = cli.run(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const std::vector<JsonValue> objects = jsonLines(result.out);
        ASSERT_EQ(objects.size(), 2u) << result.out;
        EXPECT_FALSE(objects[0]["ok"].boolean);
        EXPECT_EQ(objects[0]["path"].text, c.verb[1]);
        EXPECT_EQ(objects[0]["error"].text, c.error);
        EXPECT_TRUE(objects[1]["ok"].boolean); // the run goes on
    }
}

// A file larger than a document may be (a sparse file, a damaged download) is refused by its size
// before a byte of it is read, with a line naming the size and the bound; the run goes on.
TEST(RegularFileReading, ADocumentLargerThanADocumentMayBeIsRefusedByItsSize)
{
    CliRunner cli;
    for (const auto& [name, size] : {std::pair<const char*, off_t>{"past.wirebench", (off_t{256} << 20) + 1},
                                     std::pair<const char*, off_t>{"huge.wirebench", off_t{1} << 40}})
    {
        SCOPED_TRACE(name);
        const int file = ::open((cli.folder() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::ftruncate(file, size), 0);
        ::close(file);
        const CliResult result = cli.run({"--load", name, "--new"});
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const std::vector<JsonValue> objects = jsonLines(result.out);
        ASSERT_EQ(objects.size(), 2u) << result.out;
        EXPECT_FALSE(objects[0]["ok"].boolean);
        EXPECT_EQ(objects[0]["error"].text, "Can't open \"" + std::string(name) + "\": it holds " +
                                                std::to_string(size) +
                                                " bytes, more than the 256 MiB (268435456 bytes) a document may hold.");
        EXPECT_TRUE(objects[1]["ok"].boolean);
    }
}

// Another user's link in that user's folder, to a document only root may read: not read through; to
// a script anyone may read and walk to: read.
TEST(RegularFileReading, ALinkTheRuleDoesNotFollowIsNotReadThrough)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of another user need root to make";
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "100,100", "--save-as", "secret.wirebench"}).exitCode, 0);
    const fs::path rootOnly = cli.folder() / "rootonly";
    const fs::path shared = cli.folder() / "shared";
    fs::create_directory(rootOnly);
    fs::create_directory(shared);
    fs::rename(cli.folder() / "secret.wirebench", rootOnly / "secret.wirebench");
    cli.folder().write("shared/script.txt", "--new\n");
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0700), 0);
    ASSERT_EQ(::chown(shared.c_str(), nobody, nogroup), 0);
    for (const char* name : {"doc.wirebench", "s.txt"})
    {
        const fs::path link = shared / name;
        const fs::path to = std::string(name) == "s.txt" ? shared / "script.txt" : rootOnly / "secret.wirebench";
        ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), nobody, nogroup), 0);
    }
    // The script is root's too: the link leads from nobody to root's file.
    const CliResult result =
        cli.run({"--load", "shared/doc.wirebench", "--dump", "d.json", "--script", "shared/s.txt"});
    EXPECT_EQ(result.exitCode, 1);
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    const std::string refused = " belongs to another user and leads to what is not theirs";
    EXPECT_FALSE(objects[0]["ok"].boolean);
    // Read from the document's folder, walked to as the path names it.
    EXPECT_EQ(objects[0]["error"].text,
              "Can't open \"shared/doc.wirebench\": the link shared/doc.wirebench (to " +
                  (rootOnly / "secret.wirebench").string() + ")" + refused +
                  ", which not everyone may read (a link of root's or of the file's owner, or the file's own name, "
                  "reads it).");
    EXPECT_FALSE(objects[1]["ok"].boolean); // nothing was loaded
    EXPECT_FALSE(fs::exists(cli.folder() / "d.json"));
    // The script is anyone's to read, but its folder's folder is not everyone's to walk.
    EXPECT_EQ(objects[2]["error"].text, "cannot open script file \"shared/s.txt\": the link shared/s.txt (to " +
                                            (shared / "script.txt").string() + ")" + refused +
                                            ", which not everyone may read (a link of root's or of the file's "
                                            "owner, or the file's own name, reads it)");

    // Once everyone may walk to it, reading it through the link discloses nothing: the script runs.
    ASSERT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    const CliResult opened = cli.run({"--script", "shared/s.txt"});
    EXPECT_EQ(opened.exitCode, 0) << opened.out;
    const std::vector<JsonValue> ran = jsonLines(opened.out);
    ASSERT_EQ(ran.size(), 2u) << opened.out;
    EXPECT_EQ(ran[0]["cmd"].text, "new");
    EXPECT_EQ(ran[1]["cmd"].text, "script");
    EXPECT_TRUE(ran[1]["ok"].boolean);
}

// A script fed through a shell's pipe, or through a FIFO of the user's own, is read as it comes.
TEST(RegularFileReading, AScriptComesThroughAPipeOrTheUsersOwnFifo)
{
    CliRunner cli;
    ASSERT_EQ(::mkfifo((cli.folder() / "feed").c_str(), 0600), 0);
    cli.useBinary("/bin/bash");
    const CliResult result =
        cli.run({"-c",
                 "\"$1\" --script <(printf -- '--new\\n--dump a.json\\n') --script feed & printf -- '--new\\n--dump "
                 "b.json\\n' > feed; wait $!",
                 "bash", WB_CLI_BINARY});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 6u) << result.out << result.err;
    for (const JsonValue& object : objects)
        EXPECT_TRUE(object["ok"].boolean) << object["cmd"].text;
    EXPECT_TRUE(fs::exists(cli.folder() / "a.json"));
    EXPECT_TRUE(fs::exists(cli.folder() / "b.json"));
}

// The user's FIFO fed a line at a time: the writer sends the second line only once the program has
// answered the first, so the program finds the FIFO empty with its writer still there, and waits.
TEST(RegularFileReading, AScriptFromAFifoWhoseWriterPausesRunsToItsEnd)
{
    CliRunner cli;
    const fs::path feed = cli.folder() / "feed";
    ASSERT_EQ(::mkfifo(feed.c_str(), 0600), 0);
    const CliRunner::Started run = cli.start({"--script", "feed"});
    // Once the program has opened it; a run that never does fails the test instead of holding it.
    int writer = -1;
    for (int tries = 0; tries < 3000; ++tries)
    {
        writer = ::open(feed.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0 || errno != ENXIO)
            break;
        ::usleep(10000);
    }
    ASSERT_GE(writer, 0) << std::strerror(errno);
    ASSERT_EQ(::fcntl(writer, F_SETFL, 0), 0);
    // A run that stopped reading leaves the FIFO without a reader: the test is not to die of it.
    struct sigaction ignore = {};
    struct sigaction saved = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &saved);
    const std::string lines[] = {"--new\n", "--dump b.json\n"};
    EXPECT_EQ(::write(writer, lines[0].data(), lines[0].size()), static_cast<ssize_t>(lines[0].size()));
    const std::string answered = rendertest::waitForOutput(cli, "\"cmd\":\"new\"");
    EXPECT_NE(answered.find("\"cmd\":\"new\""), std::string::npos) << answered;
    EXPECT_EQ(::write(writer, lines[1].data(), lines[1].size()), static_cast<ssize_t>(lines[1].size()));
    ::close(writer);
    ::sigaction(SIGPIPE, &saved, nullptr);

    const CliResult result = cli.finish(run);
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::vector<JsonValue> objects = jsonLines(result.out);
    ASSERT_EQ(objects.size(), 3u) << result.out;
    EXPECT_EQ(objects[1]["cmd"].text, "dump");
    EXPECT_EQ(objects[2]["cmd"].text, "script");
    for (const JsonValue& object : objects)
        EXPECT_TRUE(object["ok"].boolean) << object["cmd"].text << ": " << object["error"].text;
    EXPECT_TRUE(fs::exists(cli.folder() / "b.json"));
}
