// A teammate's write over the owner's file that ends half way (the run is killed), through the real
// program: the file is neither version, and its earlier bytes are whole in a copy beside it. The
// owner's next run that reads the file (a sample played, a document loaded, a script run) puts them
// back itself and says so once; no line hands out a command; a write still running is never put
// back, nor waited for to do so. A member who may only read the file is told what a writer's run does
// with the copy. A teammate's write whose copy would pass the run's file-size limit is answered, not
// ended by the limit's signal. A file another hand made at a copy's name is never put back, and costs
// the owner no more than the file's own size.

#include "PausedRun.h"
#include "RecorderDocument.h"
#include "support/AccessListText.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/ForgedCopy.h"
#include "support/KilledInPlaceWrite.h"
#include "support/StrictJson.h"
#include "support/TempFolder.h"
#include "support/UsersFolders.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace leftcopiescli
{
constexpr uid_t owner = 4242;
constexpr uid_t teammate = 4343;

// The owner's folder "nu" in the run's folder, shared with the teammate the usual way (setfacl -m
// u:B:rwx -d -m u:B:rwX).
fs::path folderSharedWithTeammate(const wbtest::CliRunner& cli)
{
    constexpr const char* shared = "u::rwx,u:4343:rwx,g::---,m::rwx,o::---";
    EXPECT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    const fs::path folder = cli.folder() / "nu";
    fs::create_directory(folder);
    EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
    EXPECT_TRUE(wbtest::setAcl(folder, shared));
    EXPECT_TRUE(wbtest::setAcl(folder, shared, true));
    return folder;
}

std::size_t count(const std::string& text, const std::string& part)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++found;
    return found;
}

// The one entry of `folder` other than `file`; empty where there is not exactly one.
std::string onlyOtherEntry(const fs::path& folder, const fs::path& file)
{
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != file)
            left.push_back(entry.path().string());
    return left.size() == 1 ? left.front() : std::string();
}

bool startsWith(const std::string& bytes, const std::string& start)
{
    return bytes.size() >= start.size() && bytes.compare(0, start.size(), start) == 0;
}

// The owner's take of `seconds` in the folder shared with the teammate, rendered by the owner's run.
struct OwnersTake
{
    fs::path shared;
    fs::path take;
    std::string earlier;
};
OwnersTake ownersTake(wbtest::CliRunner& cli, const char* seconds)
{
    OwnersTake made{folderSharedWithTeammate(cli), {}, {}};
    made.take = made.shared / "take.wav";
    cli.runAs(owner, owner);
    const wbtest::CliResult rendered =
        cli.run(wbtest::toneRenderArguments(made.take.string(), seconds), {}, wbtest::foldersOf(cli, owner));
    EXPECT_EQ(rendered.exitCode, 0) << rendered.out << rendered.err;
    made.earlier = wbtest::fileBytes(made.take);
    return made;
}

std::string putBackLine(const fs::path& file, const std::string& copy)
{
    return file.string() +
           " was being written in place by a run that ended before it finished: its earlier bytes "
           "were put back from " +
           copy + ", which was then removed\n";
}
} // namespace leftcopiescli

namespace lcc = leftcopiescli;

// The owner plays the take a teammate's killed write left mixed: the earlier take is put back before
// it is played, a line says so once, the copy is gone; the teammate's next render goes through.
TEST(TeammatesLeftCopies, AWriteKilledHalfWayIsPutBackByTheOwnersNextRun)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    wbtest::CliRunner cli;
    const fs::path shared = lcc::folderSharedWithTeammate(cli);
    const fs::path take = shared / "take.wav";
    const auto render = [&](uid_t user, const char* seconds)
    {
        cli.runAs(user, user);
        return cli.run(wbtest::toneRenderArguments(take.string(), seconds), {}, wbtest::foldersOf(cli, user));
    };
    const wbtest::CliResult made = render(lcc::owner, "0.2");
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    const std::string earlier = wbtest::fileBytes(take);

    // A take's header, then bytes enough for three pieces: the run ends after the second.
    const std::string bytes = earlier.substr(0, 44) + wbtest::patternBytes(3 << 20, 7);
    ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(shared, "take.wav", bytes, lcc::teammate, lcc::teammate, 2),
              wbtest::KilledWrite::endedHalfWay);
    EXPECT_NE(wbtest::fileBytes(take), earlier);
    const std::string copy = lcc::onlyOtherEntry(shared, take);
    ASSERT_FALSE(copy.empty());
    EXPECT_TRUE(lcc::startsWith(wbtest::fileBytes(copy), earlier));

    cli.runAs(lcc::owner, lcc::owner);
    const wbtest::CliResult played =
        cli.run({"--new", "--add-module", "Wave Player", "100,100", "--as", "p", "--set-pin", "$p:File Name",
                 take.string(), "--render-audio", (cli.folder() / "home-4242" / "play.wav").string(), "--from",
                 "$p:Left Out", "--duration", "0.1"},
                {}, wbtest::foldersOf(cli, lcc::owner));
    EXPECT_EQ(played.exitCode, 0) << played.out;
    EXPECT_EQ(lcc::count(played.out, lcc::putBackLine(take, copy)), 1u) << played.out;
    EXPECT_EQ(played.out.find("cp '"), std::string::npos) << played.out;
    EXPECT_TRUE(wbtest::fileBytes(take) == earlier);
    EXPECT_FALSE(fs::exists(copy));

    const wbtest::CliResult again = render(lcc::teammate, "0.1");
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_NE(wbtest::fileBytes(take), earlier);
    EXPECT_EQ(lcc::onlyOtherEntry(shared, take), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
}

// Every reader of a user's file puts back what a killed write left: a document loaded, a script
// run and a preset an export takes in, as a sample played does, each before it reads.
TEST(TeammatesLeftCopies, EveryReaderOfAFileAKilledWriteLeftPutsItBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    // A plug-in to export: one container around an Oscillator.
    const std::string synth = "<Document file_format=\"150000\" vst_dll_name=\"Team Synth\"><master_container "
                              "type=\"Container\" handle=\"1\"><modules><module type=\"Container\" "
                              "handle=\"2\"><modules><module type=\"Oscillator\" handle=\"3\"/></modules></module>"
                              "</modules></master_container></Document>\n";
    const struct
    {
        const char* name;
        const char* file;
        std::string bytes;
        std::function<std::vector<std::string>(const fs::path& file)> arguments;
    } cases[] = {
        {"a document loaded", "song.wirebench", "--new\n",
         [](const fs::path& file) {
             return std::vector<std::string>{"--load", file.string()};
         }},
        {"a script run", "steps.txt", "--new\n",
         [](const fs::path& file) {
             return std::vector<std::string>{"--script", file.string()};
         }},
        {"a preset exported", "Bass.xmlpreset", "<Preset name=\"Bass\"/>\n",
         [](const fs::path& file)
         {
             return std::vector<std::string>{(file.parent_path().parent_path() / "synth.wirebench").string(),
                                             "--autosavepresets", file.parent_path().string(), "--autosavevst3"};
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::CliRunner cli;
        const fs::path shared = lcc::folderSharedWithTeammate(cli);
        const fs::path file = shared / c.file;
        cli.folder().write(fs::path("nu") / c.file, c.bytes);
        cli.folder().write("synth.wirebench", synth);
        ASSERT_EQ(::chown(file.c_str(), lcc::owner, lcc::owner), 0);
        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(shared, c.file, wbtest::patternBytes(3 << 20, 5), lcc::teammate,
                                                       lcc::teammate, 2),
                  wbtest::KilledWrite::endedHalfWay);
        const std::string copy = lcc::onlyOtherEntry(shared, file);
        ASSERT_FALSE(copy.empty());

        cli.runAs(lcc::owner, lcc::owner);
        std::vector<std::string> environment = wbtest::foldersOf(cli, lcc::owner);
        const fs::path vst3 = cli.folder() / "home-4242" / "vst3";
        fs::create_directory(vst3);
        ASSERT_EQ(::chown(vst3.c_str(), lcc::owner, lcc::owner), 0);
        environment.push_back("WIREBENCH_VST3_DIR=" + vst3.string());
        // (Its bytes make no document: the load then fails, once they are back.)
        const wbtest::CliResult read = cli.run(c.arguments(file), {}, environment);
        EXPECT_EQ(lcc::count(read.out, lcc::putBackLine(file, copy)), 1u) << read.out;
        EXPECT_TRUE(wbtest::fileBytes(file) == c.bytes);
        EXPECT_FALSE(fs::exists(copy));
    }
}

// A file-size limit below the size of the copy a lcc::teammate's write in place makes of the lcc::owner's
// take: the render is answered (ok:false, "File too large"), not ended by SIGXFSZ, and the take is
// as it was.
TEST(TeammatesLeftCopies, AFileSizeLimitBelowTheCopyIsAnsweredNotDiedOf)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    wbtest::CliRunner cli;
    const auto [shared, take, earlier] = lcc::ownersTake(cli, "5");
    ASSERT_GT(earlier.size(), 400000u);

    // The limit as a shell sets it (ulimit -f, in blocks of 512 bytes), the signal left as it is.
    const fs::path limited = cli.folder() / "limited.sh";
    {
        std::ofstream script(limited);
        script << "#!/bin/sh\nulimit -f 512\nexec '" << WB_CLI_BINARY << "' \"$@\"\n";
    }
    ASSERT_EQ(::chmod(limited.c_str(), 0755), 0);
    cli.useBinary(limited);
    cli.runAs(lcc::teammate, lcc::teammate);
    const wbtest::CliResult refused =
        cli.run(wbtest::toneRenderArguments(take.string(), "0.05"), {}, wbtest::foldersOf(cli, lcc::teammate));
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    const wbtest::JsonValue answer = wbtest::lastJsonResult(refused.out);
    EXPECT_FALSE(answer["ok"].boolean);
    EXPECT_NE(answer["error"].text.find("File too large"), std::string::npos) << answer["error"].text;
    EXPECT_TRUE(wbtest::fileBytes(take) == earlier);
    EXPECT_EQ(lcc::onlyOtherEntry(shared, take), "");
}

// The owner plays a take while a teammate's write over it is held half way: the copy beside it is
// the running write's, and the owner's run neither puts it back nor waits for the write lock to do
// so; it says why. Where the file system gives no record lock, it plays the take as it is; where the
// write holds its lock, it waits to read until the write is done. Either way the write goes on to
// its end, ok, and leaves the teammate's take whole.
TEST(TeammatesLeftCopies, AReaderMeetingARunningWriteNeitherPutsItsCopyBackNorWaitsToDoSo)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    const struct
    {
        const char* name;
        bool noLocks; // the owner's run finds no record lock on the file system
    } cases[] = {
        {"the file system gives no record lock", true},
        {"the running write holds its lock", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::CliRunner cli;
        const auto [shared, take, earlier] = lcc::ownersTake(cli, "0.2");
        const std::string bytes = earlier.substr(0, 44) + wbtest::patternBytes(3 << 20, 7);
        wbtest::HeldInPlaceWrite writing(shared, "take.wav", bytes, lcc::teammate, lcc::teammate, 1);
        ASSERT_TRUE(writing.held());
        const std::string copy = lcc::onlyOtherEntry(shared, take);
        ASSERT_FALSE(copy.empty());
        const std::string half = wbtest::fileBytes(take);

        std::vector<std::string> environment = wbtest::foldersOf(cli, lcc::owner);
        if (c.noLocks)
            for (const std::string& entry : signaltest::preloadEnvironment("no_record_locks.so"))
                environment.push_back(entry);
        const std::vector<std::string> play{"--new",
                                            "--add-module",
                                            "Wave Player",
                                            "100,100",
                                            "--as",
                                            "p",
                                            "--set-pin",
                                            "$p:File Name",
                                            take.string(),
                                            "--render-audio",
                                            (cli.folder() / "home-4242" / "play.wav").string(),
                                            "--from",
                                            "$p:Left Out",
                                            "--duration",
                                            "0.1"};
        const passwd* teammate = ::getpwuid(lcc::teammate);
        const std::string kept = copy + ", which " + (teammate ? teammate->pw_name : std::string("user 4343")) +
                                 " made while writing " + take.string() +
                                 " in place, holds its earlier bytes from before that write (its first " +
                                 std::to_string(earlier.size()) + " bytes); ";
        wbtest::CliResult played;
        if (c.noLocks)
        {
            played = cli.run(play, {}, environment);
            EXPECT_TRUE(wbtest::fileBytes(take) == half);
        }
        else
        {
            const wbtest::CliRunner::Started run = cli.start(play, {}, environment);
            const std::string waiting = rendertest::waitForOutput(cli, "to finish before reading it");
            EXPECT_NE(waiting.find("to finish before reading it"), std::string::npos) << waiting;
            EXPECT_TRUE(wbtest::fileBytes(take) == half);
            EXPECT_EQ(writing.letGo(), wbtest::KilledWrite::finished);
            played = cli.finish(run);
        }
        EXPECT_EQ(played.exitCode, 0) << played.out << played.err;
        const std::string why = c.noLocks ? "the file system there gives no lock that keeps other runs from writing " +
                                                take.string() + " while they are put back, so they are not put back"
                                          : "they were not put back now: another run or program is writing it";
        EXPECT_EQ(lcc::count(played.out, kept + why), 1u) << played.out;
        EXPECT_EQ(played.out.find("put back from"), std::string::npos) << played.out;
        if (c.noLocks)
        {
            EXPECT_EQ(writing.letGo(), wbtest::KilledWrite::finished);
        }
        EXPECT_TRUE(wbtest::fileBytes(take) == bytes);
        EXPECT_EQ(lcc::onlyOtherEntry(shared, take), "");
    }
}

// A writer, not only a reader, on a file system that gives no record lock: it cannot tell a killed
// write's copy from one whose write still runs, so it puts nothing back and offers the copy to no
// one for removal; its own write goes through, and the copy stays.
TEST(TeammatesLeftCopies, AWriterWithoutRecordLocksPutsNothingBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    wbtest::CliRunner cli;
    const auto [shared, take, earlier] = lcc::ownersTake(cli, "0.2");
    const std::string bytes = earlier.substr(0, 44) + wbtest::patternBytes(3 << 20, 7);
    ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(shared, "take.wav", bytes, lcc::teammate, lcc::teammate, 2),
              wbtest::KilledWrite::endedHalfWay);
    const std::string copy = lcc::onlyOtherEntry(shared, take);
    ASSERT_FALSE(copy.empty());

    // The teammate writes again, without record locks: a teammate's take is written in place.
    std::vector<std::string> environment = wbtest::foldersOf(cli, lcc::teammate);
    for (const std::string& entry : signaltest::preloadEnvironment("no_record_locks.so"))
        environment.push_back(entry);
    cli.runAs(lcc::teammate, lcc::teammate);
    const wbtest::CliResult written = cli.run(wbtest::toneRenderArguments(take.string(), "0.1"), {}, environment);
    EXPECT_EQ(written.exitCode, 0) << written.out << written.err;
    const passwd* teammate = ::getpwuid(lcc::teammate);
    const std::string line =
        copy + ", which " + (teammate ? teammate->pw_name : std::string("user 4343")) + " made while writing " +
        take.string() + " in place, holds its earlier bytes from before that write (its first " +
        std::to_string(earlier.size()) +
        " bytes); the file system there gives no lock that keeps other runs from writing " + take.string() +
        " while they are put back, so they are not put back, and the copy, whose write may "
        "still be running, is left as it is\n";
    EXPECT_EQ(lcc::count(written.out, line), 1u) << written.out;
    EXPECT_EQ(written.out.find("may remove it"), std::string::npos) << written.out;
    EXPECT_EQ(written.out.find("put back from"), std::string::npos) << written.out;
    EXPECT_TRUE(lcc::startsWith(wbtest::fileBytes(copy), earlier));
    const std::string now = wbtest::fileBytes(take);
    EXPECT_NE(now, earlier);
    EXPECT_NE(now.substr(44, 64), bytes.substr(44, 64));
}

// A member who may only read the file meets a teammate's killed write: told where the earlier bytes
// are, and what a run of a user who may write the file does with them. Where the file system gives no
// record lock, no run puts them back, and the member is not told one will.
TEST(TeammatesLeftCopies, AMemberWhoMayOnlyReadIsToldWhatAWritersRunDoes)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as three users needs root";
    if (!wbtest::aclsKeptAt(fs::temp_directory_path()))
        GTEST_SKIP() << "the temporary folder's file system keeps no ACLs";
    constexpr uid_t member = 4545;
    const auto nameOf = [](uid_t user)
    {
        const passwd* entry = ::getpwuid(user);
        return entry ? std::string(entry->pw_name) : "user " + std::to_string(user);
    };
    const struct
    {
        const char* name;
        bool noLocks;
        std::string after; // after the line's "; "; "<file>" stands for the file
    } cases[] = {
        {"the file system gives record locks", false,
         "where that run ended before it finished, the next run of this program by a user who may write it (its "
         "owner " +
             nameOf(lcc::owner) + ", or another) puts them back, as long as no other program writes it before"},
        {"the file system gives no record lock", true,
         "the file system there gives no lock that keeps other runs from writing <file> while they are put back, so "
         "they are not put back, and the copy, whose write may still be running, is left as it is"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::CliRunner cli;
        const fs::path shared = lcc::folderSharedWithTeammate(cli);
        ASSERT_TRUE(wbtest::setAcl(shared, "u::rwx,u:4343:rwx,u:4545:r-x,g::---,m::rwx,o::---"));
        const fs::path file = shared / "song.wirebench";
        cli.folder().write("nu/song.wirebench", "--new\n");
        ASSERT_EQ(::chown(file.c_str(), lcc::owner, lcc::owner), 0);
        ASSERT_TRUE(wbtest::setAcl(file, "u::rw-,u:4343:rw-,u:4545:r--,g::---,m::rw-,o::---"));
        ASSERT_EQ(wbtest::writeInPlaceAndEndAfterPiece(shared, "song.wirebench", wbtest::patternBytes(3 << 20, 5),
                                                       lcc::teammate, lcc::teammate, 2),
                  wbtest::KilledWrite::endedHalfWay);
        const std::string copy = lcc::onlyOtherEntry(shared, file);
        ASSERT_FALSE(copy.empty());
        const std::string half = wbtest::fileBytes(file);

        cli.runAs(member, member);
        std::vector<std::string> environment = wbtest::foldersOf(cli, member);
        if (c.noLocks)
            for (const std::string& entry : signaltest::preloadEnvironment("no_record_locks.so"))
                environment.push_back(entry);
        const wbtest::CliResult read = cli.run({"--load", file.string()}, {}, environment);
        std::string after = c.after;
        if (const std::size_t at = after.find("<file>"); at != std::string::npos)
            after.replace(at, 6, file.string());
        const std::string line = copy + ", which " + nameOf(lcc::teammate) + " made while writing " + file.string() +
                                 " in place, holds its earlier bytes from before that write (its first 6 bytes); " +
                                 after + "\n";
        EXPECT_EQ(lcc::count(read.out, line), 1u) << read.out;
        EXPECT_TRUE(wbtest::fileBytes(file) == half);
        EXPECT_TRUE(fs::exists(copy));
    }
}

namespace leftcopiescli
{
// The owner's document "doc.wirebench" in the owner's folder "share" (0777, not sticky), saved by the
// owner's run; the bytes of another document beside it.
struct OwnersDocument
{
    fs::path share;
    fs::path document;
    std::string bytes;
    std::string others;
};
OwnersDocument ownersDocument(wbtest::CliRunner& cli)
{
    OwnersDocument made;
    EXPECT_EQ(::chmod(cli.folder().path().c_str(), 0755), 0);
    made.share = cli.folder() / "share";
    fs::create_directory(made.share);
    EXPECT_EQ(::chown(made.share.c_str(), owner, owner), 0);
    EXPECT_EQ(::chmod(made.share.c_str(), 0777), 0);
    made.document = made.share / "doc.wirebench";
    cli.runAs(owner, owner);
    const wbtest::CliResult saved =
        cli.run({"--new", "--add-module", "Oscillator", "10,10", "--save-as", made.document.string()}, {},
                wbtest::foldersOf(cli, owner));
    EXPECT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    made.bytes = wbtest::fileBytes(made.document);
    const fs::path other = made.share / "other.wirebench";
    const wbtest::CliResult otherSaved =
        cli.run({"--new", "--add-module", "Wave Player", "30,30", "--save-as", other.string()}, {},
                wbtest::foldersOf(cli, owner));
    EXPECT_EQ(otherSaved.exitCode, 0) << otherSaved.out << otherSaved.err;
    made.others = wbtest::fileBytes(other);
    fs::remove(other);
    return made;
}

fs::path copyNameOf(const fs::path& file)
{
    struct stat status = {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return file.parent_path() / (".wb-earlier-" + std::to_string(status.st_ino));
}

// The bytes the files under `folder` take on the disk.
uintmax_t diskBytesUnder(const fs::path& folder)
{
    uintmax_t taken = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        struct stat status = {};
        if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            taken += static_cast<uintmax_t>(status.st_blocks) * 512;
    }
    return taken;
}
} // namespace leftcopiescli

// A teammate who may only read the owner's document writes a file in the shape of its copy (earlier
// bytes of the teammate's choosing, the plan of the document's present blocks, a record naming it);
// the owner copies it (cp), and the teammate renames the owner's copy to the document's copy name.
// The owner's load puts nothing back over the document, whichever record it holds, and names it.
TEST(TeammatesLeftCopies, ACopyTheOwnerMadeOfAnotherHandsFileIsNeverPutBack)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    const struct
    {
        const char* name;
        wbtest::ForgedLayout layout;
        const char* said;
    } cases[] = {
        {"the release before's record", wbtest::ForgedLayout::third, " in an earlier release's layout"},
        {"this release's record, naming the teammate's file", wbtest::ForgedLayout::fourth,
         "but it is not the file that record was written in"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::CliRunner cli;
        const lcc::OwnersDocument made = lcc::ownersDocument(cli);
        wbtest::ForgedCopy forged;
        forged.earlier = made.others;
        forged.plan = wbtest::planOfFile(made.bytes);
        forged.newSize = made.bytes.size();
        forged.layout = c.layout;
        const fs::path notes = made.share / "notes.bin";
        ASSERT_TRUE(wbtest::forgeCopy(notes, made.document, forged, lcc::teammate, 0644));
        // The owner's cp, and the teammate's rename of it.
        const fs::path owners = made.share / "notes-mine.bin";
        ASSERT_TRUE(fs::copy_file(notes, owners));
        ASSERT_EQ(::chown(owners.c_str(), lcc::owner, lcc::owner), 0);
        ASSERT_EQ(::chmod(owners.c_str(), 0644), 0);
        const fs::path copy = lcc::copyNameOf(made.document);
        fs::rename(owners, copy);

        cli.runAs(lcc::owner, lcc::owner);
        const wbtest::CliResult loaded =
            cli.run({"--load", made.document.string()}, {}, wbtest::foldersOf(cli, lcc::owner));
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_TRUE(wbtest::fileBytes(made.document) == made.bytes);
        EXPECT_EQ(lcc::count(loaded.out, copy.string() + ", a file of "), 1u) << loaded.out;
        EXPECT_EQ(lcc::count(loaded.out, c.said), 1u) << loaded.out;
        EXPECT_EQ(lcc::count(loaded.out, "put back from"), 0u) << loaded.out;
        EXPECT_TRUE(fs::exists(copy));
    }
}

// A stranger plants at the owner's document's copy name a sparse file whose record claims 256 MiB of
// earlier bytes: the owner's load keeps in the owner's data folder no more than the document holds,
// and names it. A copy whose record claims a plan of a tebibyte, made by the owner, loads as well:
// no reader holds a plan as long as its record says.
TEST(TeammatesLeftCopies, ARecordsClaimCostsTheOwnerNoMoreThanTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as two users needs root";
    const struct
    {
        const char* name;
        uid_t maker;
        uint64_t claimed;
        uint64_t newSize;
        const char* said;
    } cases[] = {
        {"a stranger's 256 MiB claim", lcc::teammate, uint64_t{256} << 20, 0, "its record claims) are kept in"},
        {"a tebibyte's plan", lcc::owner, 0, uint64_t{1} << 49, "so they are not put back over it"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        wbtest::CliRunner cli;
        const lcc::OwnersDocument made = lcc::ownersDocument(cli);
        const fs::path data = cli.folder() / ("home-" + std::to_string(lcc::owner)) / "data";
        const uintmax_t before = lcc::diskBytesUnder(data);
        wbtest::ForgedCopy forged;
        forged.earlier = made.others;
        forged.claimed = c.claimed;
        forged.newSize = c.newSize;
        const fs::path copy = lcc::copyNameOf(made.document);
        ASSERT_TRUE(wbtest::forgeCopy(copy, made.document, forged, c.maker, 0644));

        cli.runAs(lcc::owner, lcc::owner);
        const wbtest::CliResult loaded =
            cli.run({"--load", made.document.string()}, {}, wbtest::foldersOf(cli, lcc::owner));
        EXPECT_EQ(loaded.exitCode, 0) << loaded.out << loaded.err;
        EXPECT_EQ(loaded.out.find("bad_alloc"), std::string::npos) << loaded.out;
        EXPECT_TRUE(wbtest::fileBytes(made.document) == made.bytes);
        EXPECT_EQ(lcc::count(loaded.out, copy.string()), 1u) << loaded.out;
        EXPECT_EQ(lcc::count(loaded.out, c.said), 1u) << loaded.out;
        // What the owner keeps: the document's size at most, in whole blocks, and its folders.
        EXPECT_LE(lcc::diskBytesUnder(data), before + made.bytes.size() + (uintmax_t{8} << 10));
    }
}
