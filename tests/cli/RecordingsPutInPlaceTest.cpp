// A run's recordings replace (or write in place) their earlier files all or none, through the real
// program: a folder that no longer takes one of them, or a recorder that fails as it finishes,
// costs no other recorder its earlier file, and the answer names the file that could not be put in
// place.

#include "RecorderDocument.h"
#include "support/ActingAs.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/ImmutableFlag.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace wbtest;
using rendertest::Recorder;
namespace fs = std::filesystem;

namespace
{
enum class Spoil
{
    remove,
    makeImmutable,
    makeReadOnly,
};

// Whether this process can take the folder's writes away that way: an immutable mark needs
// privileges, and a read-only folder stops only an unprivileged writer (as root, the run is made
// another user's: runAsAnotherUser).
bool canSpoil(Spoil how, const TempFolder& scratch)
{
    const fs::path probe = scratch / "probe";
    fs::create_directory(probe);
    bool can = true;
    if (how == Spoil::makeImmutable)
        can = ImmutableFlag(probe).set();
    if (how == Spoil::makeReadOnly)
    {
        can = ::chmod(probe.c_str(), 0555) == 0;
        std::optional<ActingAs> user;
        if (::geteuid() == 0)
            user.emplace(nobody, nogroup);
        can = can && (!user || user->ok()) && ::faccessat(AT_FDCWD, probe.c_str(), W_OK, AT_EACCESS) != 0;
    }
    ::chmod(probe.c_str(), 0755);
    fs::remove(probe);
    return can;
}

// As root, the run goes as another user, who is given its folder and everything in it.
void runAsAnotherUser(CliRunner& cli)
{
    if (::geteuid() != 0)
        return;
    for (const auto& entry : fs::recursive_directory_iterator(cli.folder().path()))
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nogroup), 0) << entry.path();
    ASSERT_EQ(::chown(cli.folder().path().c_str(), nobody, nogroup), 0);
    cli.runAs(nobody, nogroup);
}
} // namespace

TEST(RecordingsPutInPlace, AFolderThatNoLongerTakesItsRecordingCostsNoEarlierFile)
{
    const struct
    {
        const char* name;
        Spoil how;
        int error;
    } cases[] = {
        {"the folder is removed", Spoil::remove, ENOENT},
        {"the folder is made immutable", Spoil::makeImmutable, EPERM},
        {"the folder is made read-only", Spoil::makeReadOnly, EACCES},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CliRunner cli;
        if (!canSpoil(c.how, cli.folder()))
        {
            std::printf("note: case \"%s\" skipped: this process cannot do that here\n", c.name);
            continue;
        }
        const fs::path keep = cli.folder() / "keep.wav";
        const fs::path sub = cli.folder() / "sub";
        const fs::path lost = sub / "s.wav";
        fs::create_directory(sub);
        cli.folder().write("keep.wav", earlierRecording());
        cli.folder().write("sub/s.wav", earlierRecording());
        // Long enough for the folder to change while the recorders write.
        cli.folder().write("r.wirebench", rendertest::recordersDocument({{keep, "600"}, {lost, "600"}}));
        if (c.how == Spoil::makeReadOnly)
        {
            ASSERT_NO_FATAL_FAILURE(runAsAnotherUser(cli));
        }

        const CliRunner::Started run = cli.start({"--load", "r.wirebench", "--autorender"});
        const std::string out = rendertest::waitForOutput(cli, "Wave Recorder: Writing to file: " + lost.string());
        ASSERT_NE(out.find("Writing to file: " + lost.string()), std::string::npos) << out;
        std::unique_ptr<ImmutableFlag> flag;
        if (c.how == Spoil::remove)
            fs::remove_all(sub);
        if (c.how == Spoil::makeImmutable)
        {
            flag = std::make_unique<ImmutableFlag>(sub);
            ASSERT_TRUE(flag->set());
        }
        if (c.how == Spoil::makeReadOnly)
        {
            ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
        }
        const CliResult result = cli.finish(run);
        flag.reset();
        ::chmod(sub.c_str(), 0755);

        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const JsonValue json = lastJsonResult(result.out);
        EXPECT_EQ(json["cmd"].text, "autorender");
        EXPECT_FALSE(json["ok"].boolean);
        EXPECT_EQ(json["error"].text, "Could not put the recording '" + lost.string() + "' in place (" +
                                          std::strerror(c.error) + "); no earlier file was replaced");
        EXPECT_TRUE(cli.folder().read("keep.wav") == earlierRecording())
            << "keep.wav now holds " << fs::file_size(keep) << " bytes";
        if (fs::exists(lost))
        {
            EXPECT_TRUE(cli.folder().read("sub/s.wav") == earlierRecording());
        }
        // (A temporary in a folder that takes no more writes cannot be removed from it either.)
        const std::set<std::string> left = rendertest::temporariesUnder(cli.folder().path());
        if (c.how != Spoil::remove)
        {
            EXPECT_LE(left.size(), 1u);
            for (const auto& name : left)
            {
                EXPECT_EQ(fs::path(name).parent_path(), sub);
            }
        }
        else
        {
            EXPECT_TRUE(left.empty()) << *left.begin();
        }
    }
}

// The 16-bit recorder finishes first; the float one fails as it finishes (its file is larger than
// the run may write): the first recorder's earlier file stays, whether the files are replaced or (a
// teammate's) written in place, and nothing is left beside them.
TEST(RecordingsPutInPlace, ARecorderThatFailsAsItFinishesCostsAnotherThatHadFinishedNothing)
{
    const struct
    {
        const char* name;
        bool teammates; // another user's files, which the run writes in place
    } cases[] = {
        {"the user's own files", false},
        {"a teammate's files", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.teammates && ::geteuid() != 0)
        {
            std::printf("note: case \"%s\" skipped: another user's files need root to make\n", c.name);
            continue;
        }
        CliRunner cli;
        const fs::path first = cli.folder() / "first.wav";
        const fs::path second = cli.folder() / "second.wav";
        cli.folder().write("first.wav", earlierRecording());
        cli.folder().write("second.wav", earlierRecording());
        cli.folder().write("r.wirebench", rendertest::recordersDocument({{first, "0.05", 0}, {second, "0.1", 1}}));
        if (c.teammates)
        {
            ASSERT_NO_FATAL_FAILURE(runAsAnotherUser(cli));
            for (const fs::path& take : {first, second})
            {
                ASSERT_EQ(::chown(take.c_str(), 0, 0), 0);
                ASSERT_EQ(::chmod(take.c_str(), 0666), 0);
            }
        }
        // And the run's own standard streams.
        std::set<std::string> namesBefore = namesIn(cli.folder().path());
        namesBefore.insert({".stdin", ".stdout", ".stderr"});

        cli.limitFileSize(8 * 1024); // the first file needs 4452 bytes, the second 17680
        const CliResult result = cli.run({"--load", "r.wirebench", "--autorender"});
        cli.limitFileSize(0);

        EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
        const JsonValue json = lastJsonResult(result.out);
        EXPECT_EQ(json["cmd"].text, "autorender");
        EXPECT_FALSE(json["ok"].boolean);
        EXPECT_EQ(json["error"].text, "Error writing audio data (File too large)");
        EXPECT_TRUE(cli.folder().read("first.wav") == earlierRecording())
            << "first.wav now holds " << fs::file_size(first) << " bytes";
        EXPECT_TRUE(cli.folder().read("second.wav") == earlierRecording());
        EXPECT_TRUE(rendertest::temporariesUnder(cli.folder().path()).empty());
        EXPECT_EQ(namesIn(cli.folder().path()), namesBefore);
    }
}
