// A run that meets one file twice, through the real program: a teammate's render that plays a take
// and records over it, and a script that dumps over itself, answer at once as a run that holds the
// file itself, never waiting on its own locks, and while such a dump waits for another program's
// reader the run still holds the script it reads; two recorders of one render that name one file
// are refused at once, with a line that says so, whoever's the file is.

#include "RecorderDocument.h"
#include "support/BoundedCall.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/OtherProcess.h"
#include "support/StrictJson.h"
#include "support/Wave16.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace ownturnstest
{
constexpr uid_t owner = 4242;
constexpr uid_t teammate = 4343;
constexpr gid_t team = 4300;

// The team's folder (root's, its group writes it, set-group-ID) in the run's folder, holding the
// owner's `name` with `bytes`, 0664 with the team's group: a teammate writes it in place.
fs::path ownersFileInTeamFolder(const wbtest::CliRunner& cli, const std::string& name, const std::string& bytes)
{
    EXPECT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    const fs::path folder = cli.folder() / "team";
    fs::create_directories(folder);
    EXPECT_EQ(::chown(folder.c_str(), 0, team), 0);
    EXPECT_EQ(::chmod(folder.c_str(), 02770), 0);
    const fs::path file = folder / name;
    cli.folder().write("team/" + name, bytes);
    EXPECT_EQ(::chown(file.c_str(), owner, team), 0);
    EXPECT_EQ(::chmod(file.c_str(), 0664), 0);
    return file;
}

// The teammate's own folders (home, data, documents), and the environment that names them.
std::vector<std::string> teammatesFolders(const wbtest::CliRunner& cli)
{
    const fs::path home = cli.folder() / "home-teammate";
    for (const fs::path& folder : {home, home / "data", home / "documents"})
    {
        fs::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), teammate, team), 0) << folder;
    }
    return {"HOME=" + home.string(), "WIREBENCH_DATA_DIR=" + (home / "data").string(),
            "WIREBENCH_DOCUMENTS_DIR=" + (home / "documents").string()};
}

// The answer of the run's verb `verb`; a missing one fails the test.
bool answered(const std::string& out, const std::string& verb)
{
    for (const wbtest::JsonValue& result : wbtest::jsonLines(out))
        if (result["cmd"].text == verb)
            return result["ok"].boolean;
    ADD_FAILURE() << "no answer to " << verb << ": " << out;
    return false;
}

// Whether a process holds a lock on `file` that keeps a write lock off its byte 8 now, as a program
// that tried to write there would find; the first byte is left out, for another's lock of its own.
bool writeHeldOffPastFirstByte(const fs::path& file)
{
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 8;
    lock.l_len = 1;
    const bool asked = descriptor >= 0 && ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0;
    EXPECT_TRUE(asked) << std::strerror(errno);
    if (descriptor >= 0)
        ::close(descriptor);
    return asked && lock.l_type != F_UNLCK;
}
} // namespace ownturnstest

using namespace ownturnstest;

// The teammate's render plays the owner's take and records what it plays over that same take: it
// answers ok at once, the take is the same file, still the owner's, and holds the new recording.
TEST(OwnTurnsAtFiles, ARenderThatPlaysATakeAndRecordsOverItWaitsOnNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as teammates needs root";
    wbtest::CliRunner cli;
    const fs::path take = ownersFileInTeamFolder(cli, "take.wav", wbtest::squareWave16());
    struct stat before = {};
    ASSERT_EQ(::stat(take.c_str(), &before), 0);
    cli.runAs(teammate, team);
    const wbtest::CliResult result =
        cli.run({"--new", "--add-module", "Wave Player", "100,100", "--as", "p", "--set-pin", "$p:File Name",
                 take.string(), "--render-audio", take.string(), "--from", "$p:Left Out", "--duration", "0.3"},
                {}, teammatesFolders(cli));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(answered(result.out, "render-audio")) << result.out;
    EXPECT_EQ(result.out.find("Waiting for"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(take.string() + " was written in place"), std::string::npos) << result.out;
    struct stat after = {};
    ASSERT_EQ(::stat(take.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, owner);
    // 0.3 s at 44100 Hz less the last sample, of the square wave as the player plays it (half scale).
    EXPECT_EQ(after.st_size, 44 + (13230 - 1) * 2);
    EXPECT_GT(wbtest::peak16(take), 5000);
}

// A script of the owner's whose lines dump the document over the script itself: the teammate's run
// reads it through and writes it in place, without waiting on its own read of it.
TEST(OwnTurnsAtFiles, AScriptThatDumpsOverItselfWaitsOnNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as teammates needs root";
    wbtest::CliRunner cli;
    const fs::path script = ownersFileInTeamFolder(
        cli, "s.txt", "--add-module Oscillator 70,50\n--dump " + (cli.folder() / "team" / "s.txt").string() + "\n");
    cli.runAs(teammate, team);
    const wbtest::CliResult result = cli.run({"--new", "--script", script.string()}, {}, teammatesFolders(cli));
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(answered(result.out, "dump")) << result.out;
    EXPECT_EQ(result.out.find("Waiting for"), std::string::npos) << result.out;
    EXPECT_NE(wbtest::fileBytes(script).find("Oscillator"), std::string::npos);
    struct stat after = {};
    ASSERT_EQ(::stat(script.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, owner);
}

// The teammate's script dumps over itself while another program reads the script's first byte: the
// dump waits for that reader, and meanwhile the run still holds the script it reads, so no third
// program's writer finds the rest of the file free. Once the reader goes the dump is written.
TEST(OwnTurnsAtFiles, AScriptStaysHeldWhileItsDumpWaitsForAnotherReader)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as teammates needs root";
    wbtest::CliRunner cli;
    const fs::path script =
        ownersFileInTeamFolder(cli, "s.txt",
                               "--add-module Oscillator 70,50\n--dump " + (cli.folder() / "team" / "s.txt").string() +
                                   "\n--add-module Oscillator 170,50\n");
    auto reader = std::make_unique<wbtest::OtherProcess>(
        [&]
        {
            const int descriptor = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
            struct flock lock = {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_len = 1;
            return descriptor >= 0 && ::fcntl(descriptor, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
        });
    ASSERT_EQ(reader->answer(), 0);
    cli.runAs(teammate, team);
    const auto run = cli.start({"--new", "--script", script.string()}, {}, teammatesFolders(cli));
    const std::string waiting =
        "Waiting for another run or program reading " + script.string() + " to finish... (at most 60 s)";
    const std::string out = rendertest::waitForOutput(cli, waiting);
    EXPECT_NE(out.find(waiting), std::string::npos) << out;
    // Looked at three times apart: the run's lock is lifted only for the moment of each try at the
    // write lock, which no look is likely to meet, let alone all three.
    int held = 0;
    for (int look = 0; look < 3; ++look)
    {
        held += writeHeldOffPastFirstByte(script) ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GT(held, 0) << "the script was free to be written while its run still read it";
    reader->letGo();

    wbtest::CliResult result;
    EXPECT_TRUE(wbtest::endsWithin(
        std::chrono::minutes(2), [&] { result = cli.finish(run); }, [&] { ::kill(run.pid, SIGKILL); }))
        << "the run went on past its wait's bound";
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(answered(result.out, "dump")) << result.out;
    EXPECT_TRUE(answered(result.out, "script")) << result.out;
    EXPECT_NE(wbtest::fileBytes(script).find("Oscillator"), std::string::npos);
    EXPECT_FALSE(writeHeldOffPastFirstByte(script)); // the run let go of it as it ended
}

// Two Wave Recorders of one render name one file: the render is refused at once, naming it, and
// the file stays as it was: a teammate's, which would be written in place, and the user's own,
// which would be replaced.
TEST(OwnTurnsAtFiles, TwoRecordersOfOneRenderNamingOneFileAreRefusedAtOnce)
{
    for (const bool teammates : {true, false})
    {
        SCOPED_TRACE(teammates ? "a teammate's take" : "the user's own take");
        if (teammates && ::geteuid() != 0)
        {
            std::printf("note: a teammate's take skipped: acting as teammates needs root\n");
            continue;
        }
        wbtest::CliRunner cli;
        fs::path take = cli.folder() / "take.wav";
        std::vector<std::string> environment;
        if (teammates)
        {
            take = ownersFileInTeamFolder(cli, "take.wav", wbtest::earlierRecording());
            environment = teammatesFolders(cli);
            cli.runAs(teammate, team);
        }
        else
            cli.folder().write("take.wav", wbtest::earlierRecording());
        cli.folder().write("r.wirebench", rendertest::recordersDocument({{take, "0.1"}, {take, "0.1"}}));
        ASSERT_EQ(::chmod((cli.folder() / "r.wirebench").c_str(), 0644), 0);
        const wbtest::CliResult result = cli.run({"--load", "r.wirebench", "--autorender"}, {}, environment);
        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        EXPECT_FALSE(answered(result.out, "autorender")) << result.out;
        EXPECT_NE(result.out.find("Could not put the recording '" + take.string() +
                                  "' in place (two of the files put in place together name it, which cannot hold "
                                  "both; none of them was put in place)"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("Waiting for"), std::string::npos) << result.out;
        EXPECT_EQ(wbtest::fileBytes(take), wbtest::earlierRecording());
    }
}
